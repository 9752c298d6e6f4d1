/*
 * Tests how startup reads the driver file and comtype.tbl into a Session, and how a store lock
 * refuses a second holder. Each case makes a fresh TempStore, writes the files it needs, and calls
 * ReadStartupFiles on the store root. It then checks either session.data_path or the thrown
 * error's number and file name.
 */
#include "run/startup.h"

#include <gtest/gtest.h>

#include "store/store_lock.h"
#include "testing/expectations.h"
#include "testing/test_store.h"
#include "util/error.h"

namespace dovar7 {
namespace {

TEST(StartupTest, DriverGivesTheDataRootAsWritten) {
  const struct {
    const char* name;
    std::string driver;
    std::string want;  // relative to the test folder; "" when the store is the folder itself
  } cases[] = {
      {"plain path ending in a separator", "{root}/\r\n", "/"},
      {"quoted, with a comma inside", "\"{root}/a,b/\",ignored\r\n", "/a,b/"},
      {"unquoted, cut at the first comma", "{root}/,second item\r\n", "/"},
      {"leading blank lines and blanks", "\r\n  {root}/\n", "/"},
      {"relative, taken from the working folder", "\"store/\"\r\n", "/store/"},
      {"relative, joined as written", "./s/x\r\n", "/./s/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore store;
    std::string driver = c.driver;
    // The placeholder becomes this run's temporary root, and 6 is the length of "{root}". The
    // relative cases have no placeholder and are left as written.
    if (const auto at = driver.find("{root}"); at != std::string::npos) {
      driver.replace(at, 6, store.root().string());
    }
    store.Write("driver", driver);
    // The table goes at the expected data path with its name appended, for example "/store/" gives
    // "store/comtype.tbl". Startup finds it only if the driver resolved to that path.
    store.Write(c.want.substr(1) + "comtype.tbl", "1\r\n");
    Session session;
    ReadStartupFiles(session, store.root());
    EXPECT_EQ(session.data_path, store.root().string() + c.want);
  }
}

TEST(StartupTest, StartupFileErrors) {
  const struct {
    const char* name;
    bool driver;
    const char* comtype;  // nullptr: no file
    int want_error;
    const char* want_file;
  } cases[] = {
      {"no driver", false, "1", kFileNotFound, "driver"},
      {"no comtype.tbl", true, nullptr, kFileNotFound, "comtype.tbl"},
      {"empty comtype.tbl", true, "", kInputPastEndOfFile, "comtype.tbl"},
      {"comtype.tbl item beyond 16 bits", true, "40000", kOverflow, "comtype.tbl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore store;
    if (c.driver) store.Write("driver", store.data_path() + "\r\n");
    if (c.comtype != nullptr) store.Write("comtype.tbl", c.comtype);
    Session session;
    // The checks run only when ExpectError returns the error it caught.
    if (const auto e = testing::ExpectError([&] { ReadStartupFiles(session, store.root()); })) {
      EXPECT_EQ(e->number(), c.want_error);
      EXPECT_EQ(e->path().filename(), c.want_file);
    }
  }
}

TEST(StartupTest, SecondLockOnOneStoreIsRefused) {
  testing::TempStore store;
  {
    // The inner block ends this lock before the final expectation, so the last lock must succeed.
    const StoreLock first(store.data_path());
    if (const auto e = testing::ExpectError([&] { const StoreLock second(store.data_path()); },
                                            "the second lock to be refused")) {
      EXPECT_EQ(e->number(), kPermissionDenied);
      EXPECT_NE(e->detail().find("使用中"), std::string::npos);
    }
  }
  EXPECT_NO_THROW(StoreLock again(store.data_path()));  // released with the first
}

}  // namespace
}  // namespace dovar7
