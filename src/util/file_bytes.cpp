#include "util/file_bytes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <new>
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
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::size_t mark = name.rfind(".tmp-");
    if (mark == std::string::npos || mark == 0) continue;
    const std::string_view target(name.data(), mark);
    const pid_t pid = TemporaryFilePid(name, std::string(target) + ".tmp-");
    if (pid == 0 || pid == ::getpid() || !of_kind(target)) continue;
    // ESRCH: no such process. EPERM means one runs under another user.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        file_system.Remove(it->path()) == 0) {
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

}  // namespace

FileBatch::~FileBatch() {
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

void FileBatch::Commit() {
  std::vector<fs::path> files, folders;
  for (const Staged& s : staged_) {
    files.push_back(s.temp);
    fs::path folder = s.temp.parent_path().empty() ? fs::path(".") : s.temp.parent_path();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  }
  std::size_t failed = 0;
  if (staged_.size() <= kFilesSyncedOneByOne) {
    if (const int err = SyncPaths(fs_, files, 0, failed); err != 0) {
      throw ErrorFromErrno(err, staged_[failed].named);
    }
  } else {
    for (const fs::path& folder : folders) {
      int fd = -1;
      int err = fs_.Open(folder, O_RDONLY | O_DIRECTORY, 0, fd);
      if (err == 0) err = fs_.SyncFileSystem(fd);
      if (fd >= 0) fs_.Close(fd);
      if (err != 0) throw ErrorFromErrno(err, folder);
    }
  }
  for (Staged& s : staged_) {
    if (const int err = fs_.Rename(s.temp, s.target); err != 0) throw ErrorFromErrno(err, s.named);
    s.temp.clear();
  }
  // The renames themselves; a folder that cannot be flushed loses nothing
  // that is not on disk already.
  SyncPaths(fs_, folders, O_DIRECTORY, failed);
  staged_.clear();
}

void FileBatch::StageReplacing(const fs::path& path, std::string_view bytes, AtLink at_link) {
  const fs::path resolved = ResolveStorePath(path);
  RemoveStaleTemporaryFiles(at_link == AtLink::kWriteTarget ? FollowLinks(resolved) : resolved,
                            fs_);
  Stage(resolved, bytes, at_link);
}

void ReplaceFileAtomically(const fs::path& path, std::string_view bytes, AtLink at_link,
                           FileSystem& file_system) {
  FileBatch batch(file_system);
  batch.StageReplacing(path, bytes, at_link);
  batch.Commit();
}

}  // namespace dovar7
