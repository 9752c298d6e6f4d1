/*
 * Tests reading daily bars and instrument listings from the store's own CSV layout and from the
 * data service's CSV and JSON forms. ReadPath feeds each DailyRow from ReadDailyFileInChunks
 * through RowText into a string, so whole results compare as vectors, and ReadError catches the
 * CsvError a read throws. Many tests read one file at several chunk sizes, down to one byte, to
 * show that the streaming reader gives the same rows, line numbers and errors wherever a chunk
 * ends, and they compare it with ParseDailyRows run on the decoded text. Other tests fix number
 * parsing, split rates from adjustment factors, market codes, left-out codes and the exact wording
 * of errors and warnings.
 */
#include "import/daily_file.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_folder.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::TempFolder;

// "LINE: CODE DATE OPEN HIGH LOW CLOSE VOLUME SPLIT", each number exact.
std::string RowText(const DailyRow& row) {
  char text[200];
  // Prices are printed with 9 significant digits and the volume with 17, so a fractional volume
  // such as 1000.5 shows as it is; the split rate is printed as an int.
  std::snprintf(text, sizeof text, "%zu: %d %d %.9g %.9g %.9g %.9g %.17g %d", row.line,
                static_cast<int>(row.code), static_cast<int>(row.date),
                static_cast<double>(row.bar.open), static_cast<double>(row.bar.high),
                static_cast<double>(row.bar.low), static_cast<double>(row.bar.close),
                row.bar.volume, static_cast<int>(row.bar.split_rate));
  return text;
}

// What one read produced: the rows in the order the callback received them, and the summary
// ReadDailyFileInChunks returned.
struct Read {
  std::vector<std::string> rows;
  DailyFileSummary summary;
};

// Reads `path` with ReadDailyFileInChunks.
Read ReadPath(const std::filesystem::path& path, std::size_t chunk_bytes = kDailyChunkBytes,
              Unstorable unstorable = {}) {
  Read read;
  // The callback captures `read` by reference and appends each row as it arrives; `unstorable` is
  // passed through unchanged, and tests that want warnings collected pass it as {false,
  // &warnings}.
  read.summary = ReadDailyFileInChunks(
      path, [&](const DailyRow& row) { read.rows.push_back(RowText(row)); }, chunk_bytes, nullptr,
      unstorable);
  return read;
}

// The CsvError that reading `path` throws, or nothing (a failure recorded).
std::optional<CsvError> ReadError(const std::filesystem::path& path,
                                  std::size_t chunk_bytes = kDailyChunkBytes) {
  try {
    ReadPath(path, chunk_bytes);
  } catch (const CsvError& e) {
    return e;
  }
  // Reaching this point means the read returned normally. The failure is recorded here and nullopt
  // is returned, so callers wrap their checks in `if` and skip them instead of reading an empty
  // optional.
  ADD_FAILURE() << "no error";
  return std::nullopt;
}

// One file of the data service's daily bars in each of its forms: the same
// four records (a five-digit code, a 1:2 split, an alphanumeric code left
// out, a day with null prices and volume); the bars of records 1, 2 and 4.
const std::vector<std::string> kServiceRecords = {
    "1: 7203 20240325 3000 3050 2990 3040 1000 0",
    "2: 7203 20240326 1520 1530 1500 1525 2500 100",
    "4: 7203 20240327 0 0 0 0 0 0",
};

