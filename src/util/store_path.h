#ifndef DOVAR7_UTIL_STORE_PATH_H_
#define DOVAR7_UTIL_STORE_PATH_H_

#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>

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

// Resolves store paths as ResolveStorePath does, but lists each folder at
// most once: a run that opens thousands of files of a store whose names have
// another letter case pays one listing per folder, not one per file.
// Listings are taken when first needed and never refreshed, so one cache
// serves one run; a file created later under another case is not found.
class StoreNameCache {
 public:
  // Returns what ResolveStorePath(path) returns, as far as the folders'
  // listings at the time they were taken tell.
  std::filesystem::path Resolve(const std::filesystem::path& path);

  // Forgets every listing.
  void Clear() { folders_.clear(); }

 private:
  struct Folder {
    std::filesystem::path resolved;         // as it exists, or as asked when it does not
    std::unordered_set<std::string> names;  // as listed
    std::unordered_map<std::string, std::string> by_lower;  // lower case -> first listed
  };
  const Folder& FolderOf(const std::filesystem::path& folder);

  std::unordered_map<std::string, Folder> folders_;  // by the folder's path as asked
};

}  // namespace dovar7

#endif  // DOVAR7_UTIL_STORE_PATH_H_
