#ifndef DOVAR7_UTIL_ERROR_H_
#define DOVAR7_UTIL_ERROR_H_

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace dovar7 {

// The classic run-time error numbers that the program reports and branches on.
enum ErrorNumber : int {
  kInvalidProcedureCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kUserInterrupt = 18,
  kBadFileName = 52,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// Returns the standard Japanese description of a run-time error number, or a
// generic text for a number without one.
std::string_view ErrorDescription(int number);

// How an Error words itself.
enum class Wording {
  // The classic way: "<number>: <description>", then " <detail>" and
  // " (<path>)" when present; the front ends show the number and description.
  kClassic,
  // The detail alone, for a fault the classic program never had (a damaged
  // market archive, a malformed import file, a wrong command line): the front
  // ends show it as it is, and the number only sorts it.
  kPlain,
};

// A fault that comes from the input or the environment, never from a broken
// invariant (that is an assert): the classic run-time error number, its
// standard Japanese description and the path involved (empty when none).
// `detail`, when given, says more than the classic description can. what()
// follows `wording`.
class Error : public std::runtime_error {
 public:
  explicit Error(int number, std::filesystem::path path = {}, std::string detail = {},
                 Wording wording = Wording::kClassic);

  // Returns the error numbered `number` whose what() is `message` alone.
  static Error Plain(int number, std::string message, std::filesystem::path path = {}) {
    return Error(number, std::move(path), std::move(message), Wording::kPlain);
  }

  int number() const { return number_; }
  std::string_view description() const { return ErrorDescription(number_); }
  const std::filesystem::path& path() const { return path_; }
  const std::string& detail() const { return detail_; }
  Wording wording() const { return wording_; }

 private:
  int number_;
  std::filesystem::path path_;
  std::string detail_;
  Wording wording_;
};

// Returns the error for a failed system call on `path` with errno value `err`.
// A missing file is 53 when its folder exists and 76 when the folder is missing.
// Where the classic description does not say why, the detail does: a
// read-only file system (70), a quota or a file-size limit (61).
Error ErrorFromErrno(int err, const std::filesystem::path& path);
// Returns the error for a failed read of `path` (its open, status or read)
// with errno value `err`: as ErrorFromErrno, but a file that may not be read
// is 75 with the reason in words, never 70, which says "cannot write".
Error ErrorFromReadErrno(int err, const std::filesystem::path& path);
// Returns ErrorFromErrno(err, path) worded plainly as `message`.
Error ErrorFromErrno(int err, const std::filesystem::path& path, std::string message);

// Returns the standard library's file-system fault `e` as ErrorFromErrno
// gives its code for its first path: the classic number and description, the
// reason in words and the path, never the library's own text.
Error ErrorFromFilesystem(const std::filesystem::filesystem_error& e);

// Returns fn(), a call of the standard file-system library, throwing its
// filesystem_error as ErrorFromFilesystem does.
template <typename Fn>
auto WithFilesystemErrors(Fn&& fn) -> decltype(fn()) {
  try {
    return fn();
  } catch (const std::filesystem::filesystem_error& e) {
    throw ErrorFromFilesystem(e);
  }
}

}  // namespace dovar7

#endif  // DOVAR7_UTIL_ERROR_H_