TEST(ReadDailyFileTest, EveryFormOfTheDataServiceGivesTheSameBars) {
  struct Case {
    const char* name;
    const char* file_name;
    std::string bytes;
    std::vector<std::size_t> lines;  // of the three bars: the CSV line, the line of the "{"
  };
  const Case cases[] = {
      {"first-generation names, CSV",
       "daily.csv",
       // The adjusted columns differ from the raw ones: the raw ones count.
       "Date,Code,Open,High,Low,Close,UpperLimit,LowerLimit,Volume,TurnoverValue,"
       "AdjustmentFactor,AdjustmentOpen,AdjustmentHigh,AdjustmentLow,AdjustmentClose,"
       "AdjustmentVolume\n"
       "2024-03-25,72030,3000.0,3050.0,2990.0,3040.0,0,0,1000.0,3030000.0,1.0,1500.0,1525.0,"
       "1495.0,1520.0,2000.0\n"
       "2024-03-26,72030,1520.0,1530.0,1500.0,1525.0,0,0,2500.0,3800000.0,0.5,1520.0,1530.0,"
       "1500.0,1525.0,2500.0\n"
       "2024-03-26,130A0,800.0,810.0,790.0,805.0,0,0,100.0,80500.0,1.0,800.0,810.0,790.0,805.0,"
       "100.0\n"
       "2024-03-27,72030,,,,,0,0,,,1.0,,,,,\n",
       {2, 3, 5}},
      {"first-generation names with the session columns, CSV",
       "daily.csv",
       "Date,Code,Open,High,Low,Close,UpperLimit,LowerLimit,Volume,TurnoverValue,"
       "AdjustmentFactor,AdjustmentOpen,AdjustmentHigh,AdjustmentLow,AdjustmentClose,"
       "AdjustmentVolume,MorningOpen,MorningHigh,MorningLow,MorningClose,MorningVolume,"
       "AfternoonOpen,AfternoonHigh,AfternoonLow,AfternoonClose,AfternoonVolume\r\n"
       "2024-03-25,72030,3000,3050,2990,3040,0,0,1000,1,1,1,1,1,1,1,1,2,3,4,5,6,7,8,9,10\r\n"
       "2024-03-26,72030,1520,1530,1500,1525,0,0,2500,1,0.5,1,1,1,1,1,1,2,3,4,5,6,7,8,9,10\r\n"
       "2024-03-26,130A0,800,810,790,805,0,0,100,1,1,1,1,1,1,1,1,2,3,4,5,6,7,8,9,10\r\n"
       "2024-03-27,72030,,,,,0,0,,,1,,,,,,,,,,,,,,,\r\n",
       {2, 3, 5}},
      {"current names in another order, quoted, CSV",
       "daily.csv",
       "\xEF\xBB\xBF\"Code\",\"Date\",\"AdjFactor\",\"C\",\"O\",\"H\",\"L\",\"UL\",\"LL\",\"Vo\","
       "\"Va\",\"AdjO\",\"AdjH\",\"AdjL\",\"AdjC\",\"AdjVo\"\n"
       "\"72030\",\"20240325\",\"1\",3040,3000,3050,2990,\"0\",\"0\",1000,1,1,1,1,1,1\n"
       "72030,20240326,0.5,1525,1520,1530,1500,0,0,2500,1,1,1,1,1,1\n"
       "130A0,20240326,1,805,800,810,790,0,0,100,1,1,1,1,1,1\n"
       "72030,20240327,1,null,-,null,-,0,0,null,null,null,null,null,null,null\n",
       {2, 3, 5}},
      {"first-generation names, JSON array",
       "daily.json",
       R"([
  {"Date": "2024-03-25", "Code": "72030", "Open": 3000.0, "High": 3050.0, "Low": 2990.0,
   "Close": 3040.0, "UpperLimit": "0", "LowerLimit": "0", "Volume": 1000.0,
   "TurnoverValue": 3030000.0, "AdjustmentFactor": 1.0, "AdjustmentOpen": 1500.0,
   "AdjustmentHigh": 1525.0, "AdjustmentLow": 1495.0, "AdjustmentClose": 1520.0,
   "AdjustmentVolume": 2000.0},
  {"Date": "2024-03-26", "Code": 72030, "Open": 1520, "High": 1530, "Low": 1500, "Close": 1525,
   "Volume": 2500, "AdjustmentFactor": 0.5},
  {"Date": "2024-03-26", "Code": "130A0", "Open": 800, "High": 810, "Low": 790, "Close": 805,
   "Volume": 100, "AdjustmentFactor": 1},
  {"Date": "2024-03-27", "Code": "72030", "Open": null, "High": null, "Low": null,
   "Close": null, "Volume": null, "AdjustmentFactor": 1.0}
])",
       {2, 7, 11}},
      {"first-generation names, one page of the answer",
       "daily.json",
       // Members beside the records, nested values and arrays of other
       // things are ignored; a nested "Open" is not the record's.
       R"({"notes": ["a", {"Open": 1}], "daily_quotes": [
  {"Date": "2024-03-25", "Code": "72030", "Open": 3000, "High": 3050, "Low": 2990,
   "Close": 3040, "Volume": 1000, "AdjustmentFactor": 1,
   "Extra": {"Open": 1, "List": [1, {"Code": "9999"}, [2]]}, "Flag": true},
  {"Date": "2024-03-26", "Code": "72030", "Open": 1520, "High": 1530, "Low": 1500,
   "Close": 1525, "Volume": 2500, "AdjustmentFactor": 0.5},
  {"Date": "2024-03-26", "Code": "130A0", "Open": 800, "High": 810, "Low": 790, "Close": 805,
   "Volume": 100, "AdjustmentFactor": 1},
  {"Date": "2024-03-27", "Code": "72030", "Open": null, "High": null, "Low": null,
   "Close": null, "Volume": null, "AdjustmentFactor": 1}
], "pagination_key": "value1.value2."})",
       {2, 5, 9}},
      {"current names, one page of the answer",
       "daily.json",
       "\xEF\xBB\xBF"
       R"( {"data": [
  {"Date": "2024-03-25", "Code": "72030", "O": 3000, "H": 3050, "L": 2990, "C": 3040,
   "UL": "0", "LL": "0", "Vo": 1000, "Va": 3030000, "AdjFactor": 1, "AdjO": 1500,
   "AdjH": 1525, "AdjL": 1495, "AdjC": 1520, "AdjVo": 2000},
  {"Date": "20240326", "Code": "72030", "O": 1520, "H": 1530, "L": 1500, "C": 1525,
   "Vo": 2500, "AdjFactor": 0.5},
  {"Date": "2024-03-26", "Code": "130A0", "O": 800, "H": 810, "L": 790, "C": 805, "Vo": 100,
   "AdjFactor": 1},
  {"Date": "2024-03-27", "Code": "72030", "O": null, "H": null, "L": null, "C": null,
   "Vo": null, "AdjFactor": 1}
]})",
       {2, 5, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so no file from an earlier case is read.
    TempFolder temp;
    temp.Write(c.file_name, c.bytes);
    std::vector<std::string> want;
    for (std::size_t i = 0; i < kServiceRecords.size(); ++i) {
      const std::string& record = kServiceRecords[i];
      // The "N" before the colon in kServiceRecords is replaced by this form's line; for example,
      // the second record in the JSON array becomes "7: 7203 20240326 ...".
      want.push_back(std::to_string(c.lines[i]) + record.substr(record.find(':')));
    }
    // Whole, and in chunks so small that every token crosses a border.
    for (const std::size_t chunk : {kDailyChunkBytes, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(chunk);
      const Read read = ReadPath(temp.root() / c.file_name, chunk);
      EXPECT_EQ(read.rows, want);
      EXPECT_EQ(read.summary.bars, want.size());
      // The byte count must equal the file size at every chunk size, a BOM included.
      EXPECT_EQ(read.summary.bytes, c.bytes.size());
      // In every form the alphanumeric code 130A0 is skipped with this warning rather than refused
      // as an error.
      EXPECT_EQ(read.summary.left_out.Warning(),
                "1 line of 1 code the store cannot hold was left out: 130A0");
    }
  }
}

