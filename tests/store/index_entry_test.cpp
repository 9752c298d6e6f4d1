/*
 * Checks how FindIndexEntry looks up a code in the store's INDEXA.csv and fills the caller's four
 * fields from the matching line. The cases fix the matching rule (the first line whose first field
 * equals the code exactly, letter case included), the CSV forms read, what a lookup without a
 * match leaves, the file found under another letter case, and the error for a missing file.
 */
#include "store/index_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/expectations.h"
#include "testing/test_store.h"
#include "util/error.h"

namespace dovar7 {
namespace {

// What the caller's variables hold before the call.
IndexEntryFields CallerFields() { return {"old name", "old market", "old 4", "old 5"}; }

TEST(FindIndexEntryTest, Matching) {
  struct Case {
    const char* name;
    std::string file;  // Shift-JIS bytes of "INDEXA.csv"
    const char* code;
    IndexEntryFields want;
  };
  // Each want holds the second to fifth fields of the matching line; the first field is the code
  // itself.
  const Case cases[] = {
      {"exact match on a later line",
       "AAAA,a,m1,x1,y1\r\nABCD,Name,Market,4th,5th\r\n",
       "ABCD",
       {"Name", "Market", "4th", "5th"}},
      {"code followed by a blank does not match",
       "ABCD ,blank,m1,x1,y1\r\nABCD,exact,m2,x2,y2\r\n",
       "ABCD",
       {"exact", "m2", "x2", "y2"}},
      {"first of two lines wins",
       "ABCD,first,m1,x1,y1\r\nABCD,second,m2,x2,y2\r\n",
       "ABCD",
       {"first", "m1", "x1", "y1"}},
      {"case-sensitive",
       "abcd,lower,m1,x1,y1\r\nABCD,upper,m2,x2,y2\r\n",
       "ABCD",
       {"upper", "m2", "x2", "y2"}},
      {"longer code does not match",
       "ABCDE,long,m1,x1,y1\r\nABCD,four,m2,x2,y2",
       "ABCD",
       {"four", "m2", "x2", "y2"}},
      {"quoted fields",
       "\"ABCD\",\"Nikkei, 225\",\"T\",\"\",\"5\"\r\n",
       "ABCD",
       {"Nikkei, 225", "T", "", "5"}},
      // "日経平均","東証" in Shift-JIS.
      {"Shift-JIS fields decoded",
       "ABCD,\x93\xfa\x8c\x6f\x95\xbd\x8b\xcf,\x93\x8c\x8f\xd8,x,y\r\n",
       "ABCD",
       {"日経平均", "東証", "x", "y"}},
      {"empty fifth field after a trailing comma",
       "AAAA,a,m1,x1,\r\nABCD,b,m2,x2,\r\n",
       "ABCD",
       {"b", "m2", "x2", ""}},
      {"LF line ends", "AAAA,a,m1,x1,y1\nABCD,b,m2,x2,y2\n", "ABCD", {"b", "m2", "x2", "y2"}},
      {"missing trailing fields are empty",
       "AAAA,a,m1,x1,y1\r\nABCD,b,m2\r\n",
       "ABCD",
       {"b", "m2", "", ""}},
      {"a line of four fields does not shift the next",
       "AAAA,a,m1,x1\r\nABCD,b,m2,x2,y2\r\n",
       "ABCD",
       {"b", "m2", "x2", "y2"}},
      {"fields after the fifth are ignored",
       "AAAA,a,m1,x1,y1,ABCD,z\r\nABCD,b,m2,x2,y2,extra\r\n",
       "ABCD",
       {"b", "m2", "x2", "y2"}},
      {"blank lines between entries",
       "AAAA,a,m1,x1,y1\r\n\r\n\nABCD,b,m2,x2,y2",
       "ABCD",
       {"b", "m2", "x2", "y2"}},
      {"no match keeps the caller's fields but the name",
       "AAAA,a,m1,x1,y1\r\nBBBB,b,m2,x2,y2\r\n",
       "ABCD",
       {"", "old market", "old 4", "old 5"}},
      {"empty file", "", "ABCD", {"", "old market", "old 4", "old 5"}},
  };
  // Each case gets its own store, so one case's INDEXA.csv is never seen by the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore store;
    store.Write("INDEXA.csv", c.file);
    IndexEntryFields fields = CallerFields();
    // FindIndexEntry fills the fields in place, which is why the caller's old values can be
    // checked afterwards.
    FindIndexEntry(store.data_path(), c.code, fields);
    EXPECT_EQ(fields.index_name, c.want.index_name);
    EXPECT_EQ(fields.market_text, c.want.market_text);
    EXPECT_EQ(fields.fourth_field, c.want.fourth_field);
    EXPECT_EQ(fields.fifth_field, c.want.fifth_field);
  }
}

TEST(FindIndexEntryTest, FindsTheFileUnderAnotherLetterCase) {
  testing::TempStore store;
  // Both the stem and the extension differ in case from INDEXA.csv, so the file name is matched
  // without regard to letter case.
  store.Write("indexa.CSV", "ABCD,b,m,x,y\r\n");
  IndexEntryFields fields = CallerFields();
  FindIndexEntry(store.data_path(), "ABCD", fields);
  EXPECT_EQ(fields.market_text, "m");
}

TEST(FindIndexEntryTest, Errors) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    int want_error;
  };
  const Case cases[] = {
      {"missing file", nullptr, kFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore store;
    if (c.file != nullptr) store.Write("INDEXA.csv", c.file);
    IndexEntryFields fields = CallerFields();
    // The error number is compared only when ExpectError yields an error.
    if (const auto e =
            testing::ExpectError([&] { FindIndexEntry(store.data_path(), "ABCD", fields); })) {
      EXPECT_EQ(e->number(), c.want_error);
    }
    // Even when the call fails, the name is cleared and the market kept, and no INDEXA.csv is
    // created where none was.
    EXPECT_EQ(fields.index_name, "");
    EXPECT_EQ(fields.market_text, "old market");
    EXPECT_EQ(std::filesystem::exists(store.root() / "INDEXA.csv"), c.file != nullptr);
  }
}

}  // namespace
}  // namespace dovar7
