#ifndef DOVAR7_UTIL_JSON_WRITER_H_
#define DOVAR7_UTIL_JSON_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovar7 {

// Builds one JSON document in a string, placing the commas itself.
//
// The text is safe to place inside an HTML script element: besides quotes,
// backslashes and control characters, every '<', '>' and '&' is written as a
// \u escape (so no "</script>" or "<!--" can appear), as are U+2028 and U+2029
// (line ends to older script parsers). Bytes that are not well-formed UTF-8
// become U+FFFD. A float or double that is not finite is written as null.
class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The member name of the next value inside an object.
  void Key(std::string_view name);

  void String(std::string_view utf8);
  // Shortest text that reads back as the same single.
  void Number(float value);
  // Shortest text that reads back as the same double.
  void Number(double value);
  void Number(std::int64_t value);
  void Number(int value) { Number(static_cast<std::int64_t>(value)); }
  void Bool(bool value);
  // The number, or null when there is none.
  void Number(const std::optional<double>& value) { value ? Number(*value) : Null(); }
  void Null();
  // Places `json`, one complete value written by another JsonWriter.
  void Value(std::string_view json);

  const std::string& text() const { return text_; }

 private:
  void BeforeValue();

  std::string text_;
  // One entry per open object or array: true once it holds a member.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

// Returns `utf8` as the text of a JSON string literal, quotes included,
// escaped as JsonWriter::String escapes.
std::string JsonQuoted(std::string_view utf8);

}  // namespace dovar7

#endif  // DOVAR7_UTIL_JSON_WRITER_H_
