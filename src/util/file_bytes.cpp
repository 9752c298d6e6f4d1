#include "util/file_bytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "util/error.h"
#include "util/file_system.h"
#include "util/store_path.h"

namespace dovar7 {
namespace {

namespace fs = std::filesystem;

// Opens the store file `path` for reading and returns its descriptor, or -1
// for a missing file when `if_missing` allows it; `st` receives its status.
// Most names are right as given, so the file is opened as named and another
// letter case is looked for only when nothing was found, through `names`
// when given (each folder listed once) or ResolveStorePath.
int OpenRegularFile(const std::string& path, IfMissing if_missing, struct stat& st,
                    StoreNameCache* names, const FileInFolder* at = nullptr) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer for ever; the
  // flag changes nothing for a regular file.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int fd = at != nullptr ? ::openat(at->folder, at->name, kFlags) : ::open(path.c_str(), kFlags);
  if (fd < 0) {
    if (errno != ENOENT) throw ErrorFromReadErrno(errno, path);
    const fs::path named(path);
    const fs::path resolved = names != nullptr ? names->Resolve(named) : ResolveStorePath(named);
    int err = ENOENT;
    if (resolved != named) {
      fd = ::open(resolved.c_str(), kFlags);
      if (fd < 0) err = errno;
    }
    if (fd < 0) {
      // Judged on the resolved path: a folder that exists under another letter
      // case makes this a missing file (53), not a missing folder (76).
      Error error = ErrorFromReadErrno(err, resolved);
      if (error.number() == kFileNotFound && if_missing == IfMissing::kEmpty) return -1;
      throw error;
    }
  }
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    throw ErrorFromReadErrno(err, path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw Error(kPathFileAccessError, path, "通常のファイルではありません。");
  }
  return fd;
}

// Reads from `fd`, from byte `offset` on, into `buffer` until it is full or
// the file ends (a file that shrank while being read ends early); returns the
// bytes read. Closes `fd` and throws Error when a read fails.
std::size_t ReadUpTo(int fd, char* buffer, std::size_t size, const std::string& path,
                     std::uint64_t offset = 0) {
  std::size_t done = 0;
  while (done < size) {  // one read, repeated only if the kernel returns less
    const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw ErrorFromReadErrno(err, path);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Reads up to `size` bytes from the start of `fd` and closes it.
std::string ReadAndClose(int fd, const fs::path& path, std::size_t size) {
  std::string bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    throw Error(kOutOfMemory, path);
  }
  bytes.resize(ReadUpTo(fd, bytes.data(), bytes.size(), path.native()));
  ::close(fd);
  return bytes;
}

std::size_t FileSize(const struct stat& st) {
  return st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

}  // namespace

std::string ReadFileBytes(const fs::path& path, IfMissing if_missing, StoreNameCache* names) {
  struct stat st;
  const int fd = OpenRegularFile(path.native(), if_missing, st, names);
  if (fd < 0) return {};
  if (FileSize(st) > kMaxWholeFileBytes) {
    ::close(fd);
    throw Error(kOutOfMemory, path, "ファイルが大きすぎます。");
  }
  return ReadAndClose(fd, path, FileSize(st));
}

std::string ReadFilePrefix(const fs::path& path, IfMissing if_missing, std::size_t max_bytes) {
  struct stat st;
  const int fd = OpenRegularFile(path.native(), if_missing, st, nullptr);
  if (fd < 0) return {};
  return ReadAndClose(fd, path, std::min(FileSize(st), max_bytes));
}

std::size_t ReadFileAt(const std::string& path, IfMissing if_missing, std::uint64_t offset,
                       std::span<std::uint8_t> buffer, StoreNameCache* names,
                       const FileInFolder* at) {
  struct stat st;
  const int fd = OpenRegularFile(path, if_missing, st, names, at);
  if (fd < 0) return 0;
  // The read is bounded by the buffer: the file's size does not matter.
  const std::size_t done =
      ReadUpTo(fd, reinterpret_cast<char*>(buffer.data()), buffer.size(), path, offset);
  ::close(fd);
  return done;
}

std::size_t ReadFilePrefix(const std::string& path, IfMissing if_missing,
                           std::span<std::uint8_t> buffer, StoreNameCache* names) {
  return ReadFileAt(path, if_missing, 0, buffer, names);
}

std::size_t ReadFilePrefix(const FileInFolder& at, const std::string& path, IfMissing if_missing,
                           std::span<std::uint8_t> buffer, StoreNameCache* names) {
  return ReadFileAt(path, if_missing, 0, buffer, names, &at);
}

namespace {

// Returns the file that the symbolic link `path` ends at (through any chain
// of links), or `path` itself when it is no link. The file need not exist.
fs::path FollowLinks(const fs::path& path) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on a chain
    std::error_code ec;
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) return p;
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  throw ErrorFromErrno(ELOOP, path);
}

// Returns the pid of a temporary file name "<prefix><pid>-<n>", or 0 when
// `name` is not of that form.
pid_t TemporaryFilePid(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash + 1 == name.size()) return 0;
  if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, pid);
  if (ec != std::errc() || end != name.data() + dash || pid <= 0) return 0;
  return pid;
}

