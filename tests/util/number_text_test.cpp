/*
 * These tests check number formatting in the status-line style. NumberText puts a space before
 * non-negative values and drops the zero before a decimal point. It keeps at most 7 significant
 * digits for a float and 15 for a double, switching to E notation with a two-digit exponent beyond
 * that. GeneralNumber takes the digit limit and the leading-zero choice as arguments.
 */
#include "util/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dovar7 {
namespace {

// Negative zero prints as " 0", losing its sign. 12345678.0f has eight digits, more than a float's
// seven, so it rounds to 1.234568 and is shown as E+07.
TEST(NumberTextTest, StatusLineForm) {
  struct Case {
    const char* name;
    std::string got;
    const char* want;
  };
  const Case cases[] = {
      {"positive int", NumberText(245), " 245"},
      {"negative int", NumberText(-3), "-3"},
      {"zero", NumberText(0), " 0"},
      {"negative zero", NumberText(-0.0), " 0"},
      {"whole double", NumberText(53.0), " 53"},
      {"fraction below one", NumberText(0.5), " .5"},
      {"negative fraction", NumberText(-0.25), "-.25"},
      {"fraction", NumberText(12.75), " 12.75"},
      {"double at 15 digits", NumberText(1.0 / 3), " .333333333333333"},
      // A single shows at most 7 significant digits: 0.1f is 0.100000001490116.
      {"single at 7 digits", NumberText(0.1f), " .1"},
      {"single third", NumberText(1.0f / 3), " .3333333"},
      {"whole single", NumberText(301.0f), " 301"},
      {"large single", NumberText(12345678.0f), " 1.234568E+07"},
      {"large double", NumberText(1e15), " 1E+15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

// 9.99999999 rounded to 7 digits is 10.00000, and its trailing zeros drop, giving "10".
// 1234567890123456 has 16 digits, past the double limit of 15, so it takes exponent form. With
// leading_zero set, a "0" precedes the point, for negatives as well.
TEST(NumberTextTest, GeneralNumber) {
  struct Case {
    double x;
    int digits;
    bool leading_zero;
    const char* want;
  };
  const Case cases[] = {
      {1234567, kSingleDigits, false, "1234567"},
      {12345678, kSingleDigits, false, "1.234568E+07"},
      {-9999999, kSingleDigits, false, "-9999999"},
      {10000000, kSingleDigits, false, "1E+07"},
      {9.99999999, kSingleDigits, false, "10"},
      {123456789012345, kDoubleDigits, false, "123456789012345"},
      {1234567890123456, kDoubleDigits, false, "1.23456789012346E+15"},
      {1.5e15, kDoubleDigits, false, "1.5E+15"},
      {0.5, kDoubleDigits, false, ".5"},
      {0.5, kDoubleDigits, true, "0.5"},
      {-0.5, kDoubleDigits, true, "-0.5"},
      {-0.5, kDoubleDigits, false, "-.5"},
      {0.000025, kDoubleDigits, true, "0.000025"},
      {1e-7, kDoubleDigits, false, "1E-07"},
      {-1.25e-10, kDoubleDigits, false, "-1.25E-10"},
      {100, kDoubleDigits, false, "100"},
      {1, kDoubleDigits, true, "1"},
      {0, kSingleDigits, true, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(GeneralNumber(c.x, c.digits, c.leading_zero), c.want);
  }
}

}  // namespace
}  // namespace dovar7
