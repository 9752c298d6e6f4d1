/*
 * Turns run-time error numbers and operating-system failures into Error exceptions.
 * ErrorDescription gives each number its Japanese text, and Compose joins number, text, detail and
 * path into the classic what() string, used unless the wording is plain. ErrorFromErrno maps an
 * errno to a number and detail, ErrorFromReadErrno overrides the permission cases for reads, and
 * ErrorFromFilesystem routes library faults through the same mapping.
 */
#include "util/error.h"

#include <cerrno>
#include <system_error>

namespace dovar7 {
namespace {

// Detail for EROFS, shared by the write and read mappings so both say the same.
constexpr const char* kReadOnlyWords = "読み取り専用のファイルシステムです。";

std::string Compose(int number, const std::filesystem::path& path, const std::string& detail) {
  // Compose(53, "a/b.dat", "") gives "53: ファイルが見つかりません。 (a/b.dat)"; a detail goes before the path.
  std::string text = std::to_string(number) + ": " + std::string(ErrorDescription(number));
  if (!detail.empty()) text += " " + detail;
  if (!path.empty()) text += " (" + path.string() + ")";
  return text;
}

}  // namespace

std::string_view ErrorDescription(int number) {
  switch (number) {
    case kInvalidProcedureCall:
      return "プロシージャの呼び出し、または引数が不正です。";
    case kOverflow:
      return "オーバーフローしました。";
    case kOutOfMemory:
      return "メモリが不足しています。";
    case kSubscriptOutOfRange:
      return "インデックスが有効範囲にありません。";
    case kDivisionByZero:
      return "0 で除算しました。";
    case kTypeMismatch:
      return "型が一致しません。";
    case kBadFileName:
      return "ファイル名または番号が不正です。";
    case kFileNotFound:
      return "ファイルが見つかりません。";
    case kFileAlreadyOpen:
      return "ファイルは既に開かれています。";
    case kDeviceIoError:
      return "デバイス I/O エラーです。";
    case kDiskFull:
      return "ディスクの空き容量が不足しています。";
    case kInputPastEndOfFile:
      return "ファイルにこれ以上データがありません。";
    case kBadRecordNumber:
      return "レコード番号が不正です。";
    case kPermissionDenied:
      return "書き込みできません。";
    case kPathFileAccessError:
      return "パス名が無効です。";
    case kPathNotFound:
      return "パスが見つかりません。";
    // Numbers without a case, kUserInterrupt among them, fall here.
    default:
      return "アプリケーション定義またはオブジェクト定義のエラーです。";
  }
}

// runtime_error is initialised first, so Compose reads path and detail before the members move
// them out; a plain error's what() is the detail alone, even when empty.
Error::Error(int number, std::filesystem::path path, std::string detail, Wording wording)
    : std::runtime_error(wording == Wording::kPlain ? detail : Compose(number, path, detail)),
      number_(number),
      path_(std::move(path)),
      detail_(std::move(detail)),
      wording_(wording) {}

Error ErrorFromErrno(int err, const std::filesystem::path& path) {
  switch (err) {
    case ENOENT: {
      std::error_code ec;
      const std::filesystem::path parent = path.parent_path();
      // An empty parent means a bare name in the current folder, counted as existing; a failing
      // is_directory sets ec and yields false, so the folder counts as missing (76).
      const bool folder_exists = parent.empty() || std::filesystem::is_directory(parent, ec);
      return Error(folder_exists ? kFileNotFound : kPathNotFound, path);
    }
    case ENOTDIR:
      return Error(kPathNotFound, path);
    case EACCES:
    case EPERM:
      return Error(kPermissionDenied, path);
    case EROFS:
      return Error(kPermissionDenied, path, kReadOnlyWords);
    case ENAMETOOLONG:
    case EINVAL:
      return Error(kBadFileName, path);
    case ENOSPC:
      return Error(kDiskFull, path);
    case EDQUOT:
      return Error(kDiskFull, path, "ディスク使用量の上限（クォータ）に達しました。");
    case EFBIG:
      return Error(kDiskFull, path, "ファイルサイズの上限を超えました。");
    case ENOMEM:
      return Error(kOutOfMemory, path);
    case EIO:
      return Error(kDeviceIoError, path);
    default:
      return Error(kPathFileAccessError, path);
  }
}

Error ErrorFromReadErrno(int err, const std::filesystem::path& path) {
  switch (err) {
    case EACCES:
    case EPERM:
      // The classic program met a file it may not open as a path or file
      // access error; 70 says "cannot write", which reading never does.
      return Error(kPathFileAccessError, path, "読み取りが許可されていません。");
    case EROFS:  // only a write meets it; a read that does is no write either
      return Error(kPathFileAccessError, path, kReadOnlyWords);
    default:
      return ErrorFromErrno(err, path);
  }
}

Error ErrorFromErrno(int err, const std::filesystem::path& path, std::string message) {
  // The number comes from the classic mapping, but the detail it built is dropped for `message`.
  return Error::Plain(ErrorFromErrno(err, path).number(), std::move(message), path);
}

Error ErrorFromFilesystem(const std::filesystem::filesystem_error& e) {
  // Only codes in the system or generic category are errno values; any other category goes out as
  // 75 with the library's own text.
  if (e.code().category() == std::system_category() ||
      e.code().category() == std::generic_category()) {
    return ErrorFromErrno(e.code().value(), e.path1());
  }
  return Error::Plain(kPathFileAccessError, e.what(), e.path1());
}

}  // namespace dovar7
