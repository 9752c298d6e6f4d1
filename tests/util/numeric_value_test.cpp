/*
 * These tests check two readers. NumericValue reads a number from the start of text and ignores
 * what follows. IsNumericText accepts text only when all of it is a single number with blanks
 * around it.
 */
#include "util/numeric_value.h"

#include <gtest/gtest.h>

namespace dovar7 {
namespace {

// Blanks, tabs and line ends inside the number are skipped, so "13 01x" is 1301 and "- 3" is -3. D
// works as E, and a bare "1E" is 1. Reading stops at the first other character, so "1,5" is 1.
// Text with no leading digits gives 0.
TEST(NumericValueTest, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double want;
  };
  const Case cases[] = {
      {"1301", 1301},  {" 1301 ", 1301}, {"13 01x", 1301}, {"\t12\r\n", 12}, {"000104", 104},
      {"-3", -3},      {"+5", 5},        {"- 3", -3},      {"1.5", 1.5},     {".5", 0.5},
      {"-.25", -0.25}, {"5.", 5},        {"1E3", 1000},    {"1e-2", 0.01},   {"1D2", 100},
      {"2.5E+1", 25},  {"1E", 1},        {"12abc", 12},    {"1,5", 1},       {"1.2.3", 1.2},
      {"ABCD", 0},     {"", 0},          {"   ", 0},       {"-", 0},         {".", 0},
      {"E5", 0},       {"x12", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumericValue(c.text), c.want);
  }
}

// Unlike NumericValue, a blank inside the number ("1 301") or any trailing character makes the
// text not numeric.
TEST(NumericValueTest, IsNumericTextTakesOneNumberWithBlanksAround) {
  struct Case {
    const char* text;
    bool want;
  };
  const Case cases[] = {
      {"1301", true},  {" 1301 ", true}, {"-1.5", true}, {"+7", true},   {"1E3", true},
      {".5", true},    {"", false},      {"   ", false}, {"13A", false}, {"1 301", false},
      {"ABCD", false}, {"-", false},     {".", false},   {"1,5", false}, {"1.2.3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsNumericText(c.text), c.want);
  }
}

}  // namespace
}  // namespace dovar7
