/*
 * Checks both directions of the Shift-JIS conversion, through the free functions and through one
 * reused SjisConverter, against the same expected bytes. Undecodable Shift-JIS becomes U+FFFD, and
 * UTF-8 that has no Shift-JIS form or is cut short becomes '?'.
 */
#include "util/shift_jis.h"

#include <gtest/gtest.h>

#include <string>

namespace dovar7 {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(ShiftJisTest, RoundTrip) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string sjis;
  };
  // Explicit lengths keep the zero byte inside the strings: the 3 UTF-8 bytes of 東, the zero and
  // T1 make 6, and its 2 Shift-JIS bytes make 5.
  const Case cases[] = {
      {"ascii", "T1 1301,\"x\"", "T1 1301,\"x\""},
      {"kanji", "日経平均", "\x93\xfa\x8c\x6f\x95\xbd\x8b\xcf"},
      {"full-width letters", "ＪＡＳ", "\x82\x69\x82\x60\x82\x72"},
      {"half-width katakana", "ｱｲｳ", "\xb1\xb2\xb3"},
      {"code page 932 extension", "①", "\x87\x40"},
      {"wave dash of code page 932", "～", "\x81\x60"},
      // Single bytes that lead no double-byte character but are characters of
      // code page 932: U+0080, U+F8F0, U+F8F1-U+F8F3.
      {"single bytes 80, A0, FD-FF",
       "A\xC2\x80\xEF\xA3\xB0\xEF\xA3\xB1\xEF\xA3\xB2\xEF\xA3\xB3\xE6\x9D\xB1",
       "A\x80\xA0\xFD\xFE\xFF\x93\x8c"},
      {"mixed with zero bytes", std::string("東\0T1", 6), std::string("\x93\x8c\0T1", 5)},
      {"empty", "", ""},
  };
  SjisConverter converter;  // one for all rows, as a run uses it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SjisToUtf8(c.sjis), c.utf8);
    EXPECT_EQ(Utf8ToSjis(c.utf8), c.sjis);
    EXPECT_EQ(converter.ToUtf8(c.sjis), c.utf8);
    EXPECT_EQ(converter.ToSjis(c.utf8), c.sjis);
  }
}

TEST(ShiftJisTest, UndecodableBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string sjis;
    std::string want;
  };
  // An invalid pair consumes only its lead byte; the next byte is read again by itself, so the
  // space, CR and 0x01 survive after each replacement.
  const Case cases[] = {
      {"lead byte with a bad trail byte", "A\x82 B", std::string("A") + kReplacement + " B"},
      {"lead byte cut off at the end", "T\x93", std::string("T") + kReplacement},
      {"lead byte before a line break", "\x81\r\n", std::string(kReplacement) + "\r\n"},
      {"two bad lead bytes between kanji", "\x93\x8c\x82\x01\x82\x01\x93\x8c",
       std::string("東") + kReplacement + "\x01" + kReplacement + "\x01東"},
  };
  // A reused converter must not carry a cut-off character into the next text.
  SjisConverter converter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SjisToUtf8(c.sjis), c.want);
    EXPECT_EQ(converter.ToUtf8(c.sjis), c.want);
    // This runs after every row, so a lead byte held back from the text before would spoil this 東.
    EXPECT_EQ(converter.ToUtf8("\x93\x8c"), "東");
  }
}

TEST(ShiftJisTest, CharactersOutsideCodePage932BecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToSjis("東\xF0\x9F\x98\x80"
                       "T"),
            "\x93\x8c?T");               // U+1F600
  // A UTF-8 sequence cut off at the end yields one '?', and the converter's next text still
  // converts unharmed.
  EXPECT_EQ(Utf8ToSjis("a\xC3"), "a?");  // cut-off UTF-8
  SjisConverter converter;
  EXPECT_EQ(converter.ToSjis("a\xC3"), "a?");
  EXPECT_EQ(converter.ToSjis("東"), "\x93\x8c");
}

}  // namespace
}  // namespace dovar7
