/*
 * These tests check RecordFile, which holds a file's bytes and hands out fixed-size records
 * numbered from 1, reading zeros past the end. Read finds a file whose name differs in case and
 * treats a missing file as empty without creating it. A missing folder is error 76, and a folder
 * standing where the file should be is an access error.
 */
#include "util/record_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/expectations.h"
#include "testing/folder_files.h"
#include "testing/test_store.h"
#include "util/error.h"

namespace dovar7 {
namespace {

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> record) {
  return {record.begin(), record.end()};
}

// record_count counts only whole records: 14 bytes / 4 is 3. The partial fourth record is padded
// with zeros, and any later number, even 1000, is all zeros.
TEST(RecordFileTest, RecordsAtTheirOffsetsAndZerosBeyondTheEnd) {
  // Three 4-byte records and half of a fourth.
  const RecordFile file(std::string("AAAABBBBCCCCDD", 14), 4);
  struct Case {
    std::size_t n;
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {1, {'A', 'A', 'A', 'A'}}, {2, {'B', 'B', 'B', 'B'}}, {3, {'C', 'C', 'C', 'C'}},
      {4, {'D', 'D', 0, 0}},     {5, {0, 0, 0, 0}},         {1000, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(Bytes(file.Record(c.n)), c.want);
  }
  EXPECT_EQ(file.record_count(), 3u);
  EXPECT_EQ(file.size_in_bytes(), 14u);
}

TEST(RecordFileTest, ReadsAStoreFile) {
  testing::TempStore store;
  store.Write("Gyoseki.dat", "0123456789");
  // The file written as "Gyoseki.dat" is found under "GYOSEKI.DAT"; record 2 is bytes 5 through 9.
  const RecordFile file = RecordFile::Read(store.data_path() + "GYOSEKI.DAT", 5);
  EXPECT_EQ(Bytes(file.Record(2)), (std::vector<std::uint8_t>{'5', '6', '7', '8', '9'}));
}

TEST(RecordFileTest, MissingFileReadsEmptyAndIsNotCreated) {
  testing::TempStore store;
  store.Write("D/1/placeholder", "");
  // The last two ask for a file in a folder that exists under another case.
  for (const char* relative : {"GYOSEKI.DAT", "D/1/d1301", "d/1/d1301"}) {
    SCOPED_TRACE(relative);
    // "d/1/d1301" reads empty instead of raising 76, although only "D/1" exists.
    const RecordFile file = RecordFile::Read(store.data_path() + relative, 26);
    EXPECT_EQ(file.size_in_bytes(), 0u);
    EXPECT_EQ(Bytes(file.Record(1)), std::vector<std::uint8_t>(26, 0));
    EXPECT_FALSE(std::filesystem::exists(store.root() / relative));
  }
  // Reading added nothing; D/1 still holds only its placeholder.
  EXPECT_EQ(testing::NamesIn(store.root() / "D/1").size(), 1u);
}

TEST(RecordFileTest, MissingFolderIsError76) {
  testing::TempStore store;
  if (const auto e =
          testing::ExpectError([&] { RecordFile::Read(store.data_path() + "d/1/d1301", 26); })) {
    EXPECT_EQ(e->number(), kPathNotFound);
  }
  // A failed read creates no folder on the way.
  EXPECT_FALSE(std::filesystem::exists(store.root() / "d"));
}

TEST(RecordFileTest, FolderInPlaceOfTheFileIsAnAccessError) {
  testing::TempStore store;
  // Writing a file inside "d/1/d1301" makes that path a folder.
  store.Write("d/1/d1301/x", "");
  if (const auto e =
          testing::ExpectError([&] { RecordFile::Read(store.data_path() + "d/1/d1301", 26); })) {
    EXPECT_EQ(e->number(), kPathFileAccessError);
  }
}

}  // namespace
}  // namespace dovar7
