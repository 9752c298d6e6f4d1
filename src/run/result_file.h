#ifndef DOVAR7_RUN_RESULT_FILE_H_
#define DOVAR7_RUN_RESULT_FILE_H_

#include <filesystem>
#include <string>

#include "run/screening_run.h"

namespace dovar7 {

constexpr const char* kResultFileName = "DOVar7.TXT";

// Returns the bytes of the result file of `result`: Shift-JIS, CR LF line
// ends; line 1 the search date as " YYYYMMDD ", line 2 the hit count as " n ",
// then one line per hit: number, "code", "name", "market", close (up to 7
// significant digits), volume (up to 15), and the reserved field, separated
// by commas; numbers in general form with a leading zero below 1.
std::string FormatResultFile(const RunResult& result);

// Writes the result file to `path` through a temporary file renamed into
// place, so that a failed write leaves the previous result as it was.
// Throws Error when the file cannot be written.
void WriteResultFile(const std::filesystem::path& path, const RunResult& result);

}  // namespace dovar7

#endif  // DOVAR7_RUN_RESULT_FILE_H_
