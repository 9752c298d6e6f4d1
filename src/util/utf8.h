#ifndef DOVAR7_UTIL_UTF8_H_
#define DOVAR7_UTIL_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace dovar7 {

// Character counts of the program's UTF-8 text: a character is one code
// point, so a double-byte character of a Shift-JIS field counts as one.

// Number of characters in `text`.
std::size_t Utf8Length(std::string_view text);

// Returns at most `count` characters of `text` from character `start`
// (counted from 0).
std::string_view Utf8Mid(std::string_view text, std::size_t start, std::size_t count);

// Returns the first `count` characters of `text`.
inline std::string_view Utf8Left(std::string_view text, std::size_t count) {
  return Utf8Mid(text, 0, count);
}

// Returns `text` cut or blank-padded to exactly `count` characters.
std::string Utf8Fit(std::string_view text, std::size_t count);

// Returns `bytes` as text that shows what they are wherever it is shown (a
// message box, a terminal): valid UTF-8 stays as it is, but a backslash is
// "\\", NUL "\0", TAB, CR and LF "\t", "\r", "\n", another control
// character "\xNN", a C1 control or a line separator "\uNNNN", and every
// byte that is no part of a valid UTF-8 character (Shift-JIS text, garbage)
// "\xNN". So a path read from a broken file is shown escaped, never garbled.
std::string PrintableText(std::string_view bytes);

// Returns true iff `bytes` is valid UTF-8: no stray or missing continuation
// byte, overlong form, surrogate or code point beyond U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// The offset of the first byte of `bytes` that starts no valid UTF-8
// character, or npos when they are all valid UTF-8.
std::size_t FirstInvalidUtf8(std::string_view bytes);

// Returns `text` without blanks at either end.
std::string_view TrimBlanks(std::string_view text);

}  // namespace dovar7

#endif  // DOVAR7_UTIL_UTF8_H_
