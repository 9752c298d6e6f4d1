#include "store/bar_prefetch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "testing/test_store.h"
#include "util/error.h"
#include "util/file_bytes.h"

namespace dovar7 {
namespace {

using testing::TempStore;

// The error number that `error` holds, 0 for none.
int ErrorNumber(const std::exception_ptr& error) {
  if (!error) return 0;
  try {
    std::rethrow_exception(error);
  } catch (const Error& e) {
    return e.number();
  }
}

// Each file comes as reading it directly gives it: its bytes up to 300
// records (a short last record included), nothing for a missing file, and
// the error of a folder in its place; also past the files read ahead at once
// and when the taker passes files by.
TEST(BarPrefetchTest, GivesEachFileAsReadingItGives) {
  TempStore store;
  std::vector<std::string> paths;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "m/1/m" + std::to_string(1000 + i);
    paths.push_back(name);
    if (i % 7 == 3) continue;  // missing
    // Lengths of whole and cut records, some beyond 300 records.
    const auto length = static_cast<std::size_t>(i * 113 % 9000);
    store.Write(name, std::string(length, static_cast<char>('a' + i % 26)));
  }
  paths.push_back("m/2/m2000");
  store.Write("m/2/m2000/x", "");  // a folder in place of the file
  paths.push_back("M/3/M3001");    // folder and file under another letter case
  store.Write("m/3/m3001", std::string(26, 'z'));
  paths.push_back("m/3/M3002");  // the file alone under another letter case
  store.Write("m/3/m3002", std::string(52, 'y'));

  std::vector<std::size_t> taken;
  for (std::size_t i = 0; i < 100; ++i) taken.push_back(i);
  for (std::size_t i = 100; i < 150; i += 7) taken.push_back(i);  // some passed by
  taken.push_back(280);  // more than the files read ahead at once passed by
  taken.push_back(300);
  taken.push_back(301);
  taken.push_back(302);

  BarPrefetch prefetch(store.data_path(), paths);
  ASSERT_EQ(prefetch.size(), paths.size());
  ASSERT_TRUE(prefetch.reading());
  for (const std::size_t i : taken) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(prefetch.path(i), paths[i]);
    const ReadAhead got = prefetch.Take(i);
    BarFileBuffer want;
    std::size_t size = 0;
    std::exception_ptr want_error;
    try {
      StoreNameCache names;
      size = ReadFilePrefix(store.data_path() + paths[i], IfMissing::kEmpty, want, &names);
    } catch (...) {
      want_error = std::current_exception();
    }
    EXPECT_EQ(ErrorNumber(got.error), ErrorNumber(want_error));
    if (i == 300) {
      EXPECT_EQ(ErrorNumber(got.error), kPathFileAccessError);
    }
    if (i == 301 || i == 302) {  // found under their letter case
      EXPECT_EQ(got.bytes.size(), i == 301 ? 26u : 52u);
    }
    ASSERT_EQ(got.bytes.size(), size);
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), want.begin()));
  }
}

TEST(BarPrefetchTest, TakeNextGoesOnOneFileAtATime) {
  TempStore store;
  const std::vector<std::string> paths = {"m/1/m1301", "w/1/w1301", "m/1/m1302", "m/1/m1303"};
  for (const std::string& path : paths) store.Write(path, path);
  BarPrefetch prefetch(store.data_path(), paths);
  const auto text = [](const std::optional<ReadAhead>& got) {
    return got ? std::string(got->bytes.begin(), got->bytes.end()) : "(none)";
  };
  EXPECT_EQ(text(prefetch.TakeNext("m/1/m1301")), "m/1/m1301");
  EXPECT_EQ(text(prefetch.TakeNext("w/1/w1301", false)), "(none)");  // not needed: passed by
  EXPECT_EQ(text(prefetch.TakeNext("m/1/m9999")), "(none)");         // another file
  EXPECT_EQ(text(prefetch.TakeNext("m/1/m1303")), "m/1/m1303");
  EXPECT_EQ(text(prefetch.TakeNext("m/1/m1303")), "(none)");  // past the end
}

TEST(BarPrefetchTest, StopsWhenDroppedBeforeTheLastFile) {
  TempStore store;
  std::vector<std::string> paths;
  for (int i = 0; i < 500; ++i) {
    paths.push_back("m/1/m" + std::to_string(1000 + i));
    store.Write(paths.back(), std::string(260, 'x'));
  }
  {
    BarPrefetch prefetch(store.data_path(), paths);
    EXPECT_EQ(prefetch.Take(0).bytes.size(), 260u);
  }  // returns: the reading thread ended without the files being taken
  BarPrefetch none(store.data_path(), {});
  EXPECT_EQ(none.size(), 0u);
  EXPECT_FALSE(none.reading());
  EXPECT_FALSE(none.TakeNext("m/1/m1000"));
}

}  // namespace
}  // namespace dovar7
