/*
 * Raises overflow, Error 6, naming the data file, out of line.
 */
#include "util/checked_arithmetic.h"

#include <filesystem>

#include "util/error.h"

namespace dovar7 {

void ThrowOverflow(const std::string& file) { throw Error(kOverflow, std::filesystem::path(file)); }

}  // namespace dovar7
