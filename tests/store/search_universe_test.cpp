/*
 * Checks how BuildSearchUniverse writes KENKUBUN.TBL as 70-byte records of a four-character code,
 * a 20-byte name field and 46 zero bytes, and what it shows an observer. The category picks the
 * source of codes: by default the master lists INDEX1, INDEX2 and so on in order, category 1 the
 * code table T0Code.Tbl, category 13 a user list Myfund<n>.txt. Names come from the master-list
 * records of the codes, and an error keeps the records written before it.
 */
#include "store/search_universe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_store.h"
#include "util/coding.h"
#include "util/error.h"
#include "util/shift_jis.h"

namespace dovar7 {
namespace {

// Keeps every status line as "<line number>:<text>" and every message as "<title>|<text>", in the
// order shown, for the tests to compare.
class Recorder : public UniverseObserver {
 public:
  void ShowStatus(StatusLine line, std::string_view text) override {
    status.push_back(std::to_string(static_cast<int>(line)) + ":" + std::string(text));
  }
  void ShowMessage(std::string_view title, std::string_view text) override {
    messages.push_back(std::string(title) + "|" + std::string(text));
  }
  std::vector<std::string> status, messages;
};

// A master list whose record r holds (codes[i], names[i]) for r = records[i].
std::string MasterList(const std::vector<std::pair<int, float>>& records,
                       std::string_view sjis_name) {
  std::string bytes;
  for (const auto& [r, code] : records) {
    // Record r, counted from 1, covers bytes 20*(r-1) to 20*r; growing to 20*r leaves zero bytes
    // in every record not given, e.g. records 1 to 300 before record 301 at byte 6000.
    bytes.resize(std::max(bytes.size(), static_cast<std::size_t>(20 * r)), '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data()) + 20 * (r - 1);
    EncodeSingle(p, code);
    std::string name(sjis_name);
    name.resize(16, ' ');
    std::copy(name.begin(), name.end(), p + 4);
  }
  return bytes;
}

// The universe record the builder must write for `code` and 16 name bytes.
std::string UniverseRecord(std::string_view code, std::string_view name16) {
  // The 16 name bytes and four blanks make the 20-byte name field; with the four code characters
  // and 46 zero bytes the record is 70 bytes.
  std::string record(code);
  record += name16;
  record += "    ";
  record.append(46, '\0');
  return record;
}

TEST(SearchUniverseTest, AllInstrumentsInListOrder) {
  testing::TempStore store;
  const std::string name = Utf8ToSjis("日本水産");  // 8 bytes
  store.Write("INDEX1", MasterList({{301, 1301}, {302, 1302}}, name));
  store.Write("INDEX9", MasterList({{1000, 10000}}, "ZZ"));  // INDEX5 and others missing
  Recorder recorder;
  BuildSearchUniverse(store.data_path(), {}, recorder);
  const std::string name16 = name + "        ";
  // Records follow INDEX1 then INDEX9, each in record order; the code 10000 appears as "1000" in
  // the four-character code field.
  EXPECT_EQ(store.Read("KENKUBUN.TBL"), UniverseRecord("1301", name16) +
                                            UniverseRecord("1302", name16) +
                                            UniverseRecord("1000", "ZZ              "));
  ASSERT_EQ(recorder.status.size(), 3u);
  EXPECT_EQ(recorder.status[0], "1:銘柄数: 1  銘柄 1301 日本水産        ");
  EXPECT_TRUE(recorder.messages.empty());
  // A missing master list is passed over without a message and is not created.
  EXPECT_FALSE(std::filesystem::exists(store.root() / "INDEX5"));  // nothing created
}

TEST(SearchUniverseTest, CodeTableKeepsDuplicatesAndDropsCodesNotInTheirList) {
  testing::TempStore store;
  // Code 1301 is record 301 of INDEX1, 2000 record 1000 and 1005 record 5 of INDEX1, and 2001
  // record 1 of INDEX2.
  store.Write("INDEX1", MasterList({{301, 1301}, {1000, 2000}, {5, 9999}}, "A"));
  store.Write("INDEX2", MasterList({{1, 2001}}, "B"));
  // 1305: empty record; 1005: a record holding another code; 4321: no list.
  store.Write("T0Code.Tbl", "1301\r\n2000\r\n1301\r\n1305\r\n1005\r\n4321\r\n2001\r\n");
  Recorder recorder;
  BuildSearchUniverse(store.data_path(), {1, ""}, recorder);
  // Codes come in table order with the repeated 1301 kept twice, and the three codes without a
  // matching record are dropped without any message.
  EXPECT_EQ(store.Read("KENKUBUN.TBL"), UniverseRecord("1301", "A               ") +
                                            UniverseRecord("2000", "A               ") +
                                            UniverseRecord("1301", "A               ") +
                                            UniverseRecord("2001", "B               "));
  EXPECT_TRUE(recorder.messages.empty());
}

TEST(SearchUniverseTest, UserListPairsAfterATitle) {
  testing::TempStore store;
  store.Write(
      "Myfund7.txt",
      Utf8ToSjis("\"お気に入り\"\r\n1301,\"日本水産\"\r\n7203,トヨタ自動車株式会社ほか\r\n"));
  Recorder recorder;
  // Category 13 reads Myfund<n>.txt with n the second value, here Myfund7.txt; after its title
  // line each line is a code and a name, quoted or not.
  BuildSearchUniverse(store.data_path(), {13, "7"}, recorder);
  // Each name field is the 16-character name and four blanks, cut at 20
  // bytes: the second name keeps ten double-byte characters.
  const std::string records = store.Read("KENKUBUN.TBL");
  ASSERT_EQ(records.size(), 140u);
  EXPECT_EQ(records.substr(0, 70), UniverseRecord("1301", Utf8ToSjis("日本水産        ")));
  // The second name is 24 bytes in Shift-JIS, so only its first ten characters, 20 bytes, fit the
  // name field.
  EXPECT_EQ(records.substr(70, 24), "7203" + Utf8ToSjis("トヨタ自動車株式会社"));
  ASSERT_EQ(recorder.status.size(), 2u);
  EXPECT_EQ(recorder.status[1], "1:銘柄数: 2  銘柄 7203 トヨタ自動車株式会社ほか    ");
}

TEST(SearchUniverseTest, UserListNameIsCutOnACharacterBoundary) {
  // "A" and ten double-byte characters: 21 bytes, and the 20-byte cut would
  // split the tenth character; it is left out whole and a blank takes its place.
  testing::TempStore store;
  store.Write("Myfund1.txt", Utf8ToSjis("t\r\n1301,Aトヨタ自動車株式会社\r\n"));
  Recorder recorder;
  BuildSearchUniverse(store.data_path(), {13, "1"}, recorder);
  // Bytes 4 to 23 are the name field: "A" and nine double-byte characters make 19 bytes, and a
  // blank fills the twentieth.
  EXPECT_EQ(store.Read("KENKUBUN.TBL").substr(4, 20), Utf8ToSjis("Aトヨタ自動車株式会 "));
}

TEST(SearchUniverseTest, ErrorsAreReportedAndTheRecordsBeforeThemKept) {
  const struct {
    const char* name;
    int category;
    const char* user_list;  // content of Myfund1.txt, nullptr: none
    std::size_t want_records;
    const char* want_message;
  } cases[] = {
      {"missing code table", 2, nullptr, 0,
       "エラー番号　 53|検索対象の銘柄ファイルがありません。\n\rもう一度選択し直して下さい。"},
      {"missing user list", 13, nullptr, 0,
       "エラー番号　 53|検索対象の銘柄ファイルがありません。\n\rもう一度選択し直して下さい。"},
      {"user list ending inside a pair", 13, "title\r\n1301,A\r\n1302\r\n", 1,
       "エラー番号　 62|読み込み中にエラーが発生しました。\n\rもう一度読み込みして下さい。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore store;
    // Ten old records stand in KENKUBUN.TBL; afterwards the file holds only the records written
    // before the error, so it is rewritten, not overlaid.
    store.Write("KENKUBUN.TBL", std::string(700, 'x'));  // an earlier universe
    if (c.user_list != nullptr) store.Write("Myfund1.txt", c.user_list);
    Recorder recorder;
    const UniverseBuild build = BuildSearchUniverse(store.data_path(), {c.category, "1"}, recorder);
    EXPECT_EQ(store.Read("KENKUBUN.TBL").size(), 70 * c.want_records);
    EXPECT_TRUE(build.error.has_value());
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0], c.want_message);
  }
}

TEST(SearchUniverseTest, LinkedUniverseFileIsReplacedNotWrittenThrough) {
  testing::TempStore store;
  const std::string master = MasterList({{301, 1301}}, "A");
  store.Write("INDEX1", master);
  // KENKUBUN.TBL is made a relative link to INDEX1, so writing through it would change the master
  // list.
  std::filesystem::create_symlink("INDEX1", store.root() / "KENKUBUN.TBL");
  Recorder recorder;
  const UniverseBuild build = BuildSearchUniverse(store.data_path(), {}, recorder);
  EXPECT_EQ(store.Read("INDEX1"), master);
  EXPECT_FALSE(std::filesystem::is_symlink(store.root() / "KENKUBUN.TBL"));
  EXPECT_EQ(store.Read("KENKUBUN.TBL"), UniverseRecord("1301", "A               "));
  EXPECT_EQ(build.records, store.Read("KENKUBUN.TBL"));
  EXPECT_TRUE(recorder.messages.empty());
}

TEST(SearchUniverseTest, UnwritableUniverseFileKeepsTheUniverseBuiltWithAWarning) {
  testing::TempStore store;
  store.Write("INDEX1", MasterList({{301, 1301}, {302, 1302}}, "A"));
  // A folder in its place cannot be replaced, whoever runs the test.
  store.Write("KENKUBUN.TBL/keep", "");
  Recorder recorder;
  const UniverseBuild build = BuildSearchUniverse(store.data_path(), {}, recorder);
  // Failing to save is not an error: the records are still returned, not_saved is set and one
  // message names the file and says the search goes on with them.
  EXPECT_FALSE(build.error.has_value());
  ASSERT_TRUE(build.not_saved.has_value());
  EXPECT_EQ(build.records, UniverseRecord("1301", "A               ") +
                               UniverseRecord("1302", "A               "));
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_NE(recorder.messages[0].find("KENKUBUN.TBL"), std::string::npos) << recorder.messages[0];
  EXPECT_NE(recorder.messages[0].find("このまま検索します"), std::string::npos);
}

TEST(SearchUniverseTest, MissingStoreFolderIsError76) {
  testing::TempStore store;
  Recorder recorder;
  // With no store folder the message carries error 76 rather than the 53 of a missing source file.
  BuildSearchUniverse(store.data_path() + "nowhere/", {}, recorder);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0],
            "エラー番号　 76|検索対象の銘柄ファイルがありません。\n\rもう一度選択し直して下さい。");
}

