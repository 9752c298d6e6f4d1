#include "util/shift_jis.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "util/error.h"

namespace dovar7 {

class SjisConverter::Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      // The C library lacks the conversion: nothing of the input could be read.
      throw Error::Plain(kInvalidProcedureCall,
                         std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts `in`. Where a sequence cannot be converted, `substitute` is
  // asked for its replacement and the number of bytes it stands for (at
  // least one); the conversion goes on after them.
  template <typename Substitute>
  std::string Convert(std::string_view in, Substitute substitute) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // nothing left from the text before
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
      // off at the end of the input.
      const auto [replacement, length] = substitute(std::string_view(src, src_left));
      out.append(replacement);
      src += length;
      src_left -= length;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    }
    return out;
  }

 private:
  iconv_t cd_;
};

namespace {

// ASCII is the same in both encodings; most store text is ASCII.
bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

struct Replacement {
  std::string_view text;
  std::size_t length;  // bytes of the input it stands for
};

// Single bytes that code page 932 maps to characters of their own although
// they lead no double-byte character, with those characters in UTF-8: a name
// that holds them is written back with the same bytes.
struct SingleByteCharacter {
  char sjis;
  std::string_view utf8;
};
constexpr SingleByteCharacter kSingleByteCharacters[] = {
    {'\x80', "\xC2\x80"},      // U+0080
    {'\xA0', "\xEF\xA3\xB0"},  // U+F8F0
    {'\xFD', "\xEF\xA3\xB1"},  // U+F8F1
    {'\xFE', "\xEF\xA3\xB2"},  // U+F8F2
    {'\xFF', "\xEF\xA3\xB3"},  // U+F8F3
};

}  // namespace

SjisConverter::SjisConverter() = default;
SjisConverter::~SjisConverter() = default;

std::string SjisConverter::ToUtf8(std::string_view sjis) {
  if (IsAscii(sjis)) return std::string(sjis);
  if (!to_utf8_) to_utf8_ = std::make_unique<Iconv>("UTF-8", "CP932");
  return to_utf8_->Convert(sjis, [](std::string_view rest) {
    for (const SingleByteCharacter& c : kSingleByteCharacters) {
      if (rest.front() == c.sjis) return Replacement{c.utf8, 1};
    }
    return Replacement{"\xEF\xBF\xBD", 1};  // U+FFFD for the one byte
  });
}

std::string SjisConverter::ToSjis(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  if (!to_sjis_) to_sjis_ = std::make_unique<Iconv>("CP932", "UTF-8");
  return to_sjis_->Convert(utf8, [](std::string_view rest) {
    for (const SingleByteCharacter& c : kSingleByteCharacters) {
      if (rest.starts_with(c.utf8)) return Replacement{std::string_view(&c.sjis, 1), c.utf8.size()};
    }
    // "?" for the whole character: its first byte and any continuation bytes.
    std::size_t length = 1;
    while (length < rest.size() && (static_cast<unsigned char>(rest[length]) & 0xC0) == 0x80) {
      ++length;
    }
    return Replacement{"?", length};
  });
}

std::string SjisToUtf8(std::string_view sjis) { return SjisConverter().ToUtf8(sjis); }

std::string Utf8ToSjis(std::string_view utf8) { return SjisConverter().ToSjis(utf8); }

}  // namespace dovar7
