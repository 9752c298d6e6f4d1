#include "store/store_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/expectations.h"
#include "testing/temp_folder.h"
#include "util/error.h"

namespace dovar7 {
namespace {

// A store folder that cannot be locked is named as the session gives it, and
// a missing one is a missing path (76) even where the folder above it exists.
TEST(StoreLockTest, AFolderThatCannotBeLockedIsNamedAsGiven) {
  testing::TempFolder temp;
  temp.Write("plain", "a file");
  const struct {
    const char* name;
    std::string data_path;
    int want_number;
  } cases[] = {
      {"missing, its parent there", (temp.root() / "gone").string(), kPathNotFound},
      {"missing, with a separator", temp.data_path() + "gone/", kPathNotFound},
      {"missing, its parent too", temp.data_path() + "gone/store/", kPathNotFound},
      {"a file", (temp.root() / "plain").string(), kPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (const auto e = testing::ExpectError([&] { const StoreLock lock(c.data_path); })) {
      EXPECT_EQ(e->number(), c.want_number);
      EXPECT_EQ(e->path(), c.data_path);
      EXPECT_EQ(e->detail(), "");
    }
  }
}

}  // namespace
}  // namespace dovar7
