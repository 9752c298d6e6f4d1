/*
 * Turns the bytes of a user's input file into UTF-8 lines and CSV fields, and words the messages
 * for faults found in them. ReadWholeFile pulls all bytes through InputFile, which also serves
 * pipes and devices and can be stopped while waiting. DecodeCsvText first refuses UTF-16 and
 * UTF-32, then keeps UTF-8 or converts Shift-JIS. LineSplitter cuts lines at LF, CR LF or a lone
 * CR, even when the text arrives in pieces, and SplitCsvLine cuts one line into fields. CsvError,
 * QuotedField and EscapedText give every fault its file, line and a bounded, printable quote of
 * the field.
 */
#include "import/csv_text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "util/shift_jis.h"
#include "util/utf8.h"

namespace dovar7::tools {
namespace {

// The UTF-8 byte-order mark, dropped from the start of the text before decoding.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string Describe(const std::filesystem::path& file, std::size_t line, std::size_t column,
                     const std::string& reason) {
  return file.string() + (line > 0 ? ":" + std::to_string(line) : "") +
         (line > 0 && column > 0 ? ":" + std::to_string(column) : "") + ": " + reason;
}

// The line number (from 1) of byte `offset` of `text`.
std::size_t LineOfOffset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) line += text[i] == '\n' ? 1 : 0;
  return line;
}

}  // namespace

CsvError::CsvError(std::filesystem::path file, std::size_t line, const std::string& reason,
                   int number)
    : Error(number, file, Describe(file, line, 0, reason), Wording::kPlain),
      line_(line),
      reason_(reason) {}

CsvError::CsvError(std::filesystem::path file, std::size_t line, std::size_t column,
                   const std::string& reason, int number)
    : Error(number, file, Describe(file, line, column, reason), Wording::kPlain),
      line_(line),
      column_(column),
      reason_(reason) {}

std::string TooLongReason(std::string_view what, std::string_view start) {
  return std::string(what) + " is longer than " + std::to_string(kLongestToken) +
         " bytes, which no field of the daily bars or the listing comes near: " +
         QuotedField(start);
}

void RefuseWideText(std::string_view start, const std::filesystem::path& file) {
  const auto refuse = [&file](const char* encoding) {
    throw CsvError(file, 0, std::string("is ") + encoding + " text; save it as UTF-8 or Shift-JIS");
  };
  // UTF-32 marks are tested first because the UTF-16 little-endian mark FF FE is also the start of
  // the UTF-32 one, FF FE 00 00.
  if (start.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
      start.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
    refuse("UTF-32");
  }
  if (start.starts_with("\xFF\xFE") || start.starts_with("\xFE\xFF")) refuse("UTF-16");
  // Only the first 64 bytes are judged, so the cost does not grow with the file.
  start = start.substr(0, 64);
  // NULs at each place of a 4-byte group.
  std::size_t nuls[4] = {};
  std::size_t all = 0;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (start[i] == '\0') {
      ++nuls[i % 4];
      ++all;
    }
  }
  // Fewer than 4 bytes, or NULs under a quarter of the bytes, is not wide text. For example, 64
  // bytes holding 16 NULs is still judged.
  if (start.size() < 4 || all * 4 < start.size()) return;
  const std::size_t even = nuls[0] + nuls[2], odd = nuls[1] + nuls[3];
  // In UTF-32, ASCII text fills one byte of each group and leaves three NULs. The filled byte is
  // at place 0 for little-endian and at place 3 for big-endian.
  if (nuls[0] == 0 && nuls[1] > 0 && nuls[2] > 0 && nuls[3] > 0) refuse("UTF-32");  // LE
  if (nuls[3] == 0 && nuls[0] > 0 && nuls[1] > 0 && nuls[2] > 0) refuse("UTF-32");  // BE
  // UTF-16 ASCII puts NULs only at odd places (little-endian, "a\0b\0") or only at even places
  // (big-endian).
  if (even == 0 || odd == 0) refuse("UTF-16");
}
std::string DecodeCsvText(std::string bytes, TextEncoding encoding,
                          const std::filesystem::path& file) {
  // Runs before the byte-order mark is removed, so UTF-16 and UTF-32 marks are still seen.
  RefuseWideText(bytes, file);
  if (bytes.starts_with(kByteOrderMark)) bytes.erase(0, kByteOrderMark.size());
  const std::size_t bad_utf8 = FirstInvalidUtf8(bytes);
  // Shift-JIS text rarely holds a valid multi-byte UTF-8 sequence before its
  // first byte that is not UTF-8; a UTF-8 file with one foreign line does.
  const bool utf8_before_fault =
      bad_utf8 != std::string_view::npos &&
      std::any_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bad_utf8),
                  [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
  // An explicit kShiftJis, or kAuto with invalid bytes and no multi-byte UTF-8 before them, goes
  // on to the Shift-JIS branch.
  if (encoding == TextEncoding::kUtf8 ||
      (encoding == TextEncoding::kAuto &&
       (bad_utf8 == std::string_view::npos || utf8_before_fault))) {
    if (bad_utf8 != std::string_view::npos) {
      throw CsvError(file, LineOfOffset(bytes, bad_utf8),
                     encoding == TextEncoding::kAuto
                         ? "not valid UTF-8 like the lines before it (a line in Shift-JIS?)"
                         : "not valid UTF-8 (try --encoding shift-jis)");
    }
    return bytes;  // UTF-8 already: no copy
  }
  std::string text = SjisToUtf8(bytes);
  // A U+FFFD in the converted text is taken to mark bytes that Shift-JIS does not map.
  if (const std::size_t bad = text.find(kReplacement); bad != std::string::npos) {
    throw CsvError(file, LineOfOffset(text, bad), "not valid Shift-JIS (try --encoding utf-8)");
  }
  return text;
}

