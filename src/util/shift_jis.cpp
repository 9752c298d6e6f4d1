#include "util/shift_jis.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace dovar7 {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts `in`; a sequence that cannot be converted is replaced by
  // `replacement` and skipped: one byte, followed by any UTF-8 continuation
  // bytes when `input_is_utf8`, so that one character gives one replacement.
  std::string Convert(std::string_view in, std::string_view replacement, bool input_is_utf8) {
    std::string out;
    out.reserve(in.size() * 3 / 2 + 8);
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    char buffer[1024];
    while (src_left > 0) {
      char* dst = buffer;
      std::size_t dst_left = sizeof buffer;
      const std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
      out.append(buffer, static_cast<std::size_t>(dst - buffer));
      if (rc != static_cast<std::size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ: an invalid or unconvertible sequence; EINVAL: a sequence cut
      // off at the end of the input. Both skip one byte.
      out.append(replacement);
      do {
        ++src;
        --src_left;
      } while (input_is_utf8 && src_left > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// ASCII is the same in both encodings; most store text is ASCII.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string SjisToUtf8(std::string_view sjis) {
  if (IsAscii(sjis)) return std::string(sjis);
  return Converter("UTF-8", "CP932").Convert(sjis, "\xEF\xBF\xBD", false);
}

std::string Utf8ToSjis(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Converter("CP932", "UTF-8").Convert(utf8, "?", true);
}

}  // namespace dovar7
