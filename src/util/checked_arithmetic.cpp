#include "util/checked_arithmetic.h"

#include "util/error.h"

namespace dovar7 {

void ThrowOverflow(const std::filesystem::path& file) { throw Error(kOverflow, file); }

}  // namespace dovar7
