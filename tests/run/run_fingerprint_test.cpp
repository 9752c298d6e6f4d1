// Guards every change to the screening run: a small generated store is
// screened at every daily slot (category 0), and at a spread of slots for one
// code table and one user list, and the bytes of each "DOVar7.TXT" and
// "KENKUBUN.TBL" are compared with fingerprints checked in beside this file.
//
// The fingerprints were made before any change they guard. When a change is
// meant to alter results, say why in its commit and rewrite them with
//   DOVAR7_WRITE_FINGERPRINTS=$PWD/tests/run/run_fingerprints.txt
//     build/test/bin/dovar7_tests --gtest_filter='RunFingerprint.*'
// The demo store writer must stay deterministic for the same seed: a change
// to it needs the fingerprints rewritten with the run as it was before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/demo_store.h"
#include "run/result_file.h"
#include "run/screening_run.h"
#include "run/startup.h"
#include "store/session.h"
#include "testing/expectations.h"
#include "testing/folder_files.h"
#include "testing/silent_observer.h"
#include "testing/test_store.h"

namespace dovar7 {
namespace {

// FNV-1a, 64 bits: enough to tell two result files apart.
std::string Fingerprint(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

TEST(RunFingerprint, EveryResultOfTheGeneratedStoreIsUnchanged) {
  testing::TempStore folder;
  const std::filesystem::path dir = folder.root() / "work";
  tools::DemoOptions options;
  options.seed = 1;
  options.instruments = 400;
  options.end_date = 20261211;
  tools::Progress progress(false);
  tools::WriteDemoStore(dir, options, progress);

  Session session;
  ReadStartupFiles(session, dir);
  const DateList dates = LoadStartupCalendar(session);

  struct Screen {
    UniverseChoice universe;
    int first_slot, last_slot, step;
  };
  const Screen screens[] = {
      {{0, ""}, 0, kBarSlots - 2, 1},                         // every slot, slot 0 included
      {{1, ""}, dates.selected - 59, dates.selected + 1, 3},  // a code table ("T0Code.Tbl")
      {{kUserListCategory, "1"}, dates.selected - 59, dates.selected + 1, 3},  // "Myfund1.txt"
  };
  std::ostringstream got;
  int total_hits = 0;
  for (const Screen& screen : screens) {
    for (int slot = screen.first_slot; slot <= screen.last_slot; slot += screen.step) {
      testing::SilentObserver observer(testing::FailOnMessage);
      RunRequest request;
      request.selected_index = slot - 1;
      request.universe = screen.universe;
      const RunResult result = RunScreening(session, request, observer);
      total_hits += static_cast<int>(result.hits.size());
      got << "category " << screen.universe.category << " slot " << slot << " hits "
          << result.hits.size() << " result " << Fingerprint(FormatResultFile(result))
          << " universe " << Fingerprint(testing::ReadFile(session.data_path + "KENKUBUN.TBL"))
          << "\n";
    }
  }
  // A guard that never sees a hit guards little.
  EXPECT_GT(total_hits, 50);

  if (const char* out = std::getenv("DOVAR7_WRITE_FINGERPRINTS")) {
    std::ofstream(out, std::ios::binary) << got.str();
    GTEST_SKIP() << "fingerprints written to " << out;
  }
  const std::string want = testing::ReadFile(DOVAR7_TEST_SOURCE_DIR "/run/run_fingerprints.txt");
  ASSERT_FALSE(want.empty()) << "no checked-in fingerprints";
  // Line by line, so that a failure names the slot.
  std::istringstream want_lines(want), got_lines(got.str());
  std::string want_line, got_line;
  while (std::getline(want_lines, want_line)) {
    ASSERT_TRUE(std::getline(got_lines, got_line)) << "missing: " << want_line;
    EXPECT_EQ(want_line, got_line);
  }
  EXPECT_FALSE(std::getline(got_lines, got_line)) << "extra: " << got_line;
}

}  // namespace
}  // namespace dovar7