std::string TemporaryPrefix(const fs::path& path) { return path.filename().string() + ".tmp-"; }

}  // namespace

int RemoveStaleTemporaries(const fs::path& folder,
                           const std::function<bool(std::string_view name)>& of_kind,
                           FileSystem& file_system) {
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The temporaries of a batch killed between its renames are the new
    // files, which CompleteFileBatch still puts in place.
    if (name == kFileBatchListName) return 0;
    const std::size_t mark = name.rfind(".tmp-");
    if (mark == std::string::npos || mark == 0) continue;
    const std::string_view target(name.data(), mark);
    const pid_t pid = TemporaryFilePid(name, std::string(target) + ".tmp-");
    // A list whose batch was killed while it was written goes with any kind.
    if (pid == 0 || pid == ::getpid() || !(target == kFileBatchListName || of_kind(target))) {
      continue;
    }
    // ESRCH: no such process. EPERM means one runs under another user.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    stale.push_back(it->path());
  }
  int removed = 0;
  for (const fs::path& path : stale) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && file_system.Remove(path) == 0) {
      ++removed;
    }
  }
  return removed;
}

void RemoveStaleTemporaryFiles(const fs::path& path, FileSystem& file_system) {
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const std::string name = path.filename().string();
  RemoveStaleTemporaries(
      folder, [&name](std::string_view target) { return target == name; }, file_system);
}

namespace {

// Flushes the files and folders named by `paths` to disk; returns errno on
// failure and the index of the path that failed in `failed`.
int SyncPaths(FileSystem& file_system, const std::vector<fs::path>& paths, int directory_flag,
              std::size_t& failed) {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    int fd = -1;
    int err = file_system.Open(paths[i], O_RDONLY | directory_flag, 0, fd);
    if (err == 0) err = file_system.Sync(fd);
    if (fd >= 0) file_system.Close(fd);
    if (err != 0) {
      failed = i;
      return err;
    }
  }
  return 0;
}

// Above this many files, a batch is flushed with one call per file system
// instead of one per file.
constexpr std::size_t kFilesSyncedOneByOne = 8;

fs::path FolderOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

// The folder `folder` as an absolute path without links, so that two names
// of one folder compare equal; as named, made absolute, where it cannot be
// resolved.
fs::path RealFolder(const fs::path& folder) {
  std::error_code ec;
  fs::path real = fs::canonical(folder, ec);
  if (ec) real = fs::absolute(folder, ec).lexically_normal();
  return real;
}

// A batch's list of renames: this first line, then for each rename, in the
// batch's order, its target and the name of its temporary (which lies beside
// the target), each ended by a NUL. A target in the list's folder is its
// name alone, so that a moved folder still completes; one elsewhere is an
// absolute path without links.
constexpr std::string_view kBatchListHeader = "DOVar7 file batch\n";

struct ListedRename {
  fs::path temp, target;
};

