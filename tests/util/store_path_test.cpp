#include "util/store_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/test_store.h"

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
  // One cache for all the cases, so that later ones are answered from the
  // listings the earlier ones took.
  StoreNameCache cache;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveStorePath(store.root() / c.asked), store.root() / c.want);
    EXPECT_EQ(cache.Resolve(store.root() / c.asked), store.root() / c.want);
  }
}

TEST(StoreNameCacheTest, RelativeNamesAreLookedUpInTheCurrentFolder) {
  testing::TempStore store;
  store.Write("DATE.WEK", "w");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(store.root());
  StoreNameCache cache;
  EXPECT_EQ(cache.Resolve("date.wek"), std::filesystem::path("DATE.WEK"));
  EXPECT_EQ(cache.Resolve("date.mon"), std::filesystem::path("date.mon"));
  std::filesystem::current_path(before);
}

// The cache lists a folder once: a name that appears under another case
// after the listing is not seen until the cache is cleared.
TEST(StoreNameCacheTest, ListsEachFolderOnce) {
  testing::TempStore store;
  store.Write("D/1/d1301", "bars");
  StoreNameCache cache;
  EXPECT_EQ(cache.Resolve(store.root() / "d/1/d1302"), store.root() / "D/1/d1302");
  store.Write("D/1/D1302", "bars");
  EXPECT_EQ(cache.Resolve(store.root() / "d/1/d1302"), store.root() / "D/1/d1302");
  cache.Clear();
  EXPECT_EQ(cache.Resolve(store.root() / "d/1/d1302"), store.root() / "D/1/D1302");
}

TEST(ResolveStorePathTest, MissingFileKeepsItsNameInTheResolvedFolder) {
  testing::TempStore store;
  store.Write("D/1/d1301", "bars");
  // The folder exists under another case, so opening reports a missing file
  // rather than a missing folder.
  StoreNameCache cache;
  const struct {
    const char* asked;
    const char* want;
  } cases[] = {{"d/1/d1302", "D/1/d1302"}, {"d/2/d2001", "D/2/d2001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(ResolveStorePath(store.root() / c.asked), store.root() / c.want);
    EXPECT_EQ(cache.Resolve(store.root() / c.asked), store.root() / c.want);
  }
  EXPECT_FALSE(std::filesystem::exists(store.root() / "D/2"));
}

}  // namespace
}  // namespace dovar7