// One line of the data service's daily bars (current names) and what it
// becomes: a bar, left out, or an error at line 2 holding `error`.
TEST(ReadDailyFileTest, DataServiceValues) {
  struct Case {
    const char* name;
    const char* line;
    const char* bar;    // "CODE DATE OPEN HIGH LOW CLOSE VOLUME SPLIT"; null: none
    const char* error;  // a part of the reason; null: none
  };
  // A price that is empty, "null" or "-" makes the whole day one without trade, with all four
  // prices 0 while the volume is kept. A price that is not a number is still an error beside a
  // null, and in "prices out of order" the low of 101 lies above the open of 100.
  const Case cases[] = {
      {"five-digit code", "2024-03-25,72030,100,110,90,105,5,1", "7203 20240325 100 110 90 105 5 0",
       nullptr},
      {"four-digit code", "2024-03-25,1301,100,110,90,105,5,1.0",
       "1301 20240325 100 110 90 105 5 0", nullptr},
      {"code 1001 from five digits", "2024-03-25,10010,1,1,1,1,0,1", "1001 20240325 1 1 1 1 0 0",
       nullptr},
      {"1:2 split", "2024-03-25,1301,50,55,45,52,5,0.5", "1301 20240325 50 55 45 52 5 100",
       nullptr},
      {"1:3 split", "2024-03-25,1301,50,55,45,52,5,0.333333", "1301 20240325 50 55 45 52 5 200",
       nullptr},
      {"2:1 merger of shares", "2024-03-25,1301,200,210,190,205,5,2",
       "1301 20240325 200 210 190 205 5 -50", nullptr},
      {"1:1.1 split", "2024-03-25,1301,50,55,45,52,5,0.909091", "1301 20240325 50 55 45 52 5 10",
       nullptr},
      {"factor missing", "2024-03-25,1301,50,55,45,52,5,", "1301 20240325 50 55 45 52 5 0",
       nullptr},
      {"factor 0 ignored", "2024-03-25,1301,50,55,45,52,5,0", "1301 20240325 50 55 45 52 5 0",
       nullptr},
      {"negative factor ignored", "2024-03-25,1301,50,55,45,52,5,-0.5",
       "1301 20240325 50 55 45 52 5 0", nullptr},
      {"factor beyond the split rates ignored", "2024-03-25,1301,50,55,45,52,5,0.00001",
       "1301 20240325 50 55 45 52 5 0", nullptr},
      {"empty prices and volume", "2024-03-25,1301,,,,,,1", "1301 20240325 0 0 0 0 0 0", nullptr},
      {"null prices as text", "2024-03-25,1301,null,null,null,null,null,1",
       "1301 20240325 0 0 0 0 0 0", nullptr},
      {"null prices as dashes", "2024-03-25,1301,-,-,-,-,-,1", "1301 20240325 0 0 0 0 0 0",
       nullptr},
      {"some prices null: a day without trade", "2024-03-25,1301,100,,90,105,7,1",
       "1301 20240325 0 0 0 0 7 0", nullptr},
      {"split on a day without trade kept", "2024-03-25,1301,,,,,0,0.5",
       "1301 20240325 0 0 0 0 0 100", nullptr},
      {"alphanumeric code", "2024-03-25,130A0,1,1,1,1,1,1", nullptr, nullptr},
      {"fifth digit not 0", "2024-03-25,72031,1,1,1,1,1,1", nullptr, nullptr},
      {"code below 1001", "2024-03-25,09990,1,1,1,1,1,1", nullptr, nullptr},
      {"six digits", "2024-03-25,123450,1,1,1,1,1,1", nullptr, nullptr},
      {"price not a number", "2024-03-25,1301,100,1x,90,105,5,1", nullptr,
       "high \"1x\" is not a number"},
      {"price not a number beside a null", "2024-03-25,1301,,1x,90,105,5,1", nullptr,
       "high \"1x\" is not a number"},
      {"prices out of order", "2024-03-25,1301,100,110,101,105,5,1", nullptr, "out of order"},
      {"price too large", "2024-03-25,1301,1e9,1e9,1e9,1e9,5,1", nullptr, "too large"},
      {"price that rounds to 0", "2024-03-25,1301,1e-300,1e-300,1e-300,1e-300,5,1", nullptr,
       "open \"1e-300\" rounds to 0"},
      {"some prices 0", "2024-03-25,1301,0,110,90,105,5,1", nullptr, "all be above 0"},
      {"volume not a number", "2024-03-25,1301,100,110,90,105,x,1", nullptr,
       "volume \"x\" is not a number"},
      {"factor not a number", "2024-03-25,1301,100,110,90,105,5,half", nullptr,
       "adjustment factor \"half\" is not a number"},
      {"no such day", "2024-02-30,1301,100,110,90,105,5,1", nullptr, "date \"2024-02-30\""},
      {"code missing", "2024-03-25,,100,110,90,105,5,1", nullptr, "the code is missing"},
      {"a field too few", "2024-03-25,1301,100,110,90,105,5", nullptr,
       "expected 8 fields, as many as the header names, found 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write("daily.csv", std::string("Date,Code,O,H,L,C,Vo,AdjFactor\n") + c.line + "\n" +
                                "2024-03-26,1301,1,1,1,1,1,1\n");
    // Error cases check only the file, the line and a part of the reason, then skip the row
    // comparison.
    if (c.error != nullptr) {
      if (const auto e = ReadError(temp.root() / "daily.csv")) {
        EXPECT_EQ(e->file(), temp.root() / "daily.csv");
        EXPECT_EQ(e->line(), 2u);
        EXPECT_NE(e->reason().find(c.error), std::string::npos) << e->reason();
      }
      continue;
    }
    const Read read = ReadPath(temp.root() / "daily.csv");
    const std::vector<std::string> want =
        c.bar != nullptr
            ? std::vector<std::string>{std::string("2: ") + c.bar, "3: 1301 20240326 1 1 1 1 1 0"}
            : std::vector<std::string>{"3: 1301 20240326 1 1 1 1 1 0"};
    EXPECT_EQ(read.rows, want);
    EXPECT_EQ(read.summary.left_out.lines, c.bar != nullptr ? 0u : 1u);
  }
}

TEST(ReadDailyFileTest, LeftOutCodesAreNamedOnce) {
  // Two days of four codes make 8 lines. Only 72030 fits the store, giving 2 bars, and each of the
  // other three codes is left out twice, for 6 lines.
  TempFolder temp;
  std::string csv = "Date,Code,O,H,L,C,Vo,AdjFactor\n";
  for (const char* day : {"2024-03-25", "2024-03-26"}) {
    for (const char* code : {"130A0", "72030", "25935", "135A0"}) {
      csv += std::string(day) + "," + code + ",1,1,1,1,1,1\n";
    }
  }
  temp.Write("daily.csv", csv);
  const Read read = ReadPath(temp.root() / "daily.csv");
  EXPECT_EQ(read.summary.bars, 2u);
  // Each left-out code is listed once, in the order it first appeared, however many lines carry
  // it.
  EXPECT_EQ(read.summary.left_out.codes, (std::vector<std::string>{"130A0", "25935", "135A0"}));
  EXPECT_EQ(read.summary.left_out.Warning(),
            "6 lines of 3 codes the store cannot hold were left out: 130A0, 25935, 135A0");
}

TEST(LeftOutCodesTest, WarningNamesAtMostTwentyCodes) {
  LeftOutCodes none;
  // With nothing left out the warning is empty, so callers can skip printing it.
  EXPECT_EQ(none.Warning(), "");
  LeftOutCodes many;
  std::string named;
  // The 25 codes are each added twice, giving 50 lines. The warning names the first 20 codes and
  // sums up the other 5 as "and 5 more".
  for (int i = 0; i < 25; ++i) {
    const std::string code = std::to_string(100 + i) + "A0";
    many.Add(code);
    many.Add(code);
    // Builds the expected comma-separated list of the first 20 codes.
    if (i < 20) named += (i > 0 ? ", " : "") + code;
  }
  EXPECT_EQ(many.Warning(),
            "50 lines of 25 codes the store cannot hold were left out: " + named + " and 5 more");
}

TEST(LeftOutCodesTest, MergeKeepsCodesDistinct) {
  LeftOutCodes first, second;
  for (const char* code : {"130A0", "135A0", "130A0"}) first.Add(code);
  for (const char* code : {"135A0", "25935"}) second.Add(code);
  // Merge adds the line counts (3 + 2 = 5) and appends only the codes `first` lacks, so 135A0 is
  // not listed twice; Add had already folded the repeated 130A0 into one code.
  first.Merge(second);
  EXPECT_EQ(first.lines, 5u);
  EXPECT_EQ(first.codes, (std::vector<std::string>{"130A0", "135A0", "25935"}));
}

