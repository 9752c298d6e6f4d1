#include "store/market_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/test_store.h"

namespace dovar7 {
namespace {

TEST(MarketNameOfCodeTest, Table) {
  struct Case {
    std::string code;
    const char* want;
  };
  const Case cases[] = {
      {"T1", "プライム"},
      {"T2", "スタンダード"},
      {"T3", "グロース"},
      {"T4", "東証"},
      {"T5", "0"},
      {"TX", "0"},
      {"T ", "0"},
      {"M1", "名証"},
      {"MX", "名証"},
      {"m1", "0"},
      {"K1", "京都"},
      {"H ", "広島"},
      {"F2", "福証"},
      {"N1", "新潟"},
      {"S1", "札証"},
      {"J7", "ＪＡＳＭＭ"},
      {"J1", "ＪＡＳ"},
      {"J ", "ＪＡＳ"},
      {"J東", "ＪＡＳ"},
      {"j7", "0"},
      {"A1", "マザーズ"},
      {"B1", "ヘラクレス"},
      {"Ｔ１", "0"},  // full-width letters are other characters
      {"Ｍ1", "0"},
      {"1T", "0"},
      {"Z1", "0"},
      {"  ", "0"},
      {std::string("\0\0", 2), "0"},
      {"", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(MarketNameOfCode(c.code), c.want);
  }
}

// A 180-byte record: `head` (Shift-JIS bytes), then `tail`, padded with blanks.
std::string Record(const std::string& head, const std::string& tail) {
  std::string record = head + tail;
  record.resize(kListingRecordSize, ' ');
  return record;
}

// Bytes 1-28 of a record in ASCII, so that the market code is bytes 29-30.
const std::string kAsciiHead(28, 'x');

TEST(MarketNameTest, ReadsTheRecordOfTheCode) {
  testing::TempStore store;
  std::string file;
  for (int n = 1; n <= 1302; ++n) file += Record(kAsciiHead, n == 1301 ? "T2" : "M1");
  store.Write("GYOSEKI.DAT", file);
  ASSERT_EQ(file.substr(234000 + 28, 2), "T2");  // record 1301 begins at byte 234,000
  const struct {
    std::int16_t code;
    const char* want;
  } cases[] = {{1301, "スタンダード"}, {1300, "名証"}, {1302, "名証"}, {1, "名証"}, {0, "0"}};
  MarketListing listing(store.data_path());  // one for all codes, as a run holds it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(MarketName(store.data_path(), c.code), c.want);
    EXPECT_EQ(listing.MarketName(c.code), c.want);
  }
  // After the first few hundred names, which read their own records, the
  // listing is read once: a later change of the file is not seen.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(listing.MarketName(1300), "名証");
  store.Write("GYOSEKI.DAT", "");
  EXPECT_EQ(listing.MarketName(1301), "スタンダード");
}

TEST(MarketNameTest, CountsCharactersAfterDecoding) {
  // Fourteen kanji "東" fill the first 28 bytes, so characters 29-30 are
  // bytes 43-44; bytes 29-30 hold "T1" as a decoy.
  std::string kanji_head;
  for (int i = 0; i < 14; ++i) kanji_head += "\x93\x8c";
  const std::string kanji_tail = "T1" + std::string(12, ' ') + "J7";
  // Half-width katakana are one byte and one character each.
  const std::string katakana_head(28, '\xb1');
  // A double-byte character in bytes 28-29: characters 29-30 are bytes 30-31.
  const std::string straddling_head = std::string(27, 'x').append("\x93\x8c").append("A7");

  struct Case {
    const char* name;
    std::string record;
    const char* want;
  };
  const Case cases[] = {
      {"double-byte characters in the first 28 bytes", Record(kanji_head, kanji_tail),
       "ＪＡＳＭＭ"},
      {"half-width katakana in the first 28 bytes", Record(katakana_head, "T3"), "グロース"},
      {"double-byte character in bytes 28 and 29", Record(straddling_head, ""), "マザーズ"},
      {"ascii head", Record(kAsciiHead, "B "), "ヘラクレス"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore store;
    store.Write("GYOSEKI.DAT", c.record + c.record);
    EXPECT_EQ(MarketName(store.data_path(), 2), c.want);
  }
}

TEST(MarketNameTest, MissingRecordsGiveZero) {
  struct Case {
    const char* name;
    const char* file_name;  // nullptr: no file
    std::string bytes;
    std::int16_t code;
    const char* want;
  };
  const Case cases[] = {
      {"code beyond the end", "GYOSEKI.DAT", Record(kAsciiHead, "T1"), 2, "0"},
      {"largest code", "GYOSEKI.DAT", Record(kAsciiHead, "T1"), 32767, "0"},
      {"last record cut after the market code", "GYOSEKI.DAT",
       Record(kAsciiHead, "T1") + kAsciiHead + "T4", 2, "東証"},
      {"file name in another case", "gyoseki.dat", Record(kAsciiHead, "S1"), 1, "札証"},
      {"missing file", nullptr, "", 1, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore store;
    if (c.file_name != nullptr) store.Write(c.file_name, c.bytes);
    EXPECT_EQ(MarketName(store.data_path(), c.code), c.want);
    EXPECT_EQ(MarketListing(store.data_path()).MarketName(c.code), c.want);
    // Nothing is created and nothing changes.
    if (c.file_name == nullptr) {
      EXPECT_TRUE(std::filesystem::is_empty(store.root()));
    } else {
      EXPECT_EQ(store.Read(c.file_name), c.bytes);
    }
  }
}

}  // namespace
}  // namespace dovar7
