#include "util/error.h"

#include <cerrno>
#include <system_error>

namespace dovar7 {
namespace {

std::string Compose(int number, const std::filesystem::path& path, const std::string& detail) {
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
    default:
      return "アプリケーション定義またはオブジェクト定義のエラーです。";
  }
}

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
      const bool folder_exists = parent.empty() || std::filesystem::is_directory(parent, ec);
      return Error(folder_exists ? kFileNotFound : kPathNotFound, path);
    }
    case ENOTDIR:
      return Error(kPathNotFound, path);
    case EACCES:
    case EPERM:
    case EROFS:
      return Error(kPermissionDenied, path);
    case ENAMETOOLONG:
    case EINVAL:
      return Error(kBadFileName, path);
    case ENOSPC:
    case EDQUOT:
      return Error(kDiskFull, path);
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

Error ErrorFromErrno(int err, const std::filesystem::path& path, std::string message) {
  return Error::Plain(ErrorFromErrno(err, path).number(), std::move(message), path);
}

Error ErrorFromFilesystem(const std::filesystem::filesystem_error& e) {
  return Error::Plain(ErrorFromErrno(e.code().value(), e.path1()).number(), e.what(), e.path1());
}

}  // namespace dovar7
