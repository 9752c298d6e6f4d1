/*
 * Splits a Shift-JIS text file into comma- or line-separated items, read in order from one cursor,
 * and turns items into numbers on request. The file is converted to UTF-8 once, when it is opened.
 */
#include "util/text_items.h"

#include <cmath>

#include "util/error.h"
#include "util/file_bytes.h"
#include "util/numeric_value.h"
#include "util/shift_jis.h"

namespace dovar7 {
namespace {

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

TextItemReader TextItemReader::Open(const std::filesystem::path& path) {
  return TextItemReader(SjisToUtf8(ReadFileBytes(path, IfMissing::kFail)), path);
}

TextItemReader::TextItemReader(std::string text, std::filesystem::path path)
    : text_(std::move(text)), path_(std::move(path)) {}

void TextItemReader::SkipBlanks() {
  while (pos_ < text_.size() &&
         (text_[pos_] == ' ' || text_[pos_] == '\t' || IsLineBreak(text_[pos_])))
    ++pos_;
}

bool TextItemReader::AtEnd() const {
  for (std::size_t i = pos_; i < text_.size(); ++i) {
    const char c = text_[i];
    if (c != ' ' && c != '\t' && !IsLineBreak(c)) return false;
  }
  return true;
}

std::string TextItemReader::ReadItem() {
  SkipBlanks();
  // A rest of only blanks also throws here, because SkipBlanks has already gone past it; AtEnd
  // tests the same condition without moving the cursor.
  if (pos_ >= text_.size()) throw Error(kInputPastEndOfFile, path_);
  std::string item;
  std::size_t end;
  if (text_[pos_] == '"') {
    const std::size_t close = text_.find('"', pos_ + 1);
    const std::size_t stop = close == std::string::npos ? text_.size() : close;
    item = text_.substr(pos_ + 1, stop - pos_ - 1);
    // The delimiter is searched from the closing quote, so text after the quote is dropped. With
    // no closing quote the item runs to the end, and find_first_of from size() yields npos.
    end = text_.find_first_of(",\r\n", stop);
  } else {
    end = text_.find_first_of(",\r\n", pos_);
    item = text_.substr(pos_, (end == std::string::npos ? text_.size() : end) - pos_);
  }
  // Consume the delimiter: a comma, or a line end (CR LF counts as one).
  if (end == std::string::npos) {
    pos_ = text_.size();
  } else {
    pos_ = end + 1;
    if (text_[end] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  }
  return item;
}

double TextItemReader::ReadNumber() {
  const double value = NumericValue(ReadItem());
  // NumericValue gives an infinity only for a number beyond the double range; an unreadable item
  // gives 0 and is not an error.
  if (std::isinf(value)) throw Error(kOverflow, path_);
  return value;
}

}  // namespace dovar7