// The fast path for plain decimals gives the very double std::from_chars
// gives, also where a decimal lies near the middle of two doubles.
TEST(NumberFieldTest, PlainDecimalsAsFromChars) {
  // Hand-picked texts cover zero, leading zeros, exponents in both cases, long digit runs and
  // decimals such as 2.675 or 1.005 that lie close to halfway between two doubles.
  std::vector<std::string> texts = {"0",
                                    "0.0",
                                    "1",
                                    "503.8",
                                    "0.1",
                                    "0.3",
                                    "2.675",
                                    "00012.50",
                                    "1e5",
                                    "1E-3",
                                    "0.000000000000001",
                                    "123456789012345",
                                    "1234567890.12345",
                                    "1234567890123456",
                                    "99999999.99999999",
                                    "9007199254740993",
                                    "4.35",
                                    "1.005"};
  // The 20000 generated texts come from a fixed seed and a linear congruential step, so every run
  // tests the same inputs.
  std::uint64_t seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    // The top 53 bits of the seed become the digits, and the low bits choose a length of 1 to 15
    // digits.
    const std::uint64_t digits = seed >> 11;
    const int length = 1 + static_cast<int>(seed % 15);
    std::string text = std::to_string(digits).substr(0, static_cast<std::size_t>(length));
    // The top 4 bits choose where the point goes. Only a position strictly inside the text adds a
    // point, so 0 or the full length leaves a whole number; for example, "12345" with point 2
    // becomes "12.345".
    const std::size_t point = static_cast<std::size_t>(seed >> 60) % (text.size() + 1);
    // Appended rather than inserted: GCC 12 at -O3 takes an insert into a
    // string for a copy out of bounds (-Wstringop-overflow).
    if (point > 0 && point < text.size())
      text = text.substr(0, point).append(".").append(text, point);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double want = 0;
    // std::from_chars gives the reference double; every text here is a valid number, so `want` is
    // always written.
    std::from_chars(text.data(), text.data() + text.size(), want);
    const double got = NumberField(text, "open", "f.csv", 1);
    // Comparing bit patterns catches a difference in the last bit, and it would tell 0.0 from
    // -0.0, which operator== treats as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << text;
  }
}

// The fields of a line without a quote are split as SplitCsvLine splits them.
TEST(CsvFieldsTest, SplitsAsSplitCsvLine) {
  const char* lines[] = {"1301,2025-10-08,1", " 1301 , x ,",       "\t a\tb \t,,", ",", "",
                         "a,\"b,c\",d",       "\" a \" , \"\"\"\""};
  // One CsvFields object is reused for every line, so each Split must replace all fields of the
  // line before it; the empty line must give what SplitCsvLine gives, not leftovers.
  CsvFields fields;
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    fields.Split(line, "f.csv", 1);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < fields.size(); ++i) got.emplace_back(fields[i]);
    EXPECT_EQ(got, SplitCsvLine(line));
  }
}

