#include "demo/hit_check.h"

#include <filesystem>
#include <string>

#include "run/screening_run.h"
#include "run/startup.h"
#include "store/session.h"
#include "storegen/store_writer.h"
#include "util/error.h"
#include "util/numeric_value.h"

namespace dovar7::tools {
namespace {

constexpr const char* kCheckList = "99";

// Shows nothing, and ends the check with an exception on a message box: a
// run that would show one has no hits to trust.
class MessageThrowingObserver : public RunObserver {
 public:
  void ShowStatus(StatusLine, std::string_view) override {}
  void ShowMessage(std::string_view title, std::string_view text) override {
    // The universe build failed; its message box becomes the tool's message.
    throw Error::Plain(kPathFileAccessError, std::string(title) + ": " + std::string(text));
  }
  bool Yield() override { return true; }
};

}  // namespace

std::vector<int> ScreenHitsOnNewestDay(const std::string& data_path, std::span<const int> codes) {
  const std::filesystem::path list = data_path + "Myfund" + kCheckList + ".txt";
  const std::filesystem::path universe = data_path + "KENKUBUN.TBL";
  std::string text = "check\n";
  for (int code : codes) text += std::to_string(code) + ",\"\"\n";
  WriteFile(list, SjisText(text));

  struct Cleanup {
    std::filesystem::path list, universe;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove(list, ec);
      std::filesystem::remove(universe, ec);
    }
  } cleanup{list, universe};

  Session session;
  session.data_path = data_path;
  const DateList dates = LoadStartupCalendar(session);
  RunRequest request;
  request.selected_index = dates.selected;
  request.universe = {kUserListCategory, kCheckList};
  MessageThrowingObserver observer;
  const RunResult result = RunScreening(session, request, observer);
  std::vector<int> hits;
  for (const Hit& hit : result.hits) hits.push_back(static_cast<int>(NumericValue(hit.code)));
  return hits;
}

}  // namespace dovar7::tools