// An empty line yields one empty field, and a trailing comma adds a last empty field: "a,b," gives
// "a", "b" and "".
std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  for (;;) {
    skip_blanks();
    std::string field;
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) throw Error::Plain(kTypeMismatch, "a double quote is not closed");
        if (line[i] == '"') {
          // A doubled quote inside quotes stands for one quote: "a""b" gives a"b.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += line[i];
        }
      }
      skip_blanks();
      // Blanks after the closing quote are allowed; only a comma or the line's end may follow
      // them.
      if (i < line.size() && line[i] != ',') {
        throw Error::Plain(kTypeMismatch, "text after a closing double quote");
      }
    } else {
      // find returns npos when no comma follows, and min turns that into the line's end.
      const std::size_t end = std::min(line.find(',', i), line.size());
      field = std::string(line.substr(i, end - i));
      while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.pop_back();
      i = end;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return fields;
    ++i;  // the comma
  }
}

// Both line-end positions are searched once here and then reused by Next until the reading passes
// them.
LineSplitter::LineSplitter(std::string_view text, bool at_end) : text_(text), at_end_(at_end) {
  lf_ = Find('\n');
  cr_ = Find('\r');
}

std::size_t LineSplitter::Find(char c) const {
  // Searches only from pos_, and returns text_.size() when the byte does not occur.
  const void* found = std::memchr(text_.data() + pos_, c, text_.size() - pos_);
  return found == nullptr
             ? text_.size()
             : static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
}

bool LineSplitter::Next(std::string_view& line) {
  const std::size_t size = text_.size();
  if (pos_ >= size) return false;
  // Searches again only once the cached position is behind pos_, so each byte is scanned at most
  // once for each character.
  if (lf_ < pos_) lf_ = Find('\n');
  if (cr_ < pos_) cr_ = Find('\r');
  std::size_t end = size, next = size;
  // When no line end is left, both positions equal size, so this test fails and the lone-CR branch
  // is skipped too.
  if (lf_ < cr_) {
    end = lf_;
    next = lf_ + 1;
  } else if (cr_ < size) {
    // Whether a CR ends the line alone or with an LF shows only at the next byte.
    if (cr_ + 1 == size && !at_end_) return false;
    end = cr_;
    // A CR followed by LF consumes two bytes; a lone CR consumes one.
    next = cr_ + (cr_ + 1 < size && text_[cr_ + 1] == '\n' ? 2 : 1);
  } else if (!at_end_) {
    return false;
  }
  line = text_.substr(pos_, end - pos_);
  pos_ = next;
  return true;
}

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

