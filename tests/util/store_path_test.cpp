#include "util/store_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_store.h"

namespace dovar7 {
namespace {

TEST(ResolveStorePathTest, MatchesNamesWithoutRegardToCase) {
  testing::TempStore store;
  store.Write("date.wek", "w");
  store.Write("DATE.MON", "m");
  store.Write("Date.Mon", "M");
  store.Write("D/1/d1301", "bars");
  struct Case {
    const char* name;
    std::string asked;  // relative to the root
    std::string want;   // relative to the root
  };
  const Case cases[] = {
      {"exact name", "date.wek", "date.wek"},
      {"upper-case name finds a lower-case file", "DATE.WEK", "date.wek"},
      {"mixed case", "Date.Wek", "date.wek"},
      {"exact name wins over another case", "Date.Mon", "Date.Mon"},
      {"folder found under another case", "d/1/d1301", "D/1/d1301"},
      {"folder and file under another case", "d/1/D1301", "D/1/d1301"},
      {"folder alone", "d/1", "D/1"},
      {"no match", "date.day", "date.day"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveStorePath(store.root() / c.asked), store.root() / c.want);
  }
}

TEST(ResolveStorePathTest, MissingFileKeepsItsNameInTheResolvedFolder) {
  testing::TempStore store;
  store.Write("D/1/d1301", "bars");
  // The folder exists under another case, so opening reports a missing file
  // rather than a missing folder.
  EXPECT_EQ(ResolveStorePath(store.root() / "d/1/d1302"), store.root() / "D/1/d1302");
  EXPECT_EQ(ResolveStorePath(store.root() / "d/2/d2001"), store.root() / "D/2/d2001");
  EXPECT_FALSE(std::filesystem::exists(store.root() / "D/2"));
}

}  // namespace
}  // namespace dovar7
