/*
 * Tests three text helpers of the import: SplitCsvLine, which splits one line into trimmed,
 * unquoted fields and throws Error on broken quoting; DecodeCsvText, which turns UTF-8, UTF-8
 * after a byte-order mark, or Shift-JIS bytes into the same UTF-8 text whether the encoding is
 * detected or given; and IsValidUtf8, which must reject malformed byte sequences. Each case runs
 * under SCOPED_TRACE so a failure names its input.
 */
#include "import/csv_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/shift_jis.h"
#include "util/utf8.h"

namespace dovar7::tools {
namespace {

TEST(SplitCsvLineTest, Fields) {
  struct Case {
    const char* line;
    std::vector<std::string> want;
  };
  // Unquoted fields lose their surrounding spaces, a trailing comma yields a last empty field, a
  // doubled quote inside quotes becomes one quote, and spaces after a closing quote are allowed.
  const Case cases[] = {
      {"1301,2025-10-08,1", {"1301", "2025-10-08", "1"}},
      {" 1301 , x ,", {"1301", "x", ""}},
      {"\"a,b\",\"say \"\"hi\"\"\" ,c", {"a,b", "say \"hi\"", "c"}},
      {"\"\",", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitCsvLine(c.line), c.want);
  }
  // An unclosed quote, and text right after a closing quote, must both throw.
  for (const char* bad : {"\"open", "\"a\"b,c"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(SplitCsvLine(bad), Error);
  }
}

TEST(DecodeCsvTextTest, Encodings) {
  const std::string utf8 = "1301,東洋水産,T1\n";
  // The Shift-JIS bytes are made from the UTF-8 text, so every case, detected or given, must
  // decode back to exactly `utf8`.
  const std::string sjis = Utf8ToSjis(utf8);
  struct Case {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
  };
  const Case cases[] = {
      {"UTF-8 found", utf8, TextEncoding::kAuto},
      {"byte-order mark dropped", "\xEF\xBB\xBF" + utf8, TextEncoding::kAuto},
      {"Shift-JIS found", sjis, TextEncoding::kAuto},
      {"Shift-JIS given", sjis, TextEncoding::kShiftJis},
      {"UTF-8 given", utf8, TextEncoding::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeCsvText(c.bytes, c.encoding, "f.csv"), utf8);
  }
}

TEST(IsValidUtf8Test, RejectsOverlongAndSurrogates) {
  EXPECT_TRUE(IsValidUtf8("abc \xE6\x9D\xB1 \xF0\x9F\x98\x80"));
  for (const char* bad :
       {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE6\x9D"}) {
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace dovar7::tools
