#include "util/utf8.h"

namespace dovar7 {
namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte offset of character `index`, or text.size() when there are fewer.
std::size_t OffsetOf(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  while (index > 0 && pos < text.size()) {
    ++pos;
    while (pos < text.size() && IsContinuation(text[pos])) ++pos;
    --index;
  }
  return pos;
}

}  // namespace

std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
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
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace dovar7
