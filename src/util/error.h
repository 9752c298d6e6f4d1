#ifndef DOVAR7_UTIL_ERROR_H_
#define DOVAR7_UTIL_ERROR_H_

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dovar7 {

// The classic run-time error numbers that the program reports and branches on.
enum ErrorNumber : int {
  kOverflow = 6,
  kSubscriptOutOfRange = 9,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kBadFileName = 52,
  kFileNotFound = 53,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// Returns the standard Japanese description of a run-time error number, or a
// generic text for a number without one.
std::string_view ErrorDescription(int number);

// A file-system or arithmetic fault, with the classic run-time error number,
// its standard Japanese description and the path involved (empty when none).
// `detail`, when given, says more than the classic description can.
// what() is "<number>: <description>", then " <detail>" and " (<path>)" when present.
class Error : public std::runtime_error {
 public:
  explicit Error(int number, std::filesystem::path path = {}, std::string detail = {});

  int number() const { return number_; }
  std::string_view description() const { return ErrorDescription(number_); }
  const std::filesystem::path& path() const { return path_; }
  const std::string& detail() const { return detail_; }

 private:
  int number_;
  std::filesystem::path path_;
  std::string detail_;
};

// Returns the error for a failed system call on `path` with errno value `err`.
// A missing file is 53 when its folder exists and 76 when the folder is missing.
Error ErrorFromErrno(int err, const std::filesystem::path& path);

}  // namespace dovar7

#endif  // DOVAR7_UTIL_ERROR_H_
