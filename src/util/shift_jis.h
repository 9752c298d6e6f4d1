#ifndef DOVAR7_UTIL_SHIFT_JIS_H_
#define DOVAR7_UTIL_SHIFT_JIS_H_

#include <memory>
#include <string>
#include <string_view>

namespace dovar7 {

// Text in the store's files is Shift-JIS (code page 932); the program works in
// UTF-8. Both conversions go through iconv and never fail: a byte sequence
// that does not decode becomes U+FFFD, one byte at a time, and a character
// that code page 932 lacks becomes "?". Zero bytes convert to zero bytes.
// The single bytes 0x80, 0xA0 and 0xFD-0xFF are characters of their own,
// U+0080, U+F8F0 and U+F8F1-U+F8F3, both ways, so that text read from the
// store is written back with its own bytes.
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);

// The same conversions for many texts: each direction's converter is opened
// at its first use and kept, where SjisToUtf8 and Utf8ToSjis open one per
// call. A run that converts thousands of names holds one. Not for use by two
// threads at once.
class SjisConverter {
 public:
  SjisConverter();
  ~SjisConverter();
  SjisConverter(const SjisConverter&) = delete;
  SjisConverter& operator=(const SjisConverter&) = delete;

  std::string ToUtf8(std::string_view sjis);
  std::string ToSjis(std::string_view utf8);

 private:
  class Iconv;
  std::unique_ptr<Iconv> to_utf8_, to_sjis_;
};

}  // namespace dovar7

#endif  // DOVAR7_UTIL_SHIFT_JIS_H_
