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
    case 5:
      return "プロシージャの呼び出し、または引数が不正です。";
    case kOverflow:
      return "オーバーフローしました。";
    case 7:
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
    case 55:
      return "ファイルは既に開かれています。";
    case 57:
      return "デバイス I/O エラーです。";
    case 61:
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

Error::Error(int number, std::filesystem::path path, std::string detail)
    : std::runtime_error(Compose(number, path, detail)),
      number_(number),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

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
      return Error(61, path);
    case EFBIG:
      return Error(61, path, "ファイルサイズの上限を超えました。");
    case ENOMEM:
      return Error(7, path);
    case EIO:
      return Error(57, path);
    default:
      return Error(kPathFileAccessError, path);
  }
}

}  // namespace dovar7
