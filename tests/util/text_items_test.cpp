/*
 * Checks TextItemReader, which splits text into comma-separated items and numbers. AllItems drains
 * a reader until AtEnd and then requires one more ReadItem to fail with kInputPastEndOfFile naming
 * the reader's path. Open finds a file whatever the case of its name, decodes its Shift-JIS, and
 * reports a missing file and a missing folder as different errors without creating either.
 */
#include "util/text_items.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/expectations.h"
#include "testing/test_store.h"
#include "util/error.h"

namespace dovar7 {
namespace {

// Reads every item of `text`, then checks that the reader is at its end and
// that one more read is input past the end of the file.
std::vector<std::string> AllItems(const std::string& text) {
  // The text is given directly; the path is what the past-end error must name.
  TextItemReader reader(text, "items.txt");
  std::vector<std::string> items;
  while (!reader.AtEnd()) items.push_back(reader.ReadItem());
  // The error's fields are checked only when ExpectError hands one back.
  if (const auto e = testing::ExpectError([&] { reader.ReadItem(); },
                                          "an error on a read past the last item")) {
    EXPECT_EQ(e->number(), kInputPastEndOfFile);
    EXPECT_EQ(e->path(), std::filesystem::path("items.txt"));
  }
  return items;
}

TEST(TextItemReaderTest, SplitsItems) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> want;
  };
  // A backslash before a quote does not escape it, so the first item ends at that quote; nothing
  // between two commas, as in a,,b, still gives an empty item.
  const Case cases[] = {
      {"quoted item keeps its comma", "\"C:\\data,1\\\",x", {"C:\\data,1\\", "x"}},
      {"unquoted item is cut at the first comma", "C:\\data,1\\\r\n", {"C:\\data", "1\\"}},
      {"data root ending in a separator", "/mnt/store/\r\n", {"/mnt/store/"}},
      {"CR LF, LF and CR end lines", "1\r\n2\n3\r4", {"1", "2", "3", "4"}},
      {"leading blanks and blank lines are skipped", "  \r\n\r\n\t x,  y", {"x", "y"}},
      {"blanks inside and after an unquoted item stay", "a b ,c", {"a b ", "c"}},
      // A comma before a line end ends its item; the line end is skipped
      // before the next item, so nothing is added.
      {"comma before CR LF adds no item", "a,b,\r\nc", {"a", "b", "c"}},
      {"comma before LF adds no item", "a,\nb", {"a", "b"}},
      {"comma and blank before CR add no item", "a, \rb", {"a", "b"}},
      {"pairs written with a comma at each line end",
       "2000,ALPHA,\r\n2001,BETA,\r\n",
       {"2000", "ALPHA", "2001", "BETA"}},
      {"comma at the end of the text", "250523,", {"250523"}},
      {"empty middle field", "a,,b", {"a", "", "b"}},
      {"text after a closing quote is dropped", "\"a\"x,b", {"a", "b"}},
      {"quoted item with a line break inside", "\"a\r\nb\",c", {"a\r\nb", "c"}},
      {"quote without its closing quote runs to the end", "\"abc", {"abc"}},
      {"empty quoted item", "\"\",x", {"", "x"}},
      {"nothing but blanks", " \r\n ", {}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AllItems(c.text), c.want);
  }
}

TEST(TextItemReaderTest, ReadsNumbersOfCalendarItems) {
  TextItemReader reader("991231\r\n000104\r\n 250523 \r\n");
  EXPECT_EQ(reader.ReadNumber(), 991231);
  // Leading zeros are dropped: 000104 reads as 104.
  EXPECT_EQ(reader.ReadNumber(), 104);
  // Blanks around a number and the line ends after it are skipped.
  EXPECT_EQ(reader.ReadNumber(), 250523);
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextItemReaderTest, OpenDecodesShiftJisAndMatchesNameCase) {
  testing::TempStore store;
  // "日経平均","東証" in Shift-JIS.
  store.Write("IndexA.CSV", "\"\x93\xfa\x8c\x6f\x95\xbd\x8b\xcf\",\x93\x8c\x8f\xd8\r\n");
  // The file is IndexA.CSV; asking for INDEXA.csv still finds it.
  TextItemReader reader = TextItemReader::Open(store.data_path() + "INDEXA.csv");
  EXPECT_EQ(reader.ReadItem(), "日経平均");
  EXPECT_EQ(reader.ReadItem(), "東証");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextItemReaderTest, OpenReportsMissingFileAndFolder) {
  testing::TempStore store;
  // Creates the lower-case folder d, so D/comtype.tbl finds the folder under another case and
  // fails on the file alone.
  store.Write("d/placeholder", "");
  struct Case {
    const char* name;
    std::string relative;
    int want_error;
  };
  const Case cases[] = {
      {"missing file", "comtype.tbl", kFileNotFound},
      {"missing file in a folder of another case", "D/comtype.tbl", kFileNotFound},
      {"missing folder", "x/comtype.tbl", kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (const auto e =
            testing::ExpectError([&] { TextItemReader::Open(store.data_path() + c.relative); })) {
      EXPECT_EQ(e->number(), c.want_error);
    }
    // Open must leave behind no file or folder that it failed to find.
    EXPECT_FALSE(std::filesystem::exists(store.root() / c.relative));
  }
}

}  // namespace
}  // namespace dovar7