// Returns true iff `target` is a name a list may hold: a file name alone, or
// an absolute path without ".", ".." or empty parts.
bool IsListedTarget(const fs::path& target) {
  if (target.filename().empty()) return false;
  if (target.is_relative()) return target == target.filename() && target != "." && target != "..";
  if (!target.has_root_directory()) return false;
  for (const fs::path& part : target.relative_path()) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// Returns the renames of the list `bytes`, which lies in `folder`, or
// nothing when the list names anything but the temporaries FileBatch makes
// beside their targets.
std::optional<std::vector<ListedRename>> ParseBatchList(std::string_view bytes,
                                                        const fs::path& folder) {
  if (!bytes.starts_with(kBatchListHeader)) return std::nullopt;
  bytes.remove_prefix(kBatchListHeader.size());
  std::vector<ListedRename> renames;
  while (!bytes.empty()) {
    const std::size_t end_target = bytes.find('\0');
    if (end_target == std::string_view::npos) return std::nullopt;
    const std::size_t end_temp = bytes.find('\0', end_target + 1);
    if (end_temp == std::string_view::npos) return std::nullopt;
    const fs::path target(std::string(bytes.substr(0, end_target)));
    const std::string temp(bytes.substr(end_target + 1, end_temp - end_target - 1));
    bytes.remove_prefix(end_temp + 1);
    if (!IsListedTarget(target) || temp.find('/') != std::string::npos ||
        TemporaryFilePid(temp, TemporaryPrefix(target)) == 0) {
      return std::nullopt;
    }
    const fs::path at = target.is_absolute() ? target : folder / target;
    renames.push_back({at.parent_path() / temp, at});
  }
  return renames;
}

}  // namespace

FileBatch::~FileBatch() {
  // Once the list is in place, the temporaries not yet renamed are the new
  // files, which the next start puts into place.
  if (listed_) return;
  for (const Staged& s : staged_) {
    if (!s.temp.empty()) fs_.Remove(s.temp);
  }
}

void FileBatch::Stage(const fs::path& path, std::string_view bytes, AtLink at_link) {
  const fs::path target = at_link == AtLink::kWriteTarget ? FollowLinks(path) : path;
  struct stat old;
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  // Refused now rather than when renaming, when the files before it would
  // already be in place.
  if (exists && S_ISDIR(old.st_mode)) {
    throw Error(kPathFileAccessError, path, "フォルダーです。");
  }
  const bool replaces_file = exists && S_ISREG(old.st_mode);

  // A new file beside the target, under a name that no other writer uses.
  std::string temp;
  int fd = -1;
  int err = 0;
  std::random_device random;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = (target.parent_path() / TemporaryPrefix(target)).string() + std::to_string(::getpid()) +
           "-" + std::to_string(random());
    err = fs_.Open(temp, O_WRONLY | O_CREAT | O_EXCL, 0666, fd);
    if (err != 0 && err != EEXIST) break;
  }
  if (fd < 0) throw ErrorFromErrno(err, path);
  if (replaces_file) fs_.CopyAccess(fd, old.st_uid, old.st_gid, old.st_mode);
  err = fs_.Write(fd, bytes);
  if (const int closed = fs_.Close(fd); closed != 0 && err == 0) err = closed;
  if (err != 0) {
    fs_.Remove(temp);
    throw ErrorFromErrno(err, path);
  }
  staged_.push_back({path, target, temp});
}

std::vector<fs::path> FileBatch::Folders() const {
  std::vector<fs::path> folders;
  for (const Staged& s : staged_) {
    fs::path folder = FolderOf(s.temp);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  }
  return folders;
}

std::string FileBatch::ListBytes(const fs::path& folder) const {
  std::string bytes(kBatchListHeader);
  const fs::path home = RealFolder(folder);
  fs::path named, real;  // the folder of the target before, and its real path
  for (const Staged& s : staged_) {
    if (FolderOf(s.target) != named || real.empty()) {
      named = FolderOf(s.target);
      real = RealFolder(named);
    }
    const fs::path name = s.target.filename();
    bytes += (real == home ? name : real / name).native();
    bytes += '\0';
    bytes += s.temp.filename().native();
    bytes += '\0';
  }
  return bytes;
}

