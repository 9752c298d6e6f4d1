#ifndef DOVAR7_UTIL_STORE_PATH_H_
#define DOVAR7_UTIL_STORE_PATH_H_

#include <filesystem>

namespace dovar7 {

// Returns the path under which the file or folder `path` exists, matching
// names without regard to (ASCII) letter case: the exact path when it exists,
// otherwise each missing component is looked up case-insensitively in its
// resolved parent folder. A store copied from a case-insensitive file system
// keeps whatever case its names had ("DATE.WEK", "date.wek", "Date.Wek").
// A component without a match, and every one after it, stay as given, so that
// opening the result reports the missing file or folder ("D/1/d1302" for
// "d/1/d1302" when only the folder "D/1" exists).
std::filesystem::path ResolveStorePath(const std::filesystem::path& path);

}  // namespace dovar7

#endif  // DOVAR7_UTIL_STORE_PATH_H_
