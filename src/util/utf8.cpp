/*
 * Validates, escapes, counts and slices UTF-8 text. Validation and escaping share one strict
 * decoder that accepts only shortest forms up to U+10FFFF outside the surrogates. Counting and
 * slicing only skip continuation bytes, so they treat any other byte as the start of a character.
 */
#include "util/utf8.h"

#include <cstdint>
#include <cstdio>

namespace dovar7 {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of character `index`, or text.size() when there are fewer.
std::size_t OffsetOf(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  while (index > 0 && pos < text.size()) {
    // The byte at pos is taken as a lead whatever it is, and the continuation bytes after it join
    // it: "aé" (61 C3 A9) with index 2 gives 3.
    ++pos;
    while (pos < text.size() && IsContinuation(text[pos])) ++pos;
    --index;
  }
  return pos;
}

// Returns the length of the valid UTF-8 character at the start of `text`
// (its code point in `cp`), or 0 when it starts with no such character:
// a stray or missing continuation byte, an overlong form, a surrogate or a
// code point beyond U+10FFFF.
std::size_t DecodeCharacter(std::string_view text, std::uint32_t& cp) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t least = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
    least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below least 0x800, and is rejected as overlong; F4 90 80 80 gives
  // 0x110000 and is rejected as beyond the range.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::size_t FirstInvalidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t cp = 0;
    const std::size_t length = DecodeCharacter(bytes.substr(i), cp);
    if (length == 0) return i;
    i += length;
  }
  return std::string_view::npos;
}

bool IsValidUtf8(std::string_view bytes) {
  return FirstInvalidUtf8(bytes) == std::string_view::npos;
}

std::string PrintableText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char escape[12];
  for (std::size_t i = 0; i < bytes.size();) {
    std::uint32_t cp = 0;
    const std::size_t length = DecodeCharacter(bytes.substr(i), cp);
    // An undecodable byte is escaped alone and decoding resumes at the next byte, so one bad lead
    // byte does not swallow the valid characters after it.
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(bytes[i]));
      out += escape;
      ++i;
      continue;
    }
    if (cp == '\\') {
      out += "\\\\";
    } else if (cp == 0) {
      out += "\\0";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp < 0x20 || cp == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(cp));
      out += escape;
    } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(cp));
      out += escape;
    } else {
      out.append(bytes.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  // Every byte that is not a continuation byte counts once, so each invalid lead byte counts as
  // one character.
  for (char c : text) n += IsContinuation(c) ? 0 : 1;
  return n;
}

std::string_view Utf8Mid(std::string_view text, std::size_t start, std::size_t count) {
  const std::size_t begin = OffsetOf(text, start);
  const std::string_view rest = text.substr(begin);
  return rest.substr(0, OffsetOf(rest, count));
}

std::string Utf8Fit(std::string_view text, std::size_t count) {
  std::string out(Utf8Left(text, count));
  out.append(count - Utf8Length(out), ' ');
  return out;
}

std::string_view TrimBlanks(std::string_view text) {
  // Only spaces are trimmed; tabs and line breaks at either end stay.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace dovar7