TEST(SplitRateOfFactorTest, RatesOfFactors) {
  struct Case {
    double factor;
    int rate;
  };
  // Each rate follows round((1/factor - 1) * 100): 0.25 gives 4 - 1, or 300; 100 gives 0.01 - 1,
  // or -99; 0.0031 gives about 322.58 - 1, or 32158. A result of -100 or below, a result above
  // 32767, or a factor that is zero, negative, infinite, NaN or too small for 1/factor to be
  // finite all give 0.
  const Case cases[] = {
      {0.5, 100},
      {0.333333, 200},
      {1.0 / 3, 200},
      {2, -50},
      {0.909091, 10},
      {0.25, 300},
      {1, 0},
      {0.9999, 0},
      {100, -99},
      {400, 0},    // -99.75 rounds to -100: no such rate
      {0.003, 0},  // 33233 per cent: beyond 32767
      {0.0031, 32158},
      {0, 0},
      {-0.5, 0},
      {std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::denorm_min(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitRateOfFactor(c.factor), c.rate) << c.factor;
  }
}

TEST(StoreMarketCodeTest, MarketsOfTheDataService) {
  struct Case {
    const char* service;
    const char* store;
  };
  // Market codes match with or without the leading 0 and with surrounding spaces removed. Unknown
  // codes, the empty text, a store-style code such as "T1" and a code with trailing characters all
  // give the empty market.
  const Case cases[] = {
      {"0111", "T1"}, {"111", "T1"},  {"0112", "T2"}, {"0113", "T3"},   {"0101", "T1"},
      {"0102", "T2"}, {"0104", "T3"}, {"0105", "T4"}, {"0106", "J1"},   {"0107", "J2"},
      {"0109", ""},   {"", ""},       {"T1", ""},     {" 0111 ", "T1"}, {"0111x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoreMarketCode(c.service), c.store) << c.service;
  }
}

// The store's own layout read in a stream gives what ParseDailyRows gives on
// the decoded text, whatever the line ends and wherever the chunks end.
TEST(ReadDailyFileTest, OwnLayoutStreamedEqualsWholeText) {
  // The seven lines include one blank line, so six bars are expected. They cover quotes, dates
  // with dashes, slashes or none, spaces around fields, an empty split field, a split written "+5"
  // and a fractional volume.
  const std::string lines[] = {
      "1301,2025-10-06,106,112,105,111,2000",      "1301,20251007,111,111,108,109,1300,",
      "\"1301\",\"2025/10/08\",109,110,107,108,0", "",
      " 1302 , 2025-10-06 , 0 , 0 , 0 , 0 , 0 ",   "1302,2025-10-07,205,207,203,206,1400,100",
      "1302,2025-10-08,206,208,204,207,1000.5,+5",
  };
  // Each line is followed by `end`, except the last, which gets it only when `last_end` is set.
  const auto join = [&](const std::string& head, const char* end, bool last_end) {
    std::string text = head;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
      text += lines[i];
      if (last_end || i + 1 < std::size(lines)) text += end;
    }
    return text;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The cases vary what surrounds the same lines: a byte-order mark, an English, a Shift-JIS or no
  // header, LF, CR LF or lone CR ends, and blank or whitespace-only lines.
  const Case cases[] = {
      {"LF", join("", "\n", true)},
      {"CR LF, byte-order mark and header", join("\xEF\xBB\xBF"
                                                 "code,date,open,high,low,close,volume,split\r\n",
                                                 "\r\n", false)},
      {"CR alone", join("code,date,open,high,low,close,volume\r", "\r", true)},
      {"Shift-JIS header",
       join(Utf8ToSjis("コード,日付,始値,高値,安値,終値,出来高\n"), "\n", false)},
      {"blank lines and mixed ends", "\n \t\r\n" + join("", "\r", false) + "\r\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write("daily.csv", c.bytes);
    const std::filesystem::path file = temp.root() / "daily.csv";
    std::vector<std::string> want;
    for (const DailyRow& row :
         ParseDailyRows(DecodeCsvText(c.bytes, TextEncoding::kAuto, file), file)) {
      want.push_back(RowText(row));
    }
    // The reference must itself give six bars before the stream is compared with it; otherwise
    // this case stops here.
    ASSERT_EQ(want.size(), 6u) << "every line a bar";
    // At chunk sizes 1 and 2 every CR LF pair and the three bytes of the byte-order mark are cut
    // by a chunk border.
    for (const std::size_t chunk :
         {kDailyChunkBytes, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
          std::size_t{16}, std::size_t{41}}) {
      SCOPED_TRACE(chunk);
      const Read read = ReadPath(file, chunk);
      EXPECT_EQ(read.rows, want);
      EXPECT_EQ(read.summary.left_out.lines, 0u);
    }
  }
}

// A malformed line of the store's own layout is reported by the stream as by
// ParseDailyRows: the same line, the same reason.
TEST(ReadDailyFileTest, OwnLayoutErrorsAsParseDailyRows) {
  const std::string good = "1301,2025-10-08,109,110,107,108,100\n";
  // Each line breaks one rule: too few fields, a code with a letter, a five-digit code, which the
  // own layout refuses, a day that does not exist, a price that is not a number, a close above the
  // high, a zero open, a negative volume, a split of -100, an unclosed quote, a 4096-digit field
  // ending in "x", and prices that round to 0.
  const std::string bad_lines[] = {
      "1301,2025-10-09,1,1,1,1\n",
      "130A,2025-10-09,1,1,1,1,1\n",
      "72030,2025-10-09,1,1,1,1,1\n",
      "1301,2025-02-29,1,1,1,1,1\n",
      "1301,2025-10-09,1,1x,1,1,1\n",
      "1301,2025-10-09,100,101,99,102,1\n",
      "1301,2025-10-09,0,101,99,100,1\n",
      "1301,2025-10-09,1,1,1,1,-5\n",
      "1301,2025-10-09,1,1,1,1,1,-100\n",
      "1301,\"2025-10-09,1,1,1,1,1\n",
      "1301,2025-10-09," + std::string(1 << 12, '7') + "x,1,1,1,1\n",
      "1301,2025-10-09,1e-300,1e-300,1e-300,1e-300,1\n",
  };
  for (const std::string& bad : bad_lines) {
    SCOPED_TRACE(bad.substr(0, 40));
    // Each bad line is read after a good line and a blank CR LF line, alone at the start, and
    // after two good lines, so that line counting across ends and chunks is exercised.
    for (const std::string& text : {good + "\r\n" + bad + good, bad, good + good + bad}) {
      TempFolder temp;
      temp.Write("daily.csv", text);
      const std::filesystem::path file = temp.root() / "daily.csv";
      std::string want;
      try {
        ParseDailyRows(text, file);
      } catch (const CsvError& e) {
        // `want` is the whole message, file and line included, and the ASSERT below requires the
        // reference parse to have thrown.
        want = e.what();
      }
      ASSERT_FALSE(want.empty());
      for (const std::size_t chunk : {kDailyChunkBytes, std::size_t{3}}) {
        if (const auto e = ReadError(file, chunk)) {
          EXPECT_EQ(e->what(), want) << chunk;
        }
      }
    }
  }
}

// Bytes that are not ASCII are not decoded: a bad field holding them is
// quoted as it stands in the file.
TEST(ReadDailyFileTest, BadFieldIsQuotedAsItsBytes) {
  TempFolder temp;
  const std::string sjis_code = Utf8ToSjis("東洋");
  temp.Write("daily.csv", "1301,2025-10-08,1,1,1,1,1\n" + sjis_code + ",2025-10-08,1,1,1,1,1\n");
  if (const auto e = ReadError(temp.root() / "daily.csv")) {
    EXPECT_EQ(e->line(), 2u);
    // The reason holds the raw Shift-JIS bytes, neither converted to UTF-8 nor escaped.
    EXPECT_EQ(e->reason(), "code \"" + sjis_code + "\" is not a whole number from 1001 to 9999");
  }
}

TEST(ReadDailyFileTest, FileWithoutBarsIsAnErrorNamingIt) {
  struct Case {
    const char* name;
    const char* file_name;
    std::string bytes;
    const char* reason;  // a part of it
  };
  const Case cases[] = {
      {"empty", "daily.csv", "", "holds no daily bars"},
      {"blank lines", "daily.csv", "\n \r\n\r", "holds no daily bars"},
      {"byte-order mark alone", "daily.csv", "\xEF\xBB\xBF", "holds no daily bars"},
      {"own header alone", "daily.csv", "code,date,open,high,low,close,volume\n",
       "holds no daily bars"},
      {"service header alone", "daily.csv", "Date,Code,O,H,L,C,Vo,AdjFactor\r\n",
       "holds no daily bars"},
      {"only codes the store cannot hold", "daily.csv",
       "Date,Code,O,H,L,C,Vo,AdjFactor\n2024-03-25,130A0,1,1,1,1,1,1\n",
       "holds no daily bars; 1 line of 1 code the store cannot hold was left out: 130A0"},
      {"empty array", "daily.json", "[]", "holds no daily bars"},
      {"empty page", "daily.json", R"({"daily_quotes": [], "pagination_key": "x"})",
       "holds no daily bars"},
      {"answer without data", "daily.json", R"({"message": "The incoming token is invalid"})",
       "holds no daily bars (the data service says \"The incoming token is invalid\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write(c.file_name, c.bytes);
    if (const auto e = ReadError(temp.root() / c.file_name)) {
      EXPECT_EQ(e->file(), temp.root() / c.file_name);
      EXPECT_EQ(e->line(), 0u);
      EXPECT_NE(e->reason().find(c.reason), std::string::npos) << e->reason();
    }
  }
}

TEST(ReadDailyFileTest, MalformedJsonIsAnErrorNamingIt) {
  const std::string record =
      R"({"Date": "2024-03-25", "Code": "72030", "O": 1, "H": 1, "L": 1, "C": 1, "Vo": 1})";
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t line;
    std::size_t column;
    const char* reason;  // a part of it
  };
  // Positions are 1-based. `record` is 80 characters, so "[" + record ends at column 81 and "not
  // closed" is reported at 82, just past the end. A fault in a record's contents is placed at its
  // "{": in "record without prices" that is column 84, after "[", the record and ", ".
  const Case cases[] = {
      {"not closed", "[" + record, 1, 82, "not well-formed JSON: syntax error"},
      {"no value", R"([{"Date": }])", 1, 11, "not well-formed JSON"},
      {"trailing comma", "{\"data\": [" + record + ",]}", 1, 92, "not well-formed JSON"},
      {"text after the answer", "[" + record + "] x", 1, 84, "not well-formed JSON"},
      {"a second page after the first", "[" + record + "]\n[" + record + "]", 2, 1,
       "not well-formed JSON: syntax error"},
      {"not UTF-8", "[" + record + ", {\"Date\": \"\x93\x8C\"}]", 1, 94, "not well-formed JSON"},
      {"record without prices", "[" + record + R"(, {"Date": "2024-03-25", "Code": "72030"}])", 1,
       84, "the record has no member Open (or O)"},
      {"price not a number", "[" + record + R"(,
        {"Date": "2024-03-26", "Code": "72030", "O": 1, "H": "x", "L": 1, "C": 1}])",
       2, 9, "high \"x\" is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write("daily.json", c.bytes);
    // At chunk size 4 the tokens are cut, yet the line and column must stay the same.
    for (const std::size_t chunk : {kDailyChunkBytes, std::size_t{4}}) {
      if (const auto e = ReadError(temp.root() / "daily.json", chunk)) {
        EXPECT_EQ(e->file(), temp.root() / "daily.json");
        EXPECT_EQ(e->line(), c.line);
        EXPECT_EQ(e->column(), c.column);
        EXPECT_NE(e->reason().find(c.reason), std::string::npos) << e->reason();
      }
    }
  }
}

// "CODE NAME MARKET" of each listing.
std::vector<std::string> ListingTexts(const std::vector<Listing>& listings) {
  std::vector<std::string> texts;
  for (const Listing& l : listings) {
    // Codes are printed as numbers, so a five-digit service code shows as its four-digit store
    // form.
    texts.push_back(std::to_string(l.code) + " " + l.name + " " + l.market);
  }
  return texts;
}

TEST(ReadListingFileTest, EveryFormOfTheInstrumentList) {
  // A name longer than the store's name field stays whole.
  const std::string long_name = "トヨタ自動車ホールディングス株式会社";
  // Service market 0109 maps to no store market, so the third listing ends in an empty market
  // after its space.
  const std::vector<std::string> service_want = {
      "7203 " + long_name + " T1",
      "1301 極洋 T4",
      "1305 ｉＦｒｅｅＥＴＦ　ＴＯＰＩＸ ",
  };
  struct Case {
    const char* name;
    const char* file_name;
    std::string bytes;
    TextEncoding encoding;
    std::vector<std::string> want;
    std::size_t left_out;  // lines
  };
  // The own layout keeps a market it does not know, such as J7, and leaves nothing out. Every
  // service form leaves out exactly one code (130A0, or 25935 in the current-names CSV). The first
  // JSON case passes kShiftJis for UTF-8 text and must still read the same. A nested "MarketCode"
  // must not replace the record's own, and a numeric or null "Mkt" must be accepted.
  const Case cases[] = {
      {"own layout, Shift-JIS",
       "listing.csv",
       Utf8ToSjis("コード,銘柄名,市場\r\n1301,東洋水産,T1\r\n1302,\"ﾃｽﾄ建設\",J7\r\n"),
       TextEncoding::kAuto,
       {"1301 東洋水産 T1", "1302 ﾃｽﾄ建設 J7"},
       0},
      {"first-generation names, CSV", "listing.csv",
       "Date,Code,CompanyName,CompanyNameEnglish,Sector17Code,Sector17CodeName,Sector33Code,"
       "Sector33CodeName,ScaleCategory,MarketCode,MarketCodeName\n"
       "2024-03-25,72030," +
           long_name +
           ",TOYOTA,6,自動車・輸送機,3700,輸送用機器,TOPIX Core30,0111,プライム\n"
           "2024-03-25,130A0,Ｖｅｒｉｔａｓ,Veritas,10,情報通信,5250,情報・通信業,-,0113,"
           "グロース\n"
           "2024-03-25,13010,極洋,KYOKUYO,1,食品,50,水産,TOPIX Small 1,0105,TOKYO PRO MARKET\n"
           "2024-03-25,13050,ｉＦｒｅｅＥＴＦ　ＴＯＰＩＸ,ETF,99,その他,9999,その他,-,0109,"
           "その他\n",
       TextEncoding::kAuto, service_want, 1},
      {"current names, Shift-JIS CSV", "listing.csv",
       Utf8ToSjis("Date,Code,CoName,CoNameEn,S17,S17Nm,S33,S33Nm,ScaleCat,Mkt,MktNm\r\n"
                  "20240325,72030," +
                  long_name +
                  ",TOYOTA,6,a,3700,b,c,111,プライム\r\n"
                  "20240325,25935,伊藤園優先,ITO EN PREF,1,a,50,b,-,0111,プライム\r\n"
                  "20240325,1301,極洋,KYOKUYO,1,a,50,b,c,0105,x\r\n"
                  "20240325,13050,ｉＦｒｅｅＥＴＦ　ＴＯＰＩＸ,ETF,99,a,9999,b,-,0109,x\r\n"),
       TextEncoding::kAuto, service_want, 1},
      {"first-generation names, JSON", "listing.json",
       R"({"info": [
  {"Date": "2024-03-25", "Code": "72030", "CompanyName": ")" +
           long_name +
           R"(", "CompanyNameEnglish": "TOYOTA", "Sector17Code": "6", "MarketCode": "0111",
   "MarketCodeName": "プライム"},
  {"Date": "2024-03-25", "Code": "130A0", "CompanyName": "Ｖｅｒｉｔａｓ", "MarketCode": "0113"},
  {"Date": "2024-03-25", "Code": "13010", "CompanyName": "極洋", "MarketCode": "0105",
   "Extra": {"MarketCode": "0111"}},
  {"Date": "2024-03-25", "Code": "13050", "CompanyName": "ｉＦｒｅｅＥＴＦ　ＴＯＰＩＸ",
   "MarketCode": "0109"}
], "pagination_key": "x"})",
       TextEncoding::kShiftJis, service_want, 1},
      {"current names, JSON", "listing.json",
       R"({"data": [
  {"Date": "2024-03-25", "Code": "72030", "CoName": ")" +
           long_name + R"(", "Mkt": 111},
  {"Date": "2024-03-25", "Code": "130A0", "CoName": "Ｖｅｒｉｔａｓ", "Mkt": "0113"},
  {"Date": "2024-03-25", "Code": "13010", "CoName": "極洋", "Mkt": "0105"},
  {"Date": "2024-03-25", "Code": 13050, "CoName": "ｉＦｒｅｅＥＴＦ　ＴＯＰＩＸ", "Mkt": null}
]})",
       TextEncoding::kAuto, service_want, 1},
      {"JSON array", "listing.json",
       R"([{"Code": "72030", "CompanyName": ")" + long_name + R"(", "MarketCode": "0111"},
 {"Code": "130A0", "CompanyName": "Ｖｅｒｉｔａｓ", "MarketCode": "0113"},
 {"Code": "1301", "CompanyName": "極洋", "MarketCode": "0105"},
 {"Code": "13050", "CompanyName": "ｉＦｒｅｅＥＴＦ　ＴＯＰＩＸ"}])",
       TextEncoding::kAuto, service_want, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write(c.file_name, c.bytes);
    LeftOutCodes left_out;
    const std::vector<Listing> listings =
        ReadListingFile(temp.root() / c.file_name, c.encoding, left_out);
    EXPECT_EQ(ListingTexts(listings), c.want);
    EXPECT_EQ(left_out.lines, c.left_out);
  }
}

