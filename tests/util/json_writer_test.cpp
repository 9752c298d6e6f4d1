/*
 * These tests check that JsonQuoted escapes text so it can sit inside an HTML script element,
 * replacing each byte of malformed UTF-8 with U+FFFD. JsonWriter inserts commas between nested
 * values and prints numbers in their shortest form that reads back exactly, with non-finite values
 * written as null.
 */
#include "util/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dovar7 {
namespace {

TEST(JsonWriterTest, QuotedTextCannotEndAScriptElement) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"日本水産", R"("日本水産")"},
      {"</script><script>x()</script>",
       R"("\u003c/script\u003e\u003cscript\u003ex()\u003c/script\u003e")"},
      {"<!-- a & b -->", R"("\u003c!-- a \u0026 b --\u003e")"},
      {"say \"hi\" \\ o", R"("say \"hi\" \\ o")"},
      {"a\nb\rc\td\x01\x1f\x7f", R"("a\nb\rc\td\u0001\u001f\u007f")"},
      {"\xE2\x80\xA8|\xE2\x80\xA9", R"("\u2028|\u2029")"},
      // Not well-formed UTF-8: a stray continuation byte, a cut sequence, an
      // overlong '<', a surrogate; each bad byte is one replacement character.
      {"a\x80z", R"("a\ufffdz")"},
      {"\xE6\x97", R"("\ufffd\ufffd")"},
      {"\xC0\xBC", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xF0\x9F\x93\x88", "\"\xF0\x9F\x93\x88\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JsonQuoted(c.text), c.want);
  }
}

// Commas go only between siblings at the same level, and empty containers get none. Keys are
// quoted like any text, so "b<" comes out escaped.
TEST(JsonWriterTest, NestedValuesGetTheirCommas) {
  JsonWriter json;
  json.BeginObject();
  json.Key("a");
  json.BeginArray();
  json.Number(1);
  json.BeginObject();
  json.EndObject();
  json.BeginArray();
  json.EndArray();
  json.Null();
  json.EndArray();
  json.Key("b<");
  json.Bool(false);
  json.EndObject();
  EXPECT_EQ(json.text(), R"({"a":[1,{},[],null],"b\u003c":false})");
}

// A float prints with the fewest digits that read back as that same float, so 0.1f shows "0.1".
// Negative zero keeps its sign. Infinity and NaN have no JSON form and become null.
TEST(JsonWriterTest, NumbersReadBackExactlyAndNonFiniteIsNull) {
  const struct {
    float value;
    const char* want;
  } singles[] = {
      {2000.5f, "2000.5"},
      {0.1f, "0.1"},  // the single nearest 0.1, not the double 0.100000001...
      {-0.0f, "-0"},
      {3e38f, "3e+38"},
      {std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& c : singles) {
    SCOPED_TRACE(c.want);
    JsonWriter json;
    json.Number(c.value);
    EXPECT_EQ(json.text(), c.want);
  }
  JsonWriter json;
  json.BeginArray();
  json.Number(123456.5);
  json.Number(-std::numeric_limits<double>::infinity());
  // An integer argument prints without a decimal point.
  json.Number(std::int64_t{-7});
  json.EndArray();
  EXPECT_EQ(json.text(), "[123456.5,null,-7]");
}

}  // namespace
}  // namespace dovar7