void FileBatch::FlushFiles() {
  std::size_t failed = 0;
  if (staged_.size() <= kFilesSyncedOneByOne) {
    std::vector<fs::path> files;
    for (const Staged& s : staged_) files.push_back(s.temp);
    if (const int err = SyncPaths(fs_, files, 0, failed); err != 0) {
      throw ErrorFromErrno(err, staged_[failed].named);
    }
    return;
  }
  for (const fs::path& folder : Folders()) {
    int fd = -1;
    int err = fs_.Open(folder, O_RDONLY | O_DIRECTORY, 0, fd);
    if (err == 0) err = fs_.SyncFileSystem(fd);
    if (fd >= 0) fs_.Close(fd);
    if (err != 0) throw ErrorFromErrno(err, folder);
  }
}

void FileBatch::RenameFiles() {
  for (Staged& s : staged_) {
    if (const int err = fs_.Rename(s.temp, s.target); err != 0) throw ErrorFromErrno(err, s.named);
    s.temp.clear();
  }
}

int FileBatch::FlushFolders() {
  std::size_t failed = 0;
  return SyncPaths(fs_, Folders(), O_DIRECTORY, failed);
}

void FileBatch::PutList(const fs::path& list) {
  FileBatch one(fs_);
  one.Stage(list, ListBytes(list.parent_path()), AtLink::kReplaceLink);
  one.FlushFiles();
  one.RenameFiles();
  // Its name must be on disk before any file's new name is.
  if (const int err = one.FlushFolders(); err != 0) {
    fs_.Remove(list);
    throw ErrorFromErrno(err, list);
  }
  listed_ = true;
}

void FileBatch::Commit() {
  FlushFiles();
  fs::path list;
  if (staged_.size() > 1) {
    list =
        (list_folder_.empty() ? FolderOf(staged_.back().named) : list_folder_) / kFileBatchListName;
    PutList(list);
  }
  RenameFiles();
  // The renames themselves; a folder that cannot be flushed loses nothing
  // that is not on disk already, but its list stays until the next start
  // finds nothing left to rename.
  if (FlushFolders() == 0 && listed_) fs_.Remove(list);
  listed_ = false;
  staged_.clear();
}

void FileBatch::StageReplacing(const fs::path& path, std::string_view bytes, AtLink at_link) {
  const fs::path resolved = ResolveStorePath(path);
  RemoveStaleTemporaryFiles(at_link == AtLink::kWriteTarget ? FollowLinks(resolved) : resolved,
                            fs_);
  Stage(resolved, bytes, at_link);
}

void CompleteFileBatch(const fs::path& folder, FileSystem& file_system) {
  const fs::path list = (folder.empty() ? fs::path(".") : folder) / kFileBatchListName;
  struct stat st;
  if (::lstat(list.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    throw ErrorFromErrno(errno, list);
  }
  const Error refused(kPathFileAccessError, list,
                      "完了できない書き換えの一覧です。中身を確かめて削除して下さい。");
  if (!S_ISREG(st.st_mode)) throw refused;
  const std::optional<std::vector<ListedRename>> renames =
      ParseBatchList(ReadFileBytes(list, IfMissing::kFail), FolderOf(list));
  if (!renames) throw refused;
  std::vector<fs::path> folders{FolderOf(list)};
  for (const ListedRename& r : *renames) {
    // A temporary that is gone was renamed before the batch ended.
    struct stat temp;
    if (::lstat(r.temp.c_str(), &temp) != 0 || !S_ISREG(temp.st_mode)) continue;
    if (const int err = file_system.Rename(r.temp, r.target); err != 0) {
      throw ErrorFromErrno(err, r.target);
    }
    fs::path target_folder = FolderOf(r.target);
    if (std::find(folders.begin(), folders.end(), target_folder) == folders.end()) {
      folders.push_back(std::move(target_folder));
    }
  }
  // The list goes only once the renames are on disk; one that stays finds
  // nothing left to rename at the next start.
  std::size_t failed = 0;
  if (SyncPaths(file_system, folders, O_DIRECTORY, failed) == 0) file_system.Remove(list);
}

void ReplaceFileAtomically(const fs::path& path, std::string_view bytes, AtLink at_link,
                           FileSystem& file_system) {
  FileBatch batch(file_system);
  batch.StageReplacing(path, bytes, at_link);
  batch.Commit();
}

}  // namespace dovar7