TEST(ReadListingFileTest, MalformedListIsAnErrorNamingIt) {
  struct Case {
    const char* name;
    const char* file_name;
    std::string bytes;
    std::size_t line;
    const char* reason;  // a part of it
  };
  const Case cases[] = {
      {"code listed twice as four and five digits", "listing.csv",
       "Code,CoName,Mkt\n72030,a,0111\n1301,b,0111\n7203,c,0111\n", 4,
       "code 7203 is listed twice (first on line 2)"},
      {"code listed twice in JSON", "listing.json",
       "{\"info\": [{\"Code\": \"72030\", \"CompanyName\": \"a\"},\n"
       "  {\"Code\": \"72030\", \"CompanyName\": \"b\"}]}",
       2, "code 72030 is listed twice (first on line 1)"},
      {"record without a name", "listing.json", R"([{"Code": "72030", "MarketCode": "0111"}])", 1,
       "the record has no member CompanyName (or CoName)"},
      {"malformed JSON", "listing.json", R"({"info": [{"Code": "72030",}]})", 1,
       "not well-formed JSON"},
      {"no instruments", "listing.json", R"({"info": []})", 0, "holds no instruments"},
      {"header alone", "listing.csv", "Code,CompanyName,MarketCode\n", 0, "holds no instruments"},
      {"a field too many", "listing.csv", "Code,CoName,Mkt\n72030,a,0111,x\n", 2,
       "expected 3 fields, as many as the header names, found 4"},
      {"own layout: code listed twice", "listing.csv", "1301,a,T1\n1301,b,T1\n", 2,
       "first on line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write(c.file_name, c.bytes);
    LeftOutCodes left_out;
    try {
      ReadListingFile(temp.root() / c.file_name, TextEncoding::kAuto, left_out);
      // Reaching this line means no CsvError was thrown, which fails the case.
      ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
      EXPECT_EQ(e.file(), temp.root() / c.file_name);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
    }
  }
}

// Every message names FILE:LINE and quotes the field as it is in the file,
// with what a terminal would not show escaped, and never cut at a NUL.
TEST(ImportMessageTest, FieldsAreQuotedEscapedWithTheirLine) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    const char* file_name;
    std::string bytes;
    std::size_t line;
    std::string reason;  // a part of it
  };
  const std::string good = "1301,2025-10-08,109,110,107,108,100\n";
  const Case cases[] = {
      {"NUL in a date", "daily.csv", good + "1301,2025\0-10-09,1,1,1,1,1\n"s, 2,
       R"(date "2025\x00-10-09" is not a day)"},
      {"control characters in a code", "daily.csv", good + "13\x1b\t1,2025-10-09,1,1,1,1,1\n", 2,
       R"(code "13\x1B\t1" is not)"},
      {"line separators and a backslash in a price", "daily.csv",
       good + "1301,2025-10-09,1\u2028\u2029\u0085\\,1,1,1,1\n", 2,
       R"("1\u2028\u2029\u0085\\" is not a number)"},
      {"a year before the calendars", "daily.csv", good + "1301,1899-07-05,1,1,1,1,1\n", 2,
       R"(date "1899-07-05" lies before 1980)"},
      {"a year before the calendars, written YYYYMMDD", "daily.csv",
       good + "1301,19790705,1,1,1,1,1\n", 2, R"(date "19790705" lies before 1980)"},
      {"CR-only line ends", "daily.csv",
       "1301,2025-10-07,1,1,1,1,1\r1301,2025-10-08,1,1,1,1,1\r1301,1899-07-05,1,1,1,1,1\r", 3,
       R"(date "1899-07-05" lies before 1980)"},
      {"a line separator in a name", "listing.csv", "1301,a\u2028b,T1\n", 1,
       R"(name "a\u2028b" holds "\u2028", a character that Shift-JIS lacks)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write(c.file_name, c.bytes);
    const std::filesystem::path file = temp.root() / c.file_name;
    try {
      // The file name selects the reader: the listing reader for listing.csv, the daily reader for
      // the rest.
      if (std::string_view(c.file_name) == "listing.csv") {
        LeftOutCodes left_out;
        ReadListingFile(file, TextEncoding::kAuto, left_out);
      } else {
        ReadPath(file, kDailyChunkBytes);
      }
      ADD_FAILURE() << "no error";
    } catch (const CsvError& e) {
      EXPECT_EQ(e.file(), file);
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
      // rfind with position 0 is a prefix test: what() must begin with "FILE:LINE: ".
      EXPECT_EQ(std::string(e.what()).rfind(file.string() + ":" + std::to_string(c.line) + ": ", 0),
                0u)
          << e.what();
      // The message must hold no NUL, so a C-string reader does not stop early.
      EXPECT_EQ(std::string(e.what()).find('\0'), std::string::npos);
    }
  }
}

