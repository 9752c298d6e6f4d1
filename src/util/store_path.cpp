/*
 * Finds the spelling under which a store path exists by matching each missing component
 * case-insensitively against its parent folder's listing. It either lists folders afresh on every
 * call or uses a cache that lists each folder once. Both resolve the parent first, recursively,
 * and then look the name up in the resolved parent. In the cache, Resolve and FolderOf call each
 * other, one level up the path per step, and each listing is kept under the folder path as asked.
 */
#include "util/store_path.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace dovar7 {
namespace {

namespace fs = std::filesystem;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return Lower(c); });
  return text;
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  // symlink_status counts a dangling symbolic link as existing; any error while reading the status
  // counts as missing.
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

fs::path ResolveStorePath(const fs::path& path) {
  if (Exists(path)) return path;
  const fs::path name = path.filename();
  const fs::path parent = path.parent_path();
  // A path with no file name, such as a root or one ending in a separator, or a root that is its
  // own parent, is returned as given; this ends the recursion.
  if (name.empty() || parent == path) return path;
  const fs::path resolved_parent = parent.empty() ? fs::path(".") : ResolveStorePath(parent);
  // Without a match the name stays as asked, in the folder as found: a file
  // missing from a folder that exists under another case is a missing file,
  // not a missing folder.
  const fs::path unmatched = parent.empty() ? path : resolved_parent / name;
  std::error_code ec;
  fs::directory_iterator it(resolved_parent, ec);
  if (ec) return unmatched;
  const std::string wanted = name.string();
  for (const fs::directory_entry& entry : it) {
    if (EqualsIgnoringCase(entry.path().filename().string(), wanted)) {
      return parent.empty() ? entry.path().filename() : entry.path();
    }
  }
  return unmatched;
}

fs::path StoreNameCache::Resolve(const fs::path& path) {
  const fs::path name = path.filename();
  const fs::path parent = path.parent_path();
  if (name.empty() || parent == path) return path;
  const Folder& folder = FolderOf(parent);
  std::string found = name.string();
  // The exact name is checked first, so among listed names that differ only in case, the one asked
  // for wins over the first listed.
  if (!folder.names.contains(found)) {
    const auto it = folder.by_lower.find(Lower(found));
    if (it == folder.by_lower.end()) return parent.empty() ? path : folder.resolved / name;
    found = it->second;
  }
  return parent.empty() ? fs::path(found) : folder.resolved / found;
}

const StoreNameCache::Folder& StoreNameCache::FolderOf(const fs::path& folder) {
  const std::string key = folder.string();
  if (const auto it = folders_.find(key); it != folders_.end()) return it->second;
  Folder listed;
  // An existing folder is kept as asked; otherwise its own spelling is resolved through the cache,
  // which lists its parent in turn.
  if (!folder.empty()) listed.resolved = Exists(folder) ? folder : Resolve(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : listed.resolved, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    listed.by_lower.emplace(Lower(entry), entry);  // the first listed of several wins
    listed.names.insert(std::move(entry));
  }
  return folders_.emplace(key, std::move(listed)).first->second;
}

}  // namespace dovar7