// Odd items of code tables and user lists: each case writes one file and
// lists the codes of the universe built from it, then the error reported.
TEST(SearchUniverseTest, OddItemsOfCodeTablesAndUserLists) {
  struct Case {
    const char* name;
    int category;       // 1: "T0Code.Tbl", 13: "Myfund1.txt"
    const char* items;  // the file's content
    std::vector<std::string> want_codes;
    int want_error;  // 0: none
  };
  // 1E39 is above the largest single and 1E400 above the largest double; 1E10 fits a single but
  // not a 32-bit record number, and codes before a bad one stay.
  const Case cases[] = {
      // A code is a single: 2000.00001 is 2000.
      {"code just above a whole number", 1, "2000.00001\r\n", {"2000"}, 0},
      {"comma before each line end", 1, "1301,\r\n2000,\r\n", {"1301", "2000"}, 0},
      {"code below 1 has no record", 1, "1301\r\n-5\r\n2000\r\n", {"1301"}, kBadRecordNumber},
      {"code 0 has no record", 1, "0\r\n", {}, kBadRecordNumber},
      {"code beyond a double", 1, "1301\r\n1E400\r\n", {"1301"}, kOverflow},
      {"code beyond a single", 1, "1E39\r\n", {}, kOverflow},
      {"code beyond a 32-bit record number", 1, "1301\r\n1E10\r\n", {"1301"}, kOverflow},
      {"user list pairs with a comma at each line end",
       13,
       "title,\r\n2000,ALPHA,\r\n2001,BETA,\r\n",
       {"2000", "2001"},
       0},
      {"user list code beyond a single", 13, "t\r\n1301,A\r\n1E39,B\r\n", {"1301"}, kOverflow},
      {"user list code beyond a double", 13, "t\r\n1E400,B\r\n", {}, kOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore store;
    store.Write("INDEX1", MasterList({{301, 1301}, {1000, 2000}}, "A"));
    store.Write("INDEX2", MasterList({{1, 2001}}, "B"));
    store.Write(c.category == 13 ? "Myfund1.txt" : "T0Code.Tbl", c.items);
    Recorder recorder;
    BuildSearchUniverse(store.data_path(), {c.category, "1"}, recorder);
    const std::string universe = store.Read("KENKUBUN.TBL");
    std::vector<std::string> codes;
    // Each whole 70-byte record gives its four-character code.
    for (std::size_t at = 0; at + 70 <= universe.size(); at += 70) {
      codes.push_back(universe.substr(at, 4));
    }
    EXPECT_EQ(codes, c.want_codes);
    if (c.want_error == 0) {
      EXPECT_TRUE(recorder.messages.empty());
    } else {
      ASSERT_EQ(recorder.messages.size(), 1u);
      EXPECT_TRUE(recorder.messages[0].starts_with("エラー番号　 " + std::to_string(c.want_error) +
                                                   "|読み込み中にエラーが発生しました。"))
          << recorder.messages[0];
    }
  }
}

}  // namespace
}  // namespace dovar7
