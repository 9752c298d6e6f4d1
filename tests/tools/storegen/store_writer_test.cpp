/*
 * These tests check the store generator's writers. SjisField fits UTF-8 text into a fixed number
 * of Shift-JIS bytes. DriverText produces a driver file that startup reading parses back to the
 * same store path. WriteMasterLists reports a failed write with the failing file's path.
 * MasterListBytes lays out one 20-byte record per code, split across numbered lists.
 */
#include "storegen/store_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "run/startup.h"
#include "testing/failing_file_system.h"
#include "testing/test_store.h"
#include "util/shift_jis.h"

namespace dovar7::tools {
namespace {

using dovar7::testing::TempStore;

// Width is in bytes: a kanji takes two and half-width katakana one. A character that would cross
// the width is dropped and a space fills the gap. For example, "a" plus seven kanji is 15 bytes,
// an eighth kanji would reach 17, so one space pads the field to 16.
TEST(SjisFieldTest, CutsOnCharacterBoundaries) {
  struct Case {
    const char* name;
    const char* utf8;
    std::size_t width;
    std::string want;  // Shift-JIS
  };
  const Case cases[] = {
      {"padded", "東洋", 16, Utf8ToSjis("東洋") + std::string(12, ' ')},
      {"nine characters cut to eight", "東洋水産東洋水産東", 16, Utf8ToSjis("東洋水産東洋水産")},
      {"a double-byte character never split", "a東洋水産東洋水産", 16,
       Utf8ToSjis("a東洋水産東洋水") + " "},
      {"half-width katakana is one byte", "ﾃｽﾄ建設", 8, Utf8ToSjis("ﾃｽﾄ建設") + " "},
      {"market code", "T1", 2, "T1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SjisField(c.utf8, c.width), c.want);
  }
}

// A store folder with a comma in its name is quoted in "driver", so the
// program reads the whole path back.
TEST(DriverTextTest, ProgramReadsThePathBack) {
  TempStore temp;
  // The comma in the folder name is what makes DriverText quote the path.
  const std::filesystem::path store = temp.root() / "market, 2025" / "store";
  WriteStoreBase(store);
  WriteFile(temp.root() / "driver", DriverText(store));
  Session session;
  ReadStartupFiles(session, temp.root());
  // The session's data path is the store folder with a trailing slash added.
  EXPECT_EQ(session.data_path, store.string() + "/");
  // A path containing a double quote is refused with runtime_error instead of being written.
  EXPECT_THROW(DriverText(temp.root() / "say\"hi"), std::runtime_error);
}

// A failure at any step of writing a store file is an error that names it.
TEST(WriteFileTest, AFailedWriteNamesTheFile) {
  const struct {
    const char* name;
    // Writes are counted from 1.
    int fails_at;  // the write that fails
  } cases[] = {{"the first file", 1}, {"the third of a store's nine lists", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore temp;
    testing::FailingFileSystem disk;
    disk.FailWrite(c.fails_at, ENOSPC);
    const Listing listings[] = {{1301, "x", "T1"}};
    try {
      WriteMasterLists(temp.root() / "store", listings, disk);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      // The expected name assumes the n-th write goes to INDEXn, so a failure at write 3 must name
      // store/INDEX3.
      const std::string named = (temp.root() / "store" / ("INDEX" + std::to_string(c.fails_at)));
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }
}

TEST(MasterListBytesTest, RecordOfACode) {
  const Listing listings[] = {{1301, "東洋水産", "T1"}, {2000, "x", "T2"}, {2001, "y", "T2"}};
  // List 1 holds 1000 records of 20 bytes each, 20000 bytes in all.
  const std::string list1 = MasterListBytes(listings, 1);
  ASSERT_EQ(list1.size(), 20000u);
  // As these offsets show, a code sits at record code minus 1001: 1301 is record 300 and 2000 is
  // record 999. The record starts with the code as a little-endian float, where 1301.0f is
  // 0x44A2A000.
  EXPECT_EQ(list1.substr(20 * 300, 4), std::string("\x00\xA0\xA2\x44", 4));  // 1301 as a single
  // The 16 bytes after the code hold the name as a padded Shift-JIS field.
  EXPECT_EQ(list1.substr(20 * 300 + 4, 16), SjisField("東洋水産", 16));
  EXPECT_EQ(list1.substr(20 * 999, 4), std::string("\x00\x00\xFA\x44", 4));  // 2000 in "INDEX1"
  EXPECT_EQ(list1.find_first_not_of('\0', 20 * 999 + 20), std::string::npos);
  // Code 2001 falls past list 1, so it opens list 2 at record 0; its float is 0x44FA2000.
  EXPECT_EQ(MasterListBytes(listings, 2).substr(0, 4), std::string("\x00\x20\xFA\x44", 4));
}

}  // namespace
}  // namespace dovar7::tools
