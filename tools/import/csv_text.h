// Reading the comma-separated files that a user brings to the importer.
#ifndef DOVAR7_TOOLS_IMPORT_CSV_TEXT_H_
#define DOVAR7_TOOLS_IMPORT_CSV_TEXT_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace dovar7::tools {

// A malformed input file, a plain Error (13 unless `number` says otherwise,
// path() the file): what() is "<file>:<line>: <reason>", "<file>:<line>:
// <column>: <reason>" where a column is given (JSON, whose records may all
// stand on one line), or "<file>: <reason>" when the fault is not on one line
// (line 0).
class CsvError : public Error {
 public:
  CsvError(std::filesystem::path file, std::size_t line, const std::string& reason,
           int number = kTypeMismatch);
  // `column`: the byte of the line, from 1; 0 for none.
  CsvError(std::filesystem::path file, std::size_t line, std::size_t column,
           const std::string& reason, int number = kTypeMismatch);
  const std::filesystem::path& file() const { return path(); }
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }
  const std::string& reason() const { return reason_; }

 private:
  std::size_t line_;
  std::size_t column_ = 0;
  std::string reason_;
};

// The longest line, field or JSON token (a string, a number) that the
// importer takes, well beyond any real one: a longer one is a fault of the
// file, reported at its line as soon as the reading passes this bound, so
// that memory stays bounded whatever the file holds.
inline constexpr std::size_t kLongestToken = std::size_t{1} << 20;

// The reason for a line or token longer than kLongestToken, `what` naming it
// ("the line", "a JSON string"), quoting its start `start`.
std::string TooLongReason(std::string_view what, std::string_view start);

// Throws CsvError (line 0) naming the encoding when `start`, the first bytes
// of `file` (64 or all of them), are UTF-16 or UTF-32 text: with its
// byte-order mark, or without one when NULs fill a quarter of the bytes or
// more, all at the places of the high bytes of one byte order. UTF-8 and
// Shift-JIS text holds no NUL.
void RefuseWideText(std::string_view start, const std::filesystem::path& file);

enum class TextEncoding {
  kAuto,  // UTF-8 when the bytes are valid UTF-8, Shift-JIS otherwise
  kUtf8,
  kShiftJis,
};

// Returns the text of the file bytes `bytes` as UTF-8, without a leading
// byte-order mark. Throws CsvError naming `file` and the first bad line when
// the bytes are not valid in the given encoding, and naming the encoding of
// UTF-16 or UTF-32 text (RefuseWideText). In kAuto, bytes that are not
// valid UTF-8 are taken for Shift-JIS, unless valid multi-byte UTF-8 comes
// before the first invalid byte: then the file is UTF-8 with a bad line
// (a line in another encoding), and that line is reported.
std::string DecodeCsvText(std::string bytes, TextEncoding encoding,
                          const std::filesystem::path& file);

// Returns the fields of one CSV line: separated by commas, blanks around a
// field dropped; a field in double quotes may hold commas, and "" inside it
// stands for one quote. Throws a plain Error 13 for a quote that is not closed
// or text after a closing quote.
std::vector<std::string> SplitCsvLine(std::string_view line);

// Finds the lines of a text that may arrive in pieces. A line ends at LF,
// CR LF or a CR alone (a file with CR-only line ends has many lines, not one).
// Each byte is searched once, however long the lines: the positions of the
// next LF and the next CR are kept until the lines pass them.
class LineSplitter {
 public:
  // `text` starts at the start of a line; `at_end`: no byte follows it (the
  // last line needs no line end).
  LineSplitter(std::string_view text, bool at_end);

  // Sets `line` to the next line, without its end, and returns true; returns
  // false when no whole line remains: `text` from consumed() on is then the
  // start of a line whose end is not in `text` yet (or a CR whose LF may come
  // next), nothing when `at_end`.
  bool Next(std::string_view& line);

  // The bytes of `text` up to the end of the last line returned.
  std::size_t consumed() const { return pos_; }

 private:
  std::size_t Find(char c) const;

  std::string_view text_;
  bool at_end_;
  std::size_t pos_ = 0;
  std::size_t lf_;  // the first LF from where it was last searched, or text_.size()
  std::size_t cr_;  // the first CR from where it was last searched, or text_.size()
};

// Returns true iff `line` holds nothing but blanks (spaces and tabs).
bool IsBlankLine(std::string_view line);

// Calls `visit(line_number, line)` for every line of `text` that is not
// blank, numbering lines from 1; a line end is LF, CR LF or a CR alone.
void ForEachLine(std::string_view text,
                 const std::function<void(std::size_t, std::string_view)>& visit);

// A file read from its start to its end in pieces: a regular file, a pipe or
// a device.
// Thrown when reading a file is stopped from outside (InputFile::StopWhen).
class ReadingStopped : public Error {
 public:
  explicit ReadingStopped(const std::filesystem::path& path)
      : Error(kUserInterrupt, path, path.string() + ": reading stopped", Wording::kPlain) {}
};

class InputFile {
 public:
  // Opens `path`; throws CsvError (line 0) naming it when it cannot be read
  // or is a folder.
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Reads up to `size` bytes into `buffer`, fewer only at the end of the
  // file; returns how many (0 at the end). Throws CsvError when reading fails.
  std::size_t Read(char* buffer, std::size_t size);

  // Lets `stop` end a wait for data: reading a pipe or a device then waits
  // at most a tenth of a second at a time, and throws ReadingStopped once
  // `stop` returns true.
  void StopWhen(std::function<bool()> stop) { stop_ = std::move(stop); }

  // The size of a regular file; 0 for a pipe or a device.
  std::size_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::size_t size_ = 0;
  std::function<bool()> stop_;
};

// Reads the whole file at `path`; throws CsvError (line 0) naming it when it
// cannot be read, is a folder, or does not fit in memory.
std::string ReadWholeFile(const std::filesystem::path& path);

// Returns `text` with what a terminal would not show as it is in the file
// escaped: a backslash as "\\", TAB, CR and LF as "\t", "\r", "\n", other
// control characters as "\xNN" (NUL as "\x00", which no digit after it can
// extend), and the line separators U+0085,
// U+2028 and U+2029 as "\u0085", "\u2028", "\u2029".
std::string EscapedText(std::string_view text);

// Returns `field` in double quotes for a message, EscapedText, cut after 80
// characters of the field or where the escaped text reaches 200 bytes
// (marked by "..." before the closing quote), so that a huge field never
// floods the terminal.
std::string QuotedField(std::string_view field);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_CSV_TEXT_H_
