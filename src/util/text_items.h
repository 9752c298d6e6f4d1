#ifndef DOVAR7_UTIL_TEXT_ITEMS_H_
#define DOVAR7_UTIL_TEXT_ITEMS_H_

#include <cstddef>
#include <filesystem>
#include <string>

namespace dovar7 {

// Reads the items of a text file of the store one at a time. Leading blanks
// and line breaks are skipped; an item that begins with a double quote runs to
// the closing quote (the quotes are removed, and whatever follows up to the
// next comma or line end is dropped); any other item runs to the next comma or
// line end, blanks included. A line end is CR, LF or CR LF. So a comma
// before a line end ends its item and adds none: "a,\r\nb" is "a", "b";
// only a comma after a comma ("a,,b") makes an empty item.
class TextItemReader {
 public:
  // Reads the Shift-JIS file at `path` (name matched without regard to case)
  // and converts it to UTF-8. Throws Error 53 for a missing file, 76 for a
  // missing folder.
  static TextItemReader Open(const std::filesystem::path& path);

  // `text` is UTF-8; `path` is only used to name the file in errors.
  explicit TextItemReader(std::string text, std::filesystem::path path = {});

  // Returns true iff nothing but blanks and line breaks is left.
  bool AtEnd() const;

  // Returns the next item. Throws Error 62 (input past end of file) at the end.
  std::string ReadItem();

  // Returns the numeric value (NumericValue) of the next item. Throws Error 6
  // (overflow, naming the file) for a number beyond the range of a double.
  double ReadNumber();

  const std::filesystem::path& path() const { return path_; }

 private:
  void SkipBlanks();

  std::string text_;
  std::size_t pos_ = 0;
  std::filesystem::path path_;
};

}  // namespace dovar7

#endif  // DOVAR7_UTIL_TEXT_ITEMS_H_
