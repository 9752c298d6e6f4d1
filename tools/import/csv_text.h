// Reading the comma-separated files that a user brings to the importer.
#ifndef DOVAR7_TOOLS_IMPORT_CSV_TEXT_H_
#define DOVAR7_TOOLS_IMPORT_CSV_TEXT_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dovar7::tools {

// A malformed input file: what() is "<file>:<line>: <reason>", or
// "<file>: <reason>" when the fault is not on one line (line 0).
class CsvError : public std::runtime_error {
 public:
  CsvError(std::filesystem::path file, std::size_t line, const std::string& reason);
  const std::filesystem::path& file() const { return file_; }
  std::size_t line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  std::filesystem::path file_;
  std::size_t line_;
  std::string reason_;
};

enum class TextEncoding {
  kAuto,  // UTF-8 when the bytes are valid UTF-8, Shift-JIS otherwise
  kUtf8,
  kShiftJis,
};

// Returns true iff `bytes` is valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Returns the text of the file bytes `bytes` as UTF-8, without a leading
// byte-order mark. Throws CsvError naming `file` and the first bad line when
// the bytes are not valid in the given encoding. In kAuto, bytes that are not
// valid UTF-8 are taken for Shift-JIS, unless valid multi-byte UTF-8 comes
// before the first invalid byte: then the file is UTF-8 with a bad line
// (a line in another encoding), and that line is reported.
std::string DecodeCsvText(std::string bytes, TextEncoding encoding,
                          const std::filesystem::path& file);

// Returns the fields of one CSV line: separated by commas, blanks around a
// field dropped; a field in double quotes may hold commas, and "" inside it
// stands for one quote. Throws std::invalid_argument for a quote that is not
// closed or text after a closing quote.
std::vector<std::string> SplitCsvLine(std::string_view line);

// Calls `visit(line_number, line)` for every line of `text` that is not
// blank, numbering lines from 1; a line end is LF or CR LF.
void ForEachLine(std::string_view text,
                 const std::function<void(std::size_t, std::string_view)>& visit);

// Reads the whole file at `path`; throws CsvError (line 0) naming it when it
// cannot be read, is a folder, or does not fit in memory.
std::string ReadWholeFile(const std::filesystem::path& path);

// Returns `field` in double quotes for a message, cut after 80 characters
// (marked by "..." before the closing quote), so that a huge field never
// floods the terminal.
std::string QuotedField(std::string_view field);

}  // namespace dovar7::tools

#endif  // DOVAR7_TOOLS_IMPORT_CSV_TEXT_H_
