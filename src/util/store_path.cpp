#include "util/store_path.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace dovar7 {
namespace {

namespace fs = std::filesystem;

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

fs::path ResolveStorePath(const fs::path& path) {
  if (Exists(path)) return path;
  const fs::path name = path.filename();
  const fs::path parent = path.parent_path();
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

}  // namespace dovar7