// `ascii` as UTF-16 (`width` 2) or UTF-32 (4) text in little- or big-endian
// byte order.
std::string Widened(std::string_view ascii, std::size_t width, bool little_endian) {
  std::string wide;
  for (const char c : ascii) {
    std::string unit(width, '\0');
    // Each ASCII byte goes to the low-order end of a zero-filled unit; for example, 'A' at width 2
    // becomes "A\0" little-endian or "\0A" big-endian.
    unit[little_endian ? 0 : width - 1] = c;
    wide += unit;
  }
  return wide;
}

// Each fault of a data file and its whole message: "FILE:LINE: ..." ("FILE:
// LINE:COLUMN: ..." in JSON, "FILE: ..." for the file as a whole), quoting at
// most about 200 bytes with what a terminal would not show escaped; or, for a
// line that is left out rather than refused, its warning.
TEST(ImportMessageTest, FaultsOfDataFilesAsTheirMessages) {
  using namespace std::string_literals;
  const std::string record =
      R"({"Date": "2024-03-25", "Code": "72030", "O": 1, "H": 1, "L": 1, "C": 1})";
  const std::string header = "Date,Code,O,H,L,C,Vo,AdjFactor\n";
  const std::string a_bar = "2024-03-25,72030,1,1,1,1,1,1\n";
  // A quoted overlong field shows its first 80 bytes followed by "...".
  const std::string too_long =
      "a JSON string is longer than 1048576 bytes, which no field of the "
      "daily bars or the listing comes near: \"" +
      std::string(80, 'a') + "...\"";
  struct Case {
    const char* name;
    const char* file_name;  // daily.* read by ReadDailyFile, listing.* by ReadListingFile
    std::string bytes;
    std::string want;  // after the file's path; a warning when the file is read
  };
  // The CSV lines prefix "2024-03-26," (11 bytes) and "1302," (5 bytes), so 69 and 75 more bytes
  // bring the quote to the same 80. UTF-16 and UTF-32 are recognised with or without a byte-order
  // mark and refused as a whole file. A NUL inside a code leaves its line out with a warning
  // instead of an error.
  const Case cases[] = {
      {"JSON syntax error on its line", "daily.json", "[\n" + record + ",\n {\"Date\": x}]",
       ":3:11: not well-formed JSON: syntax error while parsing value - invalid literal; last "
       "read: '\"Date\": x'"},
      {"JSON syntax error quoting a control character", "daily.json",
       "[" + record + ",\n {\"Date\": \"2024\x01\"}]",
       ":2:16: not well-formed JSON: syntax error while parsing value - invalid string: control "
       "character U+0001 (SOH) must be escaped to \\u0001; last read: '\"2024<U+0001>'"},
      {"number too large for a double", "daily.json",
       "[" + record + ",\n {\"Date\": \"2024-03-26\", \"Code\": \"72030\", \"O\": 1e400}]",
       ":2:47: not well-formed JSON: number overflow parsing '1e400'"},
      {"record without Date", "daily.json",
       R"([{"Code": "72030", "O": 1, "H": 1, "L": 1, "C": 1}])",
       ":1:2: the record has no member Date"},
      {"record without a price", "daily.json",
       "[" + record + ",\n  " + R"({"Date": "2024-03-26", "Code": "72030", "O": 1})" + "]",
       ":2:3: the record has no member High (or H)"},
      {"a member twice", "daily.json",
       "[\n " + record.substr(0, record.size() - 1) + ", \"Code\": \"13010\"}]",
       ":2:74: the record names the member \"Code\" twice"},
      {"a column under both its names", "daily.json",
       "[" + record.substr(0, record.size() - 1) + ", \"Open\": 2}]",
       ":1:74: the record names both \"O\" and \"Open\", one column"},
      {"a member twice in the listing", "listing.json",
       R"({"info": [{"Code": "72030", "CompanyName": "a", "CompanyName": "b"}]})",
       ":1:49: the record names the member \"CompanyName\" twice"},
      {"JSON string beyond the bound", "daily.json",
       "[" + record + ",\n {\"Date\": \"" + std::string(kLongestToken + 1, 'a'),
       ":2:11: " + too_long},
      {"JSON number beyond the bound", "daily.json",
       "[\n" + record + ",\n {\"Date\": " + std::string(kLongestToken + 1, '7') + "}]",
       ":3:11: a JSON number or word is longer than 1048576 bytes, which no field of the daily "
       "bars or the listing comes near: \"" +
           std::string(80, '7') + "...\""},
      {"JSON string beyond the bound in the listing", "listing.json",
       "[{\"Code\": \"" + std::string(kLongestToken + 1, 'a') + "\"}]", ":1:11: " + too_long},
      {"CSV line beyond the bound", "daily.csv",
       header + a_bar + "2024-03-26," + std::string(kLongestToken, '7') + "\n" + a_bar,
       ":3: the line is longer than 1048576 bytes, which no field of the daily bars or the "
       "listing comes near: \"2024-03-26," +
           std::string(69, '7') + "...\""},
      {"listing line beyond the bound", "listing.csv",
       "1301,a,T1\n1302," + std::string(kLongestToken, 'b') + ",T1\n",
       ":2: the line is longer than 1048576 bytes, which no field of the daily bars or the "
       "listing comes near: \"1302," +
           std::string(75, 'b') + "...\""},
      {"UTF-16 with its byte-order mark", "daily.csv", "\xFF\xFE" + Widened(header, 2, true),
       ": is UTF-16 text; save it as UTF-8 or Shift-JIS"},
      {"UTF-16 big-endian without one", "daily.json", Widened("[" + record + "]", 2, false),
       ": is UTF-16 text; save it as UTF-8 or Shift-JIS"},
      {"UTF-32 with its byte-order mark", "daily.csv", "\xFF\xFE\0\0"s + Widened(header, 4, true),
       ": is UTF-32 text; save it as UTF-8 or Shift-JIS"},
      {"UTF-32 without one", "daily.csv", Widened(header + a_bar, 4, false),
       ": is UTF-32 text; save it as UTF-8 or Shift-JIS"},
      {"UTF-16 listing", "listing.csv", "\xFE\xFF" + Widened("Code,CoName\n72030,a\n", 2, false),
       ": is UTF-16 text; save it as UTF-8 or Shift-JIS"},
      {"a NUL inside a code: left out", "daily.csv",
       header +
           "2024-03-25,7203\0"
           "0,1,1,1,1,1,1\n"s +
           a_bar,
       ":2: code \"7203\\x000\" is no code of the data service (letters and digits); the line "
       "was left out"},
      {"a NUL inside a code of the listing: left out", "listing.csv",
       "Code,CoName,Mkt\n72030,a,0111\n1301\0\x1b,b,0111\n"s,
       ":3: code \"1301\\x00\\x1B\" is no code of the data service (letters and digits); the "
       "line was left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    temp.Write(c.file_name, c.bytes);
    const std::filesystem::path file = temp.root() / c.file_name;
    std::vector<std::string> warnings;
    std::string message;
    try {
      if (std::string_view(c.file_name).starts_with("listing")) {
        LeftOutCodes left_out;
        ReadListingFile(file, TextEncoding::kAuto, left_out, {false, &warnings});
      } else {
        ReadPath(file, kDailyChunkBytes, {false, &warnings});
      }
      // A read that threw nothing must have produced exactly one warning, and that warning is
      // compared in place of the message.
      ASSERT_EQ(warnings.size(), 1u) << "no error";
      message = warnings[0];
    } catch (const CsvError& e) {
      message = e.what();
    }
    EXPECT_EQ(message, file.string() + c.want);
    // Quoting at most 80 bytes keeps even the overlong cases under 400 bytes beyond the path.
    EXPECT_LT(message.size(), file.string().size() + 400);
  }
}

// The data service's left-out codes name a malformed one escaped, and its
// line once each for the first few such lines.
TEST(ReadDailyFileTest, MalformedCodesAreLeftOutEscaped) {
  using namespace std::string_literals;
  std::string csv = "Date,Code,O,H,L,C,Vo,AdjFactor\n";
  // Each of the 12 codes is a NUL followed by a digit, so every line holds a malformed code, and
  // the last line adds one good bar.
  for (int i = 0; i < 12; ++i) csv += "2024-03-25,\0"s + std::to_string(i) + ",1,1,1,1,1,1\n"s;
  csv += "2024-03-25,72030,1,1,1,1,1,1\n";
  TempFolder temp;
  temp.Write("daily.csv", csv);
  std::vector<std::string> warnings;
  // A chunk size of 5 cuts lines and the NULs across chunk borders.
  const Read read = ReadPath(temp.root() / "daily.csv", 5, {false, &warnings});
  EXPECT_EQ(read.summary.bars, 1u);
  EXPECT_EQ(read.summary.left_out.malformed, 12u);
  // Only the first 10 malformed lines get their own warning, while `malformed` still counts all
  // 12.
  EXPECT_EQ(warnings.size(), 10u);
  const std::string warning = read.summary.left_out.Warning();
  // The summary warning lists every malformed code with its NUL escaped, in file order.
  EXPECT_EQ(warning.rfind("12 lines of 12 codes the store cannot hold were left out: \\x000, "
                          "\\x001, \\x002, ",
                          0),
            0u)
      << warning;
}

}  // namespace
}  // namespace dovar7::tools
