/*
 * Writes JSON text. JsonQuoted turns bytes into an escaped string literal, decoding UTF-8 one
 * sequence at a time. JsonWriter appends values to text_ and uses a stack of flags to decide where
 * commas go. BeforeValue is the one place separators are added: every value and every Key calls it
 * first, and Key sets after_key_ so that its value adds no comma. EndObject and EndArray pop the
 * stack without checking which kind was opened, so the calls must pair up.
 */
#include "util/json_writer.h"

#include <charconv>
#include <cmath>

namespace dovar7 {
namespace {

void AppendEscape(std::string& out, std::uint32_t code_point) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code_point >> shift) & 0xF];
}

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t SequenceLength(std::string_view text, std::size_t i, std::uint32_t& code_point) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  std::uint32_t min;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, code_point = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, code_point = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, code_point = lead & 0x07u;
  } else {
    // A continuation byte (0x80 to 0xBF) in lead position, or 0xF8 to 0xFF.
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i + k) & 0x3Fu);
  }
  // C0 80 decodes to 0, which is below min 0x80, so it is refused as overlong. ED A0 80 decodes to
  // 0xD800, a surrogate, and is refused too.
  if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string JsonQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t code_point = 0;
    const std::size_t length = SequenceLength(utf8, i, code_point);
    // Each invalid byte becomes one U+FFFD and decoding resumes at the next byte, so two stray
    // bytes give two replacements.
    if (length == 0) {
      AppendEscape(out, 0xFFFD);
      ++i;
      continue;
    }
    switch (code_point) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029:
        AppendEscape(out, code_point);
        break;
      default:
        if (code_point < 0x20 || code_point == 0x7F) {
          AppendEscape(out, code_point);
        } else {
          out.append(utf8.substr(i, length));
        }
    }
    i += length;
  }
  return out + "\"";
}

void JsonWriter::BeforeValue() {
  // A value right after its key takes no comma. The flag is cleared so that the next member does
  // get one.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // At top level, with an empty stack, nothing is placed. Inside, a comma goes before every member
  // but the first.
  if (!has_member_.empty()) {
    if (has_member_.back()) text_ += ',';
    has_member_.back() = true;
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  has_member_.push_back(false);
}

void JsonWriter::EndObject() {
  // No comma is added here, because the parent's flag was already set when BeginObject called
  // BeforeValue.
  text_ += '}';
  has_member_.pop_back();
}

void JsonWriter::BeginArray() {
  BeforeValue();
  text_ += '[';
  has_member_.push_back(false);
}

void JsonWriter::EndArray() {
  text_ += ']';
  has_member_.pop_back();
}

void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  text_ += JsonQuoted(name);
  text_ += ':';
  after_key_ = true;
}

void JsonWriter::String(std::string_view utf8) {
  BeforeValue();
  text_ += JsonQuoted(utf8);
}

void JsonWriter::Number(float value) {
  // NaN and infinities have no JSON form. Null places its own separator, so BeforeValue runs only
  // once.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char buffer[32];
  // to_chars without a format gives the shortest text that reads back exactly, which fits easily
  // in 32 chars.
  text_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void JsonWriter::Number(double value) {
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char buffer[32];
  text_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
}

void JsonWriter::Value(std::string_view json) {
  // The text is placed unchecked, so it must be one complete value for the commas to stay right.
  BeforeValue();
  text_ += json;
}

}  // namespace dovar7
