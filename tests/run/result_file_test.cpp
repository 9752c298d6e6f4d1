/*
 * Checks the result file's text and how WriteResultFile replaces it. The text is Shift_JIS lines
 * ending in CRLF: the search date, the hit count, then one CSV row per hit. A write that cannot
 * finish raises Error and leaves no stray file.
 */
#include "run/result_file.h"

#include <gtest/gtest.h>

#include "testing/folder_files.h"
#include "testing/test_store.h"
#include "util/error.h"
#include "util/shift_jis.h"

namespace dovar7 {
namespace {

TEST(ResultFileTest, NumbersInGeneralForm) {
  // Close and volume are written in their shortest form without trailing zeros, 1e15 as 1E+15; a
  // float close such as 1234.567f prints as 1234.567.
  const struct {
    float close;
    double volume;
    const char* want;
  } cases[] = {
      {3550, 12345, "3550,12345"}, {355.5f, 123456.5, "355.5,123456.5"},
      {0.5f, 0.5, "0.5,0.5"},      {1234.567f, 98765432.1, "1234.567,98765432.1"},
      {0.1f, 1e15, "0.1,1E+15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    RunResult result;
    result.search_date = 20250523;
    result.hits.push_back({"1301", 1301, "名前", "", c.close, c.volume, 0, "", {}});
    EXPECT_EQ(FormatResultFile(result),
              Utf8ToSjis(" 20250523 \r\n 1 \r\n1,\"1301\",\"名前\",\"\"," + std::string(c.want) +
                         ",0\r\n"));
  }
}

TEST(ResultFileTest, ReplacesThePreviousFileAndAFailedWriteLeavesNoTrace) {
  testing::TempStore folder;
  folder.Write("DOVar7.TXT", "previous");
  RunResult result;
  WriteResultFile(folder.root() / "DOVar7.TXT", result);
  // An empty result writes date 0 and count 0, and nothing of the previous contents remains.
  EXPECT_EQ(folder.Read("DOVar7.TXT"), " 0 \r\n 0 \r\n");

  // A folder where the file should go makes the final rename fail (even for
  // root): the error is raised and no temporary file is left behind.
  testing::TempStore blocked;
  blocked.Write("DOVar7.TXT/keep", "previous");
  EXPECT_THROW(WriteResultFile(blocked.root() / "DOVar7.TXT", result), Error);
  EXPECT_EQ(blocked.Read("DOVar7.TXT/keep"), "previous");
  EXPECT_EQ(testing::NamesIn(blocked.root()).size(), 1u);
}

}  // namespace
}  // namespace dovar7
