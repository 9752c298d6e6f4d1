#include "util/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testing/temp_folder.h"

namespace dovar7 {
namespace {

TEST(ErrorTest, WhatFollowsTheWording) {
  const struct {
    const char* name;
    Error error;
    const char* what;
  } cases[] = {
      {"classic", Error(kFileNotFound, "d/1/d1301"), "53: ファイルが見つかりません。 (d/1/d1301)"},
      {"classic with a detail", Error(kDiskFull, "a.txt", "more"),
       "61: ディスクの空き容量が不足しています。 more (a.txt)"},
      {"plain", Error::Plain(kBadRecordNumber, "m.sqlite: the bars are damaged", "m.sqlite"),
       "m.sqlite: the bars are damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.error.what(), c.what);
  }
  const Error plain = Error::Plain(kTypeMismatch, "why", "f.csv");
  EXPECT_EQ(plain.number(), kTypeMismatch);
  EXPECT_EQ(plain.path(), "f.csv");
  EXPECT_EQ(plain.wording(), Wording::kPlain);
}

TEST(ErrorTest, ErrnoGivesTheClassicNumber) {
  const struct {
    int err;
    int number;
  } cases[] = {
      {ENOSPC, kDiskFull},          {EDQUOT, kDiskFull},      {EFBIG, kDiskFull},
      {ENOMEM, kOutOfMemory},       {EIO, kDeviceIoError},    {EACCES, kPermissionDenied},
      {ENAMETOOLONG, kBadFileName}, {ENOTDIR, kPathNotFound}, {EBUSY, kPathFileAccessError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(ErrorFromErrno(c.err, "x").number(), c.number);
    const Error plain = ErrorFromErrno(c.err, "x", "cannot write x");
    EXPECT_EQ(plain.number(), c.number);
    EXPECT_STREQ(plain.what(), "cannot write x");
  }
}

// The library's own text is kept, so that a message reads as it did before
// the fault became an Error.
TEST(ErrorTest, FileSystemFaultsKeepTheLibrarysText) {
  testing::TempFolder temp;
  const struct {
    const char* name;
    std::filesystem::path path;
    int number;
  } cases[] = {
      {"missing file", temp.root() / "none.txt", kFileNotFound},
      {"missing folder", temp.root() / "none" / "none.txt", kPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string library_text;
    try {
      static_cast<void>(std::filesystem::file_size(c.path));
    } catch (const std::filesystem::filesystem_error& e) {
      library_text = e.what();
    }
    try {
      static_cast<void>(WithFilesystemErrors([&c] { return std::filesystem::file_size(c.path); }));
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_EQ(e.path(), c.path);
      EXPECT_EQ(e.what(), library_text);
    }
  }
}

}  // namespace
}  // namespace dovar7
