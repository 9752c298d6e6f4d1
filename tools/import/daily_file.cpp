#include "import/daily_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <utility>

namespace dovar7::tools {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bytes at the start of a file that RefuseWideText looks at.
constexpr std::size_t kWideTextProbe = 64;

// A column of the data service's files, by its name in the first generation
// of its column names and in the current one.
struct ColumnNames {
  std::string_view first_generation;
  std::string_view current;
};

// The columns of the data service's daily bars that the store takes. The
// raw prices and volume are taken, not the adjusted ones: the store adjusts
// for the splits it holds.
enum DailyColumn { kDate, kCode, kOpen, kHigh, kLow, kClose, kVolume, kFactor, kDailyColumns };
constexpr ColumnNames kDailyColumnNames[kDailyColumns] = {
    {"Date", "Date"}, {"Code", "Code"}, {"Open", "O"},    {"High", "H"},
    {"Low", "L"},     {"Close", "C"},   {"Volume", "Vo"}, {"AdjustmentFactor", "AdjFactor"},
};

// The columns of the data service's instrument list that the importer
// takes: the listing's, then the details only the archive keeps.
enum ListingColumn {
  kListingCode,
  kListingName,
  kListingMarket,
  kListingMargin,
  kListingSector17,
  kListingSector33,
  kListingScale,
  kListingColumns
};
constexpr ColumnNames kListingColumnNames[kListingColumns] = {
    {"Code", "Code"},
    {"CompanyName", "CoName"},
    {"MarketCode", "Mkt"},
    {"MarginCode", "Mrgn"},
    {"Sector17Code", "S17"},
    {"Sector33Code", "S33"},
    {"ScaleCategory", "ScaleCat"},
};

// The market codes of the data service and the store's market codes for
// them. Any other code (0109 その他 ...) has no market in the store.
struct MarketRow {
  int service;  // written "0111", "111" or 111
  std::string_view store;
};
constexpr MarketRow kMarkets[] = {
    {111, "T1"},  // 0111 プライム
    {112, "T2"},  // 0112 スタンダード
    {113, "T3"},  // 0113 グロース
    {101, "T1"},  // 0101 東証一部, the markets before April 2022 from here on
    {102, "T2"},  // 0102 東証二部
    {104, "T3"},  // 0104 マザーズ
    {105, "T4"},  // 0105 TOKYO PRO MARKET
    {106, "J1"},  // 0106 JASDAQ スタンダード
    {107, "J2"},  // 0107 JASDAQ グロース
};

// The index of the column named `name`, or -1.
int ColumnOf(std::span<const ColumnNames> columns, std::string_view name) {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (name == columns[i].first_generation || name == columns[i].current) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// "Open (or O)"; "Date" for a column of one name.
std::string ColumnLabel(const ColumnNames& column) {
  if (column.first_generation == column.current) return std::string(column.current);
  return std::string(column.first_generation) + " (or " + std::string(column.current) + ")";
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns true iff `text` stands for no value in the data service's files:
// an empty field (JSON null arrives as one), "null" or "-".
bool IsNull(std::string_view text) { return text.empty() || text == "null" || text == "-"; }

// The store's code for the data service's code `text`, or 0 when the store
// cannot hold it. The service writes a code in five characters, the fifth 0
// for common shares ("72030"); four-digit codes are taken as they are.
int StoreCode(std::string_view text) {
  if (text.size() == 5 && text[4] == '0') text.remove_suffix(1);
  if (text.size() != 4) return 0;
  int code = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
  return IsStorableCode(code) ? code : 0;
}

// Returns true iff `code` is written as the data service writes codes: ASCII
// letters and digits only.
bool IsCodeText(std::string_view code) {
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// Leaves out line `line` of `file`, whose code `code_text` the store cannot
// hold. A code that is no code of the data service at all (a control
// character, a blank, a byte that is not ASCII) is also warned of at its
// line, for the first few such lines of a file: the summary of the codes
// left out names it cut and escaped, which alone would not show where it
// stands.
void LeaveOut(std::string_view code_text, const std::filesystem::path& file, std::size_t line,
              const Unstorable& unstorable, LeftOutCodes& left_out) {
  if (IsCodeText(code_text)) {
    left_out.Add(code_text);
    return;
  }
  constexpr std::size_t kWarnedLines = 10;
  if (unstorable.warnings != nullptr && left_out.malformed < kWarnedLines) {
    unstorable.warnings->push_back(
        CsvError(file, line,
                 "code " + QuotedField(code_text) +
                     " is no code of the data service (letters and digits); the line was left out")
            .what());
  }
  ++left_out.malformed;
  constexpr std::size_t kNamedBytes = 16;
  left_out.Add(EscapedText(code_text.substr(0, kNamedBytes)));
}

// The values of one record of the data service, by column: `present` tells
// whether the record has the column at all (JSON may leave a member out).
template <std::size_t N>
struct RecordValues {
  std::string_view text[N];
  bool present[N] = {};
};

// Checks that a JSON record has the members `required` of `names`.
template <std::size_t N>
void RequireMembers(const RecordValues<N>& values, std::span<const int> required,
                    std::span<const ColumnNames> names, const std::filesystem::path& file,
                    std::size_t record) {
  for (const int column : required) {
    if (!values.present[column]) {
      throw CsvError(
          file, record,
          "the record has no member " + ColumnLabel(names[static_cast<std::size_t>(column)]));
    }
  }
}

// Makes the bar of one record of the data service's daily bars. Returns false
// when the store cannot hold its code (it is then added to `left_out`).
bool ServiceBar(const RecordValues<kDailyColumns>& v, const std::filesystem::path& file,
                std::size_t line, const Unstorable& unstorable, LeftOutCodes& left_out,
                DailyRow& row) {
  const std::string_view code_text = v.text[kCode];
  if (IsNull(code_text)) throw CsvError(file, line, "the code is missing");
  const int code = StoreCode(code_text);
  if (code == 0) {
    LeaveOut(code_text, file, line, unstorable, left_out);
    return false;
  }
  row = DailyRow{};
  row.line = line;
  row.code = static_cast<std::int16_t>(code);
  row.date = DateField(v.text[kDate], file, line);
  const std::string_view prices[4] = {v.text[kOpen], v.text[kHigh], v.text[kLow], v.text[kClose]};
  if (std::any_of(std::begin(prices), std::end(prices), IsNull)) {
    // The service gives no half bars, and the store cannot use one: a day
    // without trade. The prices that are there must still be numbers.
    static constexpr const char* kPriceNames[] = {"open", "high", "low", "close"};
    for (int i = 0; i < 4; ++i) {
      if (!IsNull(prices[i])) NumberField(prices[i], kPriceNames[i], file, line);
    }
  } else {
    SetPrices(prices, file, line, unstorable, row.bar);
  }
  if (!IsNull(v.text[kVolume])) row.bar.volume = NumberField(v.text[kVolume], "volume", file, line);
  if (const std::string_view factor_text = v.text[kFactor]; !IsNull(factor_text)) {
    double factor = 0;
    const auto [ptr, ec] =
        std::from_chars(factor_text.data(), factor_text.data() + factor_text.size(), factor);
    if (ec != std::errc() || ptr != factor_text.data() + factor_text.size()) {
      throw CsvError(file, line,
                     "adjustment factor " + QuotedField(factor_text) + " is not a number");
    }
    row.bar.split_rate = static_cast<std::int16_t>(SplitRateOfFactor(factor));
  }
  return true;
}

// Adds the instrument of one record of the data service's instrument list to
// `listings`, and its details, when the record has any, to `details` (when
// given); or its code to `left_out` when the store cannot hold it.
void AddServiceListing(const RecordValues<kListingColumns>& v, const std::filesystem::path& file,
                       std::size_t line, const Unstorable& unstorable, LeftOutCodes& left_out,
                       ListingList& listings, std::vector<InstrumentDetail>* details) {
  const std::string_view code_text = v.text[kListingCode];
  if (IsNull(code_text)) throw CsvError(file, line, "the code is missing");
  const int code = StoreCode(code_text);
  if (code == 0) {
    LeaveOut(code_text, file, line, unstorable, left_out);
    return;
  }
  listings.Add(
      Listing{code, std::string(v.text[kListingName]), StoreMarketCode(v.text[kListingMarket])},
      code_text, file, line, unstorable);
  const std::string_view said[] = {v.text[kListingMargin], v.text[kListingSector17],
                                   v.text[kListingSector33], v.text[kListingScale]};
  if (details == nullptr || std::all_of(std::begin(said), std::end(said), IsNull)) return;
  // As the service writes them, "-" included; a JSON null is empty.
  details->push_back({code, std::string(said[0]), std::string(said[1]), std::string(said[2]),
                      std::string(said[3])});
}

// The bytes of a file, read a chunk at a time into one buffer: data() is
// what is read and not yet consumed.
class ChunkReader {
 public:
  ChunkReader(const std::filesystem::path& path, std::size_t chunk_bytes, Progress* progress,
              std::function<bool()> stop)
      : file_(std::in_place, path),
        path_(path),
        // A file smaller than a chunk needs no more (and one byte to see its end).
        buffer_(std::max<std::size_t>(
            file_->size() > 0 ? std::min(chunk_bytes, file_->size() + 1) : chunk_bytes, 1)),
        progress_(progress),
        label_("reading " + path.string()) {
    if (stop) file_->StopWhen(std::move(stop));
    Fill();
  }
  // Reads `text` (held by the caller meanwhile), named `name` in messages.
  ChunkReader(std::string_view text, std::filesystem::path name)
      : path_(std::move(name)), text_(text), progress_(nullptr) {
    Fill();
  }

  std::string_view data() const {
    if (!file_) return text_.substr(begin_);
    return {buffer_.data() + begin_, end_ - begin_};
  }
  // Returns true iff the file has no bytes after data().
  bool at_end() const { return at_end_; }
  void Consume(std::size_t n) { begin_ += n; }

  // Reads the next chunk after data(), first moving data() to the front of
  // the buffer, and doubling the buffer when data() fills it (a line longer
  // than a chunk). Returns false at the end of the file.
  bool ReadMore() {
    if (at_end_) return false;
    const std::size_t kept = end_ - begin_;
    std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    Fill();
    return true;
  }

  // Reads on until data() holds `n` bytes or the file ends.
  void Peek(std::size_t n) {
    while (data().size() < n && ReadMore()) {
    }
  }

  std::size_t bytes_read() const { return bytes_read_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  void Fill() {
    if (!file_) {
      // Text in memory is one chunk, read at once where it stands.
      end_ = bytes_read_ = text_.size();
      at_end_ = true;
      return;
    }
    const std::size_t wanted = buffer_.size() - end_;
    const std::size_t n = file_->Read(buffer_.data() + end_, wanted);
    end_ += n;
    bytes_read_ += n;
    at_end_ = n < wanted;
    if (progress_ != nullptr) progress_->Update(label_, bytes_read_, file_->size());
  }

  std::optional<InputFile> file_;  // none for text in memory
  std::filesystem::path path_;
  std::string_view text_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::size_t bytes_read_ = 0;
  bool at_end_ = false;
  Progress* progress_;
  std::string label_;
};

// Skips a byte-order mark at the start of `reader`, then tells whether the
// first character that is not blank opens JSON.
bool StartsJson(ChunkReader& reader) {
  while (reader.data().size() < kByteOrderMark.size() && reader.ReadMore()) {
  }
  if (reader.data().starts_with(kByteOrderMark)) reader.Consume(kByteOrderMark.size());
  for (std::size_t i = 0;; ++i) {
    while (i == reader.data().size()) {
      if (!reader.ReadMore()) return false;
    }
    const char c = reader.data()[i];
    if (!IsBlank(c)) return c == '[' || c == '{';
  }
}

// Follows the bytes that the JSON parser reads, to place what it reports in
// the file and to bound its tokens: the parser keeps a string or a number
// whole until it ends, so a token longer than kLongestToken is stopped here
// as it passes the bound. Lines are counted by LF, as the parser counts them
// in its own messages; a column is the byte of its line, from 1.
class JsonScan {
 public:
  explicit JsonScan(const std::filesystem::path& file) : file_(file) {}

  // The byte `c` was read. Throws CsvError at the start of the token at hand
  // when it grows beyond kLongestToken.
  void Pass(char c) {
    const ByteKind kind = kByteKinds[static_cast<unsigned char>(c)];
    switch (state_) {
      case kString:
        if (kind == kQuote) {
          state_ = kBetween;
        } else if (kind == kBackslash) {
          state_ = kEscape;
        }
        Grow(c);
        break;
      case kEscape:
        state_ = kString;
        Grow(c);
        break;
      case kWord:
        if (kind == kWordByte) {
          Grow(c);
          break;
        }
        state_ = kBetween;
        [[fallthrough]];
      case kBetween:
        if (kind == kQuote) {
          Start(kString);
        } else if (kind == kWordByte) {
          Start(kWord);
          word_line_ = line_;
          word_column_ = column_;
          Grow(c);
        } else if (kind == kStructural) {
          Start(kBetween);  // "{", "[", ":" ...: placed too
        }
        break;
    }
    if (kind == kNewline) {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }

  // Where the token read last starts: the "{" of an object as the parser
  // reports it, the opening quote of a member's name as the parser reports
  // that name.
  std::size_t token_line() const { return token_line_; }
  std::size_t token_column() const { return token_column_; }
  // Where the number or word read last starts (the parser reads one byte
  // past a number before it reports it).
  std::size_t word_line() const { return word_line_; }
  std::size_t word_column() const { return word_column_; }

 private:
  enum State { kBetween, kString, kEscape, kWord };

  // What a byte is to the scan: kWordByte, a byte of a number or of true,
  // false, null (or of a malformed word), is any byte not named here.
  enum ByteKind : unsigned char { kWordByte, kBlank, kNewline, kQuote, kBackslash, kStructural };
  static constexpr std::array<ByteKind, 256> kByteKinds = [] {
    std::array<ByteKind, 256> kinds{};
    for (const char c : std::string_view(" \t\r")) kinds[static_cast<unsigned char>(c)] = kBlank;
    for (const char c : std::string_view("{}[]:,")) {
      kinds[static_cast<unsigned char>(c)] = kStructural;
    }
    kinds['\n'] = kNewline;
    kinds['"'] = kQuote;
    kinds['\\'] = kBackslash;
    return kinds;
  }();
  void Start(State state) {
    state_ = state;
    token_line_ = line_;
    token_column_ = column_;
    token_bytes_ = 0;
  }
  void Grow(char c) {
    if (token_bytes_ < kShownBytes) shown_[token_bytes_] = c;
    if (++token_bytes_ > kLongestToken) [[unlikely]]
      TooLong();
  }
  [[noreturn]] void TooLong() const {
    throw CsvError(file_, token_line_, token_column_,
                   TooLongReason(state_ == kWord ? "a JSON number or word" : "a JSON string",
                                 std::string_view(shown_, kShownBytes)));
  }

  static constexpr std::size_t kShownBytes = 256;  // more than QuotedField shows

  const std::filesystem::path& file_;
  State state_ = kBetween;
  std::size_t line_ = 1, column_ = 1;  // of the next byte
  std::size_t token_line_ = 1, token_column_ = 1;
  std::size_t word_line_ = 1, word_column_ = 1;
  std::size_t token_bytes_ = 0;   // of a string, its bytes after the opening quote
  char shown_[kShownBytes] = {};  // the first bytes of the token at hand
};

// The bytes of a ChunkReader as the input iterator that the JSON parser
// reads; it consumes the chunks as it goes, and hands each byte read to a
// JsonScan. The iterator made without a reader is the end.
class ChunkIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  ChunkIterator() = default;
  ChunkIterator(ChunkReader* reader, JsonScan* scan) : reader_(reader), scan_(scan) {
    const std::string_view data = reader_->data();
    position_ = data.data();
    limit_ = data.data() + data.size();
    if (position_ == limit_) NextChunk();
  }

  const char& operator*() const { return *position_; }
  ChunkIterator& operator++() {
    scan_->Pass(*position_);
    if (++position_ == limit_) NextChunk();
    return *this;
  }
  ChunkIterator operator++(int) {
    ChunkIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const ChunkIterator& a, const ChunkIterator& b) {
    return a.position_ == b.position_;
  }

 private:
  void NextChunk() {
    reader_->Consume(reader_->data().size());
    while (reader_->data().empty() && reader_->ReadMore()) {
    }
    const std::string_view data = reader_->data();
    position_ = data.empty() ? nullptr : data.data();
    limit_ = data.empty() ? nullptr : data.data() + data.size();
  }

  ChunkReader* reader_ = nullptr;
  JsonScan* scan_ = nullptr;
  const char* position_ = nullptr;  // null at the end
  const char* limit_ = nullptr;
};

// Finds the records in the data service's JSON answer as the parser reads it
// (the parser's SAX interface): the objects of a top-level array, or of an
// array member of a top-level object ({"daily_quotes": [...],
// "pagination_key": "..."}, {"info": [...]}, {"data": [...]}). A record's
// members named in the columns are kept as text: a string as it is, a number
// as written, null as empty. An object without the column `code_column` is
// no record. Other members, values nested in a record and members of the
// top-level object beside the records are ignored; a column given twice in a
// record is an error. Calls `on_record(values, line)` at the end of each
// record, `line` the line of its "{"; a CsvError thrown there at that line is
// thrown again with the column of the "{" (`scan` follows the parser).
template <std::size_t N>
class JsonRecords {
 public:
  JsonRecords(std::span<const ColumnNames, N> columns, int code_column,
              const std::filesystem::path& file, const JsonScan& scan,
              std::function<void(const RecordValues<N>&, std::size_t)> on_record)
      : columns_(columns),
        code_column_(static_cast<std::size_t>(code_column)),
        file_(file),
        scan_(scan),
        on_record_(std::move(on_record)) {}

  // The top-level "message" member: what the service says instead of data.
  const std::string& message() const { return message_; }

  bool null() { return Value({}); }
  bool boolean(bool value) { return Value(value ? "true" : "false"); }
  bool number_integer(nlohmann::json::number_integer_t value) { return Number(value); }
  bool number_unsigned(nlohmann::json::number_unsigned_t value) { return Number(value); }
  bool number_float(nlohmann::json::number_float_t, const std::string& text) { return Value(text); }
  bool string(std::string& value) { return Value(value); }
  bool binary(nlohmann::json::binary_t&) { return Value({}); }

  bool start_object(std::size_t) {
    Nest();
    if (depth_ == 1) {
      top_is_object_ = true;
    } else if (records_depth_ > 0 && depth_ == records_depth_ + 1) {
      record_depth_ = depth_;
      record_line_ = scan_.token_line();
      record_column_ = scan_.token_column();
      for (std::string& value : values_) value.clear();
      for (bool& present : present_) present = false;
      for (std::string_view& named : named_) named = {};
    }
    return true;
  }
  bool key(std::string& name) {
    if (depth_ == record_depth_) {
      column_ = ColumnOf(columns_, name);
      if (column_ >= 0) CheckColumnOnce(name);
    } else if (depth_ == 1) {
      top_key_ = name;
    }
    return true;
  }
  bool end_object() {
    if (depth_ == record_depth_ && present_[code_column_]) {
      RecordValues<N> record;
      for (std::size_t i = 0; i < N; ++i) {
        record.text[i] = values_[i];
        record.present[i] = present_[i];
      }
      try {
        on_record_(record, record_line_);
      } catch (const CsvError& e) {
        if (e.line() != record_line_ || e.column() != 0) throw;
        throw CsvError(file_, record_line_, record_column_, e.reason(), e.number());
      }
    }
    if (depth_ == record_depth_) record_depth_ = 0;
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    Nest();
    if (depth_ == 1 || (depth_ == 2 && top_is_object_)) records_depth_ = depth_;
    return true;
  }
  bool end_array() {
    if (depth_ == records_depth_) records_depth_ = 0;
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 1, column 9:
    // syntax error while parsing value - invalid literal; last read: 'x'",
    // or "[json.exception.out_of_range.406] number overflow parsing '1e400'":
    // the place is told apart, and the token, which may be long, quoted as
    // every field is.
    std::string what = e.what();
    if (const std::size_t end = what.find("] "); end != std::string::npos) what.erase(0, end + 2);
    // A number too large for a double has no place in the message: it is
    // the word read last.
    std::size_t line = scan_.word_line(), column = scan_.word_column();
    unsigned long parsed_line = 0, parsed_column = 0;
    if (std::sscanf(what.c_str(), "parse error at line %lu, column %lu", &parsed_line,
                    &parsed_column) == 2) {
      line = parsed_line;
      column = parsed_column;
      what.erase(0, what.find(": ") + 2);
    }
    for (const std::string_view tail : {"; last read: '", " parsing '"}) {
      if (const std::size_t at = what.find(tail); at != std::string::npos) {
        const std::string quoted = QuotedField(token);  // in the parser's single quotes
        what.replace(at, std::string::npos, tail);
        what.append(quoted, 1, quoted.size() - 2).append("'");
        break;
      }
    }
    throw CsvError(file_, line, column, "not well-formed JSON: " + what);
  }

 private:
  // Throws CsvError at the member's name `name` of the column column_ when
  // the record at hand already has a member of that column: which of the two
  // would count is not the file's to leave open. Members of other names are
  // ignored, twice or not.
  void CheckColumnOnce(const std::string& name) {
    const auto column = static_cast<std::size_t>(column_);
    if (!named_[column].empty()) {
      throw CsvError(file_, scan_.token_line(), scan_.token_column(),
                     named_[column] == name
                         ? "the record names the member " + QuotedField(name) + " twice"
                         : "the record names both " + QuotedField(named_[column]) + " and " +
                               QuotedField(name) + ", one column");
    }
    named_[column] = name == columns_[column].current ? columns_[column].current
                                                      : columns_[column].first_generation;
  }

  // A value inside the member at hand opens: it is no value of a column.
  void Nest() {
    if (depth_ == record_depth_) column_ = -1;
    ++depth_;
  }
  template <typename Integer>
  bool Number(Integer value) {
    char text[24];
    const auto [end, ec] = std::to_chars(std::begin(text), std::end(text), value);
    return Value(std::string_view(text, static_cast<std::size_t>(end - text)));
  }
  bool Value(std::string_view text) {
    if (depth_ == record_depth_ && column_ >= 0) {
      values_[static_cast<std::size_t>(column_)].assign(text);
      present_[static_cast<std::size_t>(column_)] = true;
      column_ = -1;
    } else if (depth_ == 1 && top_is_object_ && top_key_ == "message") {
      message_.assign(text);
    }
    return true;
  }

  std::span<const ColumnNames, N> columns_;
  std::size_t code_column_;
  const std::filesystem::path& file_;
  const JsonScan& scan_;
  std::function<void(const RecordValues<N>&, std::size_t)> on_record_;
  int depth_ = 0;  // 1 inside the top-level value
  bool top_is_object_ = false;
  std::string top_key_;    // the member of the top-level object at hand
  int records_depth_ = 0;  // the depth inside the array of records, 0 outside
  int record_depth_ = 0;   // the depth inside a record, 0 outside
  int column_ = -1;        // the column of the member at hand in a record
  std::string values_[N];
  bool present_[N] = {};
  std::size_t record_line_ = 0, record_column_ = 0;  // of the "{" of the record at hand
  std::string_view named_[N];  // the name of each column's member in the record at hand
  std::string message_;
};

// "holds no daily bars", with what else the file held.
std::string NothingFound(const char* what, const LeftOutCodes& left_out,
                         const std::string& service_message) {
  std::string reason = std::string("holds no ") + what;
  if (!service_message.empty()) {
    reason += " (the data service says " + QuotedField(service_message) + ")";
  }
  if (left_out.lines > 0) reason += "; " + left_out.Warning();
  return reason;
}

void ReadDailyJson(ChunkReader& reader, const std::function<void(const DailyRow&)>& sink,
                   const Unstorable& unstorable, DailyFileSummary& summary,
                   bool empty_is_fault = true) {
  const std::filesystem::path& file = reader.path();
  static constexpr int kRequired[] = {kDate, kOpen, kHigh, kLow, kClose};
  DailyRow row;
  JsonScan scan(file);
  JsonRecords<kDailyColumns> records(
      std::span<const ColumnNames, kDailyColumns>(kDailyColumnNames), kCode, file, scan,
      [&](const RecordValues<kDailyColumns>& values, std::size_t line) {
        RequireMembers(values, kRequired, kDailyColumnNames, file, line);
        if (ServiceBar(values, file, line, unstorable, summary.left_out, row)) {
          sink(row);
          ++summary.bars;
        }
      });
  nlohmann::json::sax_parse(ChunkIterator(&reader, &scan), ChunkIterator(), &records);
  const bool an_empty_answer =
      summary.bars == 0 && summary.left_out.lines == 0 && records.message().empty();
  if (summary.bars == 0 && (empty_is_fault || !an_empty_answer)) {
    throw CsvError(file, 0, NothingFound("daily bars", summary.left_out, records.message()));
  }
}

// The columns of the data service's daily bars in a CSV header, by column;
// -1 for a column the header lacks.
struct DailyHeader {
  int index[kDailyColumns];
  std::size_t fields = 0;
};

// Returns true and sets `header` iff `fields` name the data service's
// columns Date, Code and AdjustmentFactor (or AdjFactor). Throws CsvError at
// `line` when such a header lacks a price column.
bool ServiceDailyHeader(const CsvFields& fields, const std::filesystem::path& file,
                        std::size_t line, DailyHeader& header) {
  std::fill(std::begin(header.index), std::end(header.index), -1);
  header.fields = fields.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const int column = ColumnOf(kDailyColumnNames, fields[i]);
    if (column >= 0 && header.index[column] < 0) header.index[column] = static_cast<int>(i);
  }
  if (header.index[kDate] < 0 || header.index[kCode] < 0 || header.index[kFactor] < 0) {
    return false;
  }
  for (const int column : {kOpen, kHigh, kLow, kClose}) {
    if (header.index[column] < 0) {
      throw CsvError(file, line,
                     "the header of the data service's daily bars has no column " +
                         ColumnLabel(kDailyColumnNames[column]));
    }
  }
  return true;
}

void ReadDailyCsv(ChunkReader& reader, const std::function<void(const DailyRow&)>& sink,
                  const Unstorable& unstorable, DailyFileSummary& summary) {
  const std::filesystem::path& file = reader.path();
  enum class Layout { kUnknown, kOwn, kService } layout = Layout::kUnknown;
  DailyHeader header;
  CsvFields fields;
  RecordValues<kDailyColumns> values;
  DailyRow row;
  std::size_t number = 0;
  const auto parse = [&](std::string_view line) {
    fields.Split(line, file, number);
    if (layout == Layout::kUnknown) {
      if (!fields.IsHeader()) {
        layout = Layout::kOwn;
      } else {
        layout = ServiceDailyHeader(fields, file, number, header) ? Layout::kService : Layout::kOwn;
        return;
      }
    }
    if (layout == Layout::kOwn) {
      sink(ParseDailyFields(fields, file, number, unstorable));
      ++summary.bars;
      return;
    }
    if (fields.size() != header.fields) {
      throw CsvError(file, number,
                     "expected " + std::to_string(header.fields) +
                         " fields, as many as the header names, found " +
                         std::to_string(fields.size()));
    }
    for (int column = 0; column < kDailyColumns; ++column) {
      const int index = header.index[column];
      values.text[column] =
          index < 0 ? std::string_view() : fields[static_cast<std::size_t>(index)];
    }
    if (ServiceBar(values, file, number, unstorable, summary.left_out, row)) {
      sink(row);
      ++summary.bars;
    }
  };
  for (;;) {
    LineSplitter lines(reader.data(), reader.at_end());
    for (std::string_view line; lines.Next(line);) {
      ++number;
      if (!IsBlankLine(line)) parse(line);
    }
    reader.Consume(lines.consumed());
    // What is left is the start of a line whose end has not come yet.
    if (reader.data().size() > kLongestToken) {
      throw CsvError(file, number + 1, TooLongReason("the line", reader.data()));
    }
    if (!reader.ReadMore()) break;
  }
  if (summary.bars == 0) throw CsvError(file, 0, NothingFound("daily bars", summary.left_out, {}));
}

std::vector<Listing> ReadListingJson(ChunkReader& reader, LeftOutCodes& left_out,
                                     const Unstorable& unstorable,
                                     std::vector<InstrumentDetail>* details,
                                     bool empty_is_fault = true) {
  const std::filesystem::path& file = reader.path();
  static constexpr int kRequired[] = {kListingName};
  ListingList listings;
  std::size_t count = 0;
  JsonScan scan(file);
  JsonRecords<kListingColumns> records(
      std::span<const ColumnNames, kListingColumns>(kListingColumnNames), kListingCode, file, scan,
      [&](const RecordValues<kListingColumns>& values, std::size_t line) {
        RequireMembers(values, kRequired, kListingColumnNames, file, line);
        AddServiceListing(values, file, line, unstorable, left_out, listings, details);
        ++count;
      });
  nlohmann::json::sax_parse(ChunkIterator(&reader, &scan), ChunkIterator(), &records);
  if (count == 0 && empty_is_fault) {
    throw CsvError(file, 0, NothingFound("instruments", left_out, records.message()));
  }
  return std::move(listings).Take();
}

// The data service's instrument list as CSV, or nullopt when the header of
// `text` does not name its columns Code and CompanyName (or CoName).
std::optional<std::vector<Listing>> ReadServiceListingCsv(std::string_view text,
                                                          const std::filesystem::path& file,
                                                          LeftOutCodes& left_out,
                                                          const Unstorable& unstorable,
                                                          std::vector<InstrumentDetail>* details) {
  int index[kListingColumns];
  std::size_t header_fields = 0;
  bool service = false;
  std::size_t count = 0;
  ListingList listings;
  CsvFields fields;
  RecordValues<kListingColumns> values;
  bool first = true;
  LineSplitter lines(text, /*at_end=*/true);
  std::size_t number = 0;
  for (std::string_view line; lines.Next(line);) {
    ++number;
    if (IsBlankLine(line)) continue;
    fields.Split(line, file, number);
    if (std::exchange(first, false)) {
      if (!fields.IsHeader()) return std::nullopt;
      std::fill(std::begin(index), std::end(index), -1);
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const int column = ColumnOf(kListingColumnNames, fields[i]);
        if (column >= 0 && index[column] < 0) index[column] = static_cast<int>(i);
      }
      if (index[kListingCode] < 0 || index[kListingName] < 0) return std::nullopt;
      service = true;
      header_fields = fields.size();
      continue;
    }
    if (fields.size() != header_fields) {
      throw CsvError(file, number,
                     "expected " + std::to_string(header_fields) +
                         " fields, as many as the header names, found " +
                         std::to_string(fields.size()));
    }
    for (int column = 0; column < kListingColumns; ++column) {
      values.text[column] =
          index[column] < 0 ? std::string_view() : fields[static_cast<std::size_t>(index[column])];
    }
    AddServiceListing(values, file, number, unstorable, left_out, listings, details);
    ++count;
  }
  if (!service) return std::nullopt;
  if (count == 0) throw CsvError(file, 0, NothingFound("instruments", left_out, {}));
  return std::move(listings).Take();
}

}  // namespace

void LeftOutCodes::Add(std::string_view code) {
  ++lines;
  // `codes` may have been changed by hand since the last Add.
  if (seen_.size() != codes.size()) seen_ = {codes.begin(), codes.end()};
  std::string text(code);
  if (seen_.contains(text)) return;
  codes.push_back(text);
  seen_.insert(std::move(text));
}

void LeftOutCodes::Merge(const LeftOutCodes& more) {
  const std::size_t lines_before = lines;
  for (const std::string& code : more.codes) Add(code);
  lines = lines_before + more.lines;
  malformed += more.malformed;
}

namespace {

// "130A0, 135A0, ... and 5 more": the first 20 of `codes`.
std::string NamedCodes(std::span<const std::string> codes) {
  constexpr std::size_t kNamed = 20;
  std::string text;
  for (std::size_t i = 0; i < codes.size() && i < kNamed; ++i) {
    text += (i > 0 ? ", " : "") + codes[i];
  }
  if (codes.size() > kNamed) text += " and " + std::to_string(codes.size() - kNamed) + " more";
  return text;
}

}  // namespace

std::string LeftOutCodes::Counted() const {
  if (lines == 0) return {};
  return std::to_string(lines) + (lines == 1 ? " line of " : " lines of ") +
         std::to_string(codes.size()) + (codes.size() == 1 ? " code" : " codes") +
         " the store cannot hold " + (lines == 1 ? "was" : "were") + " left out";
}

std::string LeftOutCodes::Warning() const {
  if (lines == 0) return {};
  return Counted() + ": " + NamedCodes(codes);
}

std::vector<std::string> LeftOutCodes::NewCodes(std::span<const std::string> known) const {
  const std::unordered_set<std::string> known_set(known.begin(), known.end());
  std::vector<std::string> fresh;
  for (const std::string& code : codes) {
    if (!known_set.contains(code)) fresh.push_back(code);
  }
  return fresh;
}

std::string LeftOutCodes::WarningOfNew(std::span<const std::string> fresh) const {
  if (lines == 0) return {};
  if (fresh.empty()) return Counted() + " (none new)";
  return Counted() + " (" + std::to_string(fresh.size()) + " new: " + NamedCodes(fresh) + ")";
}

DailyFileSummary ReadDailyFileInChunks(const std::filesystem::path& file,
                                       const std::function<void(const DailyRow&)>& sink,
                                       std::size_t chunk_bytes, Progress* progress,
                                       Unstorable unstorable, std::function<bool()> stop,
                                       EmptyAnswer empty) {
  ChunkReader reader(file, chunk_bytes, progress, std::move(stop));
  reader.Peek(kWideTextProbe);
  RefuseWideText(reader.data(), file);
  DailyFileSummary summary;
  if (StartsJson(reader)) {
    ReadDailyJson(reader, sink, unstorable, summary, empty == EmptyAnswer::kFault);
  } else {
    ReadDailyCsv(reader, sink, unstorable, summary);
  }
  summary.bytes = reader.bytes_read();
  return summary;
}

DailyFileSummary ReadDailyPage(std::string_view page, const std::filesystem::path& name,
                               const std::function<void(const DailyRow&)>& sink,
                               Unstorable unstorable) {
  ChunkReader reader(page, name);
  DailyFileSummary summary;
  ReadDailyJson(reader, sink, unstorable, summary, /*empty_is_fault=*/false);
  summary.bytes = page.size();
  return summary;
}

std::vector<Listing> ReadListingPage(std::string_view page, const std::filesystem::path& name,
                                     LeftOutCodes& left_out, Unstorable unstorable,
                                     std::vector<InstrumentDetail>* details) {
  ChunkReader reader(page, name);
  return ReadListingJson(reader, left_out, unstorable, details, /*empty_is_fault=*/false);
}

DailyFileSummary ReadDailyFile(const std::filesystem::path& file,
                               const std::function<void(const DailyRow&)>& sink, Progress* progress,
                               Unstorable unstorable, std::function<bool()> stop,
                               EmptyAnswer empty) {
  return ReadDailyFileInChunks(file, sink, kDailyChunkBytes, progress, unstorable, std::move(stop),
                               empty);
}

std::vector<Listing> ReadListingFile(const std::filesystem::path& file, TextEncoding encoding,
                                     LeftOutCodes& left_out, Unstorable unstorable,
                                     std::vector<InstrumentDetail>* details) {
  ChunkReader reader(file, kDailyChunkBytes, nullptr, {});
  reader.Peek(kWideTextProbe);
  RefuseWideText(reader.data(), file);
  if (StartsJson(reader)) return ReadListingJson(reader, left_out, unstorable, details);
  // CSV is decoded whole: a listing is a few hundred kilobytes.
  std::string bytes;
  try {
    do {
      bytes.append(reader.data());
      reader.Consume(reader.data().size());
    } while (reader.ReadMore());
  } catch (const std::bad_alloc&) {
    throw CsvError(file, 0, "is too large to be read into memory", kOutOfMemory);
  }
  const std::string text = DecodeCsvText(std::move(bytes), encoding, file);
  if (std::optional<std::vector<Listing>> listings =
          ReadServiceListingCsv(text, file, left_out, unstorable, details)) {
    return std::move(*listings);
  }
  return ParseListings(text, file, unstorable);
}

std::string StoreMarketCode(std::string_view service_market) {
  while (!service_market.empty() && IsBlank(service_market.front()))
    service_market.remove_prefix(1);
  while (!service_market.empty() && IsBlank(service_market.back())) service_market.remove_suffix(1);
  int code = 0;
  const char* end = service_market.data() + service_market.size();
  const auto [ptr, ec] = std::from_chars(service_market.data(), end, code);
  if (service_market.empty() || ec != std::errc() || ptr != end) return {};
  for (const MarketRow& row : kMarkets) {
    if (row.service == code) return std::string(row.store);
  }
  return {};
}

int SplitRateOfFactor(double factor) {
  if (!(factor > 0) || !std::isfinite(factor)) return 0;
  const double rate = std::round((1 / factor - 1) * 100);
  if (!(rate >= -99 && rate <= 32767)) return 0;
  return static_cast<int>(rate);
}

}  // namespace dovar7::tools
