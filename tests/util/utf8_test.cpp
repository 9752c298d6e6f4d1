#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace dovar7 {
namespace {

// A path read from a broken file is shown as its bytes are, escaped where a
// box or a terminal would show something else or nothing.
TEST(Utf8Test, PrintableTextEscapesWhatCannotBeShown) {
  const struct {
    const char* name;
    std::string bytes;
    const char* shown;
  } cases[] = {
      {"plain UTF-8", "/data/株式/store/", "/data/株式/store/"},
      {"controls", std::string("a\tb\r\nc\x01\x7F") + std::string(1, '\0'),
       "a\\tb\\r\\nc\\x01\\x7F\\0"},
      {"a backslash", "a\\b", "a\\\\b"},
      {"Shift-JIS bytes", "\x8A\x94\x8E\xAE/", "\\x8A\\x94\\x8E\\xAE/"},
      {"a cut character", "\xE6\xA0", "\\xE6\\xA0"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"a C1 control and a line separator", "\xC2\x85|\xE2\x80\xA8", "\\u0085|\\u2028"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PrintableText(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace dovar7
