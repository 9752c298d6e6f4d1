/*
 * Creates the staging folder beside the target under a name that carries this process id. Writers
 * fill path(); Commit renames it onto the target, or ExchangeInto swaps single entries into an
 * existing target. If Commit never succeeds, the destructor deletes the staging folder and any
 * parent folders the constructor had to create. RemoveStale uses the pid in the name to find
 * folders whose process has died.
 */
#include "storegen/staging_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "util/error.h"

namespace dovar7::tools {
namespace {

namespace fs = std::filesystem;

// lexically_normal keeps a trailing separator as an empty file name. Such a path has no filename,
// so its parent is taken instead.
fs::path FinalPath(const fs::path& final_dir) {
  fs::path path =
      WithFilesystemErrors([&final_dir] { return fs::absolute(final_dir); }).lexically_normal();
  return path.has_filename() ? path : path.parent_path();  // "demo/" names "demo"
}

// For the final folder /x/demo this gives ".demo.partial-".
std::string PartialPrefix(const fs::path& final_path) {
  return "." + final_path.filename().string() + ".partial-";
}

// Returns the pid in "<prefix><pid>-XXXXXX", or 0 when `name` is not of that
// form.
pid_t PartialPid(std::string_view name, std::string_view prefix) {
  // Example: ".demo.partial-4242-a1B2c3" gives 4242. A name without a dash, with a random part
  // that is not exactly six characters, or with a pid that is not a number gives 0.
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  constexpr std::size_t kRandomPart = 6;  // mkdtemp's XXXXXX
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || name.size() != dash + 1 + kRandomPart) return 0;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  // Only positive pids count, so kill below never gets 0 or a negative value, which would address
  // process groups.
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return 0;
  return pid;
}

}  // namespace

// Scans the siblings of the final folder. A directory read error ends the scan quietly. Our own
// folders are skipped. kill with signal 0 only probes for the process, and a folder is removed
// only when that probe fails with ESRCH.
int StagingFolder::RemoveStale(const fs::path& final_dir) {
  const fs::path final_path = FinalPath(final_dir);
  const std::string prefix = PartialPrefix(final_path);
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(final_path.parent_path(), ec), end; !ec && it != end;
       it.increment(ec)) {
    const pid_t pid = PartialPid(it->path().filename().string(), prefix);
    if (pid == 0 || pid == ::getpid()) continue;
    // ESRCH: no such process. EPERM means one runs under another user.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code remove_ec;
    // symlink_status does not follow links, so a link that happens to match the name pattern is
    // never removed.
    if (!fs::is_directory(fs::symlink_status(it->path(), remove_ec))) continue;
    if (fs::remove_all(it->path(), remove_ec) > 0 && !remove_ec) ++removed;
  }
  return removed;
}

void StagingFolder::CheckFree(const fs::path& final_dir) {
  const fs::path final_path = FinalPath(final_dir);
  if (!IsMissingOrEmptyFolder(final_path)) {
    throw Error::Plain(kPathFileAccessError,
                       final_path.string() +
                           " already exists and is not an empty folder; remove it or choose "
                           "another folder",
                       final_path);
  }
}

// A symbolic link, even one pointing at an empty folder, counts as neither missing nor empty. An
// is_empty error gives false.
bool StagingFolder::IsMissingOrEmptyFolder(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return true;
  return fs::is_directory(status) && fs::is_empty(path, ec) && !ec;
}

// Before creating any parents, records the outermost missing one. Example: if only /a exists, then
// for /a/b/c/demo it records /a/b. This lets the destructor remove exactly what was added.
StagingFolder::StagingFolder(fs::path final_dir, bool may_exist) : final_(FinalPath(final_dir)) {
  if (!may_exist) CheckFree(final_);
  std::error_code ec;
  for (fs::path p = final_.parent_path(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    first_created_parent_ = p;
    // The parent of the root is the root itself, so the walk stops there.
    if (p == p.parent_path()) break;
  }
  // The error is ignored here. If the parents are still missing, mkdtemp fails and that failure is
  // what gets reported.
  fs::create_directories(final_.parent_path(), ec);
  std::string pattern =
      (final_.parent_path() / (PartialPrefix(final_) + std::to_string(::getpid()) + "-XXXXXX"))
          .string();
  // mkdtemp overwrites the XXXXXX in the buffer with the name it chose, so pattern afterwards
  // holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int err = errno;
    RemoveCreatedParents();
    throw ErrorFromErrno(
        err, final_.parent_path(),
        "cannot create a folder beside " + final_.string() + ": " + std::strerror(err));
  }
  path_ = pattern;
  // mkdtemp makes the folder private; the finished folder is an ordinary one.
  fs::permissions(path_,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ec);
}

StagingFolder::~StagingFolder() {
  if (committed_) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
  RemoveCreatedParents();
}

// fs::remove deletes only empty folders. The walk goes from the innermost parent outward and stops
// at the first one that cannot be removed, or right after removing first_created_parent_.
void StagingFolder::RemoveCreatedParents() const {
  if (first_created_parent_.empty()) return;
  // Innermost first; a folder that something else has filled meanwhile stays.
  std::error_code ec;
  for (fs::path p = final_.parent_path(); !p.empty(); p = p.parent_path()) {
    if (!fs::remove(p, ec) || p == first_created_parent_) break;
  }
}

// Once committed_ is set, the destructor leaves both the folder and its parents in place.
void StagingFolder::Commit() {
  // rename(2) replaces an empty folder at the target and refuses any other.
  if (std::rename(path_.c_str(), final_.c_str()) != 0) {
    const int err = errno;
    throw ErrorFromErrno(
        err, final_,
        "cannot rename " + path_.string() + " to " + final_.string() + ": " + std::strerror(err));
  }
  committed_ = true;
}

// A dangling link at the target still counts as existing, so it is swapped rather than renamed
// over. renameat2 with RENAME_EXCHANGE is Linux-specific. errno below comes from whichever of the
// two calls failed.
void StagingFolder::ExchangeInto(const fs::path& relative) {
  const fs::path from = path_ / relative;
  const fs::path to = final_ / relative;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(to, ec))) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return;
  } else if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    return;
  }
  const int err = errno;
  throw ErrorFromErrno(
      err, to,
      "cannot put " + from.string() + " in place of " + to.string() + ": " + std::strerror(err));
}

}  // namespace dovar7::tools
