#ifndef DOVAR7_UTIL_SHIFT_JIS_H_
#define DOVAR7_UTIL_SHIFT_JIS_H_

#include <string>
#include <string_view>

namespace dovar7 {

// Text in the store's files is Shift-JIS (code page 932); the program works in
// UTF-8. Both conversions go through iconv and never fail: a byte sequence
// that does not decode becomes U+FFFD, one byte at a time, and a character
// that code page 932 lacks becomes "?". Zero bytes convert to zero bytes.
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);

}  // namespace dovar7

#endif  // DOVAR7_UTIL_SHIFT_JIS_H_