void ForEachLine(std::string_view text,
                 const std::function<void(std::size_t, std::string_view)>& visit) {
  LineSplitter lines(text, /*at_end=*/true);
  std::size_t number = 0;
  for (std::string_view line; lines.Next(line);) {
    ++number;
    // Blank lines are still counted, so the numbers given to `visit` match the file's lines.
    if (!IsBlankLine(line)) visit(number, line);
  }
}

InputFile::InputFile(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    throw CsvError(path, 0, std::string("cannot be read: ") + std::strerror(err),
                   ErrorFromErrno(err, path).number());
  }
  struct stat st;
  // When fstat fails, size_ stays 0 and the file is still read.
  if (::fstat(fd_, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      ::close(fd_);
      throw CsvError(path, 0, "is a folder, not a file", kPathFileAccessError);
    }
    // Only a nonempty regular file reports a size; pipes and devices keep 0, so ReadWholeFile
    // reserves nothing for them.
    if (S_ISREG(st.st_mode) && st.st_size > 0) size_ = static_cast<std::size_t>(st.st_size);
  }
}

InputFile::~InputFile() { ::close(fd_); }

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  // A pipe hands out what its writer has written so far: read on until
  // `size` bytes or the end.
  std::size_t done = 0;
  // Waits only when a stop test is set, polling 100 ms at a time so `stop_` is asked about ten
  // times a second. Data, a hang-up or a poll error goes on to read, while EINTR keeps waiting.
  while (done < size && stop_) {
    pollfd ready{fd_, POLLIN, 0};
    const int n = ::poll(&ready, 1, 100);
    if (n > 0 || (n < 0 && errno != EINTR)) break;  // data, an end, or no poll: read
    if (stop_()) throw ReadingStopped(path_);
  }
  while (done < size) {
    const ssize_t n = ::read(fd_, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      throw CsvError(path_, 0, std::string("cannot be read: ") + std::strerror(err),
                     ErrorFromErrno(err, path_).number());
    }
    // End of the file: returns fewer bytes than asked, possibly 0.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  InputFile file(path);
  std::string bytes;
  try {
    if (file.size() > 0) bytes.reserve(file.size());
    // Reads 64 KiB at a time; the loop ends when Read returns 0.
    char buffer[1 << 16];
    while (const std::size_t n = file.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  } catch (const std::bad_alloc&) {
    // Either the reserve or a later append may fail to allocate; both are reported as this
    // CsvError.
    throw CsvError(path, 0, "is too large to be read into memory", kOutOfMemory);
  }
  return bytes;
}

std::string QuotedField(std::string_view field) {
  constexpr std::size_t kShownCharacters = 80;
  constexpr std::size_t kShownBytes = 200;
  std::string shown;
  std::size_t end = 0;
  for (std::size_t characters = 0; end < field.size() && characters < kShownCharacters;
       ++characters) {
    // A character is one byte plus the continuation bytes (10xxxxxx) after it.
    std::size_t next = end + 1;  // past the lead byte, then its continuation bytes
    while (next < field.size() && (static_cast<unsigned char>(field[next]) & 0xC0) == 0x80) {
      ++next;
    }
    const std::string character = EscapedText(field.substr(end, next - end));
    // Stops before an escape that would pass 200 bytes. For example, NUL bytes escape to 4 bytes
    // each, so a field of 80 NULs shows 50 of them.
    if (shown.size() + character.size() > kShownBytes) break;
    shown += character;
    end = next;
  }
  // The "..." is added only when bytes of the field are left unshown.
  return "\"" + shown + (end < field.size() ? "...\"" : "\"");
}

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::string_view rest = text.substr(i);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else if (rest.starts_with("\xC2\x85")) {
      out += "\\u0085";
      ++i;
    } else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
      // Both separators start E2 80 and differ in the third byte: A8 for U+2028, A9 for U+2029.
      out += rest[2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace dovar7::tools
