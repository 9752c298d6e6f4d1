/*
 * These tests check how Error builds its text. Classic errors read "number: wording [detail]
 * (path)". Plain errors show only their own message but keep their number and path. ErrorFromErrno
 * and ErrorFromReadErrno map errno values to the program's numbered errors. WithFilesystemErrors
 * turns std::filesystem exceptions into Error.
 */
#include "util/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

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
    // The detail, such as "more", goes between the classic wording and the parenthesized path.
    EXPECT_STREQ(c.error.what(), c.what);
  }
  // Plain changes only the text; number() and path() still report what was given, and wording()
  // reports kPlain.
  const Error plain = Error::Plain(kTypeMismatch, "why", "f.csv");
  EXPECT_EQ(plain.number(), kTypeMismatch);
  EXPECT_EQ(plain.path(), "f.csv");
  EXPECT_EQ(plain.wording(), Wording::kPlain);
}

TEST(ErrorTest, ErrnoGivesTheClassicNumber) {
  // Several errno values share one number: ENOSPC, EDQUOT and EFBIG all give kDiskFull.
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
    // With a message as the third argument, the text is that message, but the number is still the
    // one mapped from errno.
    const Error plain = ErrorFromErrno(c.err, "x", "cannot write x");
    EXPECT_EQ(plain.number(), c.number);
    EXPECT_STREQ(plain.what(), "cannot write x");
  }
}

// Each file-system fault reads as the program's own numbered error with its
// path, and says why where the classic description does not; a read is
// never "cannot write". The classic wordings stay as they were.
TEST(ErrorTest, FileSystemFaultsAreNumberedAndSayWhy) {
  // For read-only file systems, file-size limits and quotas, a reason is appended after the
  // classic wording, since 61 or 70 alone does not say why. A read failing with EACCES becomes 75
  // ("reading is not permitted") rather than 70's "cannot write".
  const struct {
    const char* name;
    Error error;
    const char* what;
  } cases[] = {
      {"permission, writing", ErrorFromErrno(EACCES, "d/a.txt"),
       "70: 書き込みできません。 (d/a.txt)"},
      {"no space", ErrorFromErrno(ENOSPC, "d/a.txt"),
       "61: ディスクの空き容量が不足しています。 (d/a.txt)"},
      {"read-only file system", ErrorFromErrno(EROFS, "d/a.txt"),
       "70: 書き込みできません。 読み取り専用のファイルシステムです。 (d/a.txt)"},
      {"file-size limit", ErrorFromErrno(EFBIG, "d/a.txt"),
       "61: ディスクの空き容量が不足しています。 ファイルサイズの上限を超えました。 (d/a.txt)"},
      {"quota", ErrorFromErrno(EDQUOT, "d/a.txt"),
       "61: ディスクの空き容量が不足しています。 ディスク使用量の上限（クォータ）に達しました。 "
       "(d/a.txt)"},
      {"permission, reading", ErrorFromReadErrno(EACCES, "driver"),
       "75: パス名が無効です。 読み取りが許可されていません。 (driver)"},
      {"device, reading", ErrorFromReadErrno(EIO, "driver"),
       "57: デバイス I/O エラーです。 (driver)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.error.what(), c.what);
  }
}

// The standard library's faults read as the program's own, not as the
// library's "filesystem error: cannot create directories: ... [path]".
TEST(ErrorTest, LibraryFaultsReadAsTheProgramsOwn) {
  testing::TempFolder temp;
  const struct {
    const char* name;
    std::filesystem::path path;
    // When err is 0, file_size on a missing path supplies a real library fault. Both missing cases
    // fail with ENOENT, yet they are told apart: a missing file is 53, and a missing folder on the
    // way is 76.
    int err;  // 0: provoked on disk
    int number;
    std::string what;
  } cases[] = {
      {"missing file", temp.root() / "none.txt", 0, kFileNotFound,
       "53: ファイルが見つかりません。 (" + (temp.root() / "none.txt").string() + ")"},
      {"missing folder", temp.root() / "none" / "none.txt", 0, kPathNotFound,
       "76: パスが見つかりません。 (" + (temp.root() / "none" / "none.txt").string() + ")"},
      {"read-only file system", temp.root() / "ro", EROFS, kPermissionDenied,
       "70: 書き込みできません。 読み取り専用のファイルシステムです。 (" +
           (temp.root() / "ro").string() + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // WithFilesystemErrors runs the lambda and rethrows a filesystem_error as Error. The cast
      // discards the returned size.
      static_cast<void>(WithFilesystemErrors([&c]() -> std::uintmax_t {
        if (c.err != 0) {
          throw std::filesystem::filesystem_error("cannot create directories", c.path,
                                                  std::error_code(c.err, std::generic_category()));
        }
        return std::filesystem::file_size(c.path);
      }));
      // This line is reached only if no Error escapes the call.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), c.number);
      // The Error's path is the one carried by the filesystem_error, not the message's bracketed
      // form.
      EXPECT_EQ(e.path(), c.path);
      EXPECT_EQ(e.what(), c.what);
    }
  }
}

}  // namespace
}  // namespace dovar7
