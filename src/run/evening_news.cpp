#include "run/evening_news.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "run/calendar.h"
#include "run/run_universe.h"
#include "run/stages.h"
#include "store/bar_prefetch.h"
#include "store/search_universe.h"
#include "util/civil_date.h"
#include "util/shift_jis.h"
#include "util/utf8.h"

namespace dovar7 {
namespace {

// A store that answers for no file: every list is read from the folder, and
// the universe built on it is not saved, so that the news leaves the
// "KENKUBUN.TBL" of the run of the day as that run wrote it.
class FolderFilesUnsaved : public StoreFiles {
 public:
  bool Answers(std::string_view) const override { return false; }
  std::optional<std::span<const std::uint8_t>> Find(std::string_view) const override {
    return std::nullopt;
  }
};

// The universe of `choice` as a run builds it, without saving it; empty when
// it cannot be built.
RecordFile UnsavedUniverse(const std::string& data_path, const UniverseChoice& choice,
                           const StoreFiles* files) {
  const FolderFilesUnsaved folder;
  // The run of the day shows the same build's status and messages.
  DiscardingObserver observer;
  std::optional<Error> error;
  return LoadRunUniverse(data_path, choice, observer, error, files != nullptr ? files : &folder);
}

// "7203 トヨタ自動車、6758 ソニーグループ": the hits of `hits` that `pick` keeps.
template <typename Pick>
std::string NamedHits(const std::vector<Hit>& hits, Pick pick, int& count) {
  std::string text;
  count = 0;
  for (const Hit& hit : hits) {
    if (!pick(hit)) continue;
    if (count++ > 0) text += "、";
    text += std::string(TrimBlanks(hit.code)) + " " + std::string(TrimBlanks(ShownName(hit)));
  }
  return text;
}

}  // namespace

EveningNews ComposeEveningNews(std::int32_t day, const std::vector<Hit>& hits,
                               const std::set<std::string>& previous_codes,
                               const std::set<std::string>& held_codes) {
  EveningNews news;
  news.title = "DOVar7: " + (day > 0 ? IsoDate(day) : std::string("日付なし")) + " の合格 " +
               std::to_string(hits.size()) + " 銘柄";
  int new_count = 0;
  const std::string new_hits = NamedHits(
      hits, [&](const Hit& hit) { return !previous_codes.contains(hit.code); }, new_count);
  int held_count = 0;
  const std::string held_hits = NamedHits(
      hits, [&](const Hit& hit) { return held_codes.contains(hit.code); }, held_count);
  if (hits.empty()) {
    news.body = "合格銘柄なし";
    return news;
  }
  news.body = new_count == 0 ? std::string("新規なし（前営業日と同じ）")
                             : "新規 " + std::to_string(new_count) + " 銘柄: " + new_hits;
  if (held_count > 0) {
    news.body += "\nマイリスト " + std::to_string(held_count) + " 銘柄: " + held_hits;
  }
  return news;
}

std::set<std::string> PreviousDayHitCodes(const Session& session, const RunRequest& request,
                                          float carried_last_bar) {
  std::set<std::string> codes;
  if (request.selected_index < 1) return codes;
  const RecordFile universe = UnsavedUniverse(session.data_path, request.universe, session.files);
  Session load;
  load.data_path = session.data_path;
  load.files = session.files;
  BarPrefetch read_ahead(session.data_path, {});
  RuleChain chain(load, read_ahead, {}, {}, request.rules);
  ChainDay day{SlotsOfDay(session.calendar, request.selected_index - 1), carried_last_bar, {}};
  SjisConverter sjis;
  const std::size_t count = universe.size_in_bytes() / kUniverseRecordSize;
  for (std::size_t i = 1; i <= count; ++i) {
    const std::string code = ReadUniverseCode(universe, i, sjis);
    SetInstrument(load, code);
    chain.Walk(std::span(&day, 1), [&](const BarSeries&, std::size_t) { codes.insert(code); });
  }
  return codes;
}

std::set<std::string> UserListCodes(const std::string& data_path) {
  std::set<std::string> codes;
  std::error_code ec;
  std::filesystem::directory_iterator it(data_path, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "Myfund" + one or two digits + ".txt", as category 13 names its list.
    if (!name.starts_with("Myfund") || !name.ends_with(".txt")) continue;
    const std::string number = name.substr(6, name.size() - 10);
    if (number.empty() || number.size() > 2 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    const FolderFilesUnsaved folder;
    DiscardingObserver observer;
    const UniverseBuild build =
        BuildSearchUniverse(data_path, {kUserListCategory, number}, observer, &folder);
    if (build.error) continue;
    const RecordFile list(build.records, kUniverseRecordSize);
    SjisConverter sjis;
    for (std::size_t i = 1; i <= list.size_in_bytes() / kUniverseRecordSize; ++i) {
      codes.insert(ReadUniverseCode(list, i, sjis));
    }
  }
  return codes;
}

EveningNews NewsOfRun(const Session& session, const RunRequest& request, const RunResult& result,
                      float carried_last_bar) {
  return ComposeEveningNews(result.search_date, result.hits,
                            PreviousDayHitCodes(session, request, carried_last_bar),
                            UserListCodes(session.data_path));
}

}  // namespace dovar7
