#ifndef DOVAR7_UTIL_FILE_BYTES_H_
#define DOVAR7_UTIL_FILE_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/file_system.h"
#include "util/store_path.h"

namespace dovar7 {

// What reading a file that does not exist (in a folder that does) gives.
enum class IfMissing {
  kFail,   // error 53
  kEmpty,  // no bytes; nothing is created
};

// The largest file ReadFileBytes reads whole. No text file of a store comes
// near it; a larger one is refused rather than read into memory.
constexpr std::size_t kMaxWholeFileBytes = std::size_t{64} << 20;

// Returns the whole content of the store file `path`. The file is opened as
// named; only when that finds nothing is the name matched without regard to
// case, through `names` when given (each folder listed once) or
// ResolveStorePath. Only a regular file is read: a folder, a FIFO or a device
// is refused without blocking.
// Throws Error: 53 for a missing file (unless if_missing is kEmpty), 76 for a
// missing folder, 70 when access is denied, 75 for a file that is not a
// regular file and other access errors, 7 for a file larger than
// kMaxWholeFileBytes or too large for the memory left.
std::string ReadFileBytes(const std::filesystem::path& path, IfMissing if_missing,
                          StoreNameCache* names = nullptr);

// Returns at most the first `max_bytes` bytes of the store file `path`; what
// lies beyond them is never read. Opens and throws like ReadFileBytes.
std::string ReadFilePrefix(const std::filesystem::path& path, IfMissing if_missing,
                           std::size_t max_bytes);

// Reads the first bytes of the store file `path` into `buffer`: as many as
// the buffer holds, fewer when the file is shorter. Returns their number
// (0 for a missing file when if_missing is kEmpty). Opens and throws as
// ReadFileBytes; a bar file costs its open, one status, one read and a close
// (the path is taken as it is, with no parsing).
std::size_t ReadFilePrefix(const std::string& path, IfMissing if_missing,
                           std::span<std::uint8_t> buffer, StoreNameCache* names = nullptr);

// Reads the bytes of the store file `path` from byte `offset` on into
// `buffer`, as ReadFilePrefix reads the first ones: fewer where the file ends.
std::size_t ReadFileAt(const std::string& path, IfMissing if_missing, std::uint64_t offset,
                       std::span<std::uint8_t> buffer, StoreNameCache* names = nullptr,
                       const struct FileInFolder* at = nullptr);

// A file by its name in a folder opened before (a descriptor of the folder),
// which spares the walk along the whole path.
struct FileInFolder {
  int folder = -1;
  const char* name = nullptr;
};

// ReadFilePrefix of the file `at`, which `path` names too: the open goes
// through the folder; the letter-case fallback and the errors go by `path`.
std::size_t ReadFilePrefix(const FileInFolder& at, const std::string& path, IfMissing if_missing,
                           std::span<std::uint8_t> buffer, StoreNameCache* names = nullptr);

// What ReplaceFileAtomically does when `path` is a symbolic link.
enum class AtLink {
  kWriteTarget,  // the file the link names gets the content; the link stays
  kReplaceLink,  // the link itself is replaced by a regular file
};

// Writes `bytes` to a temporary file "<name>.tmp-<pid>-<n>" in the folder of
// the file and renames it into place, so that a failed or interrupted write
// never leaves a partial file where the previous one stood. The new file
// keeps the permissions (and, where allowed, the owner) of the file it
// replaces. Temporary files of this naming whose process is gone, left by a
// run that was killed, are removed first. Writes through `file_system`.
// Throws Error naming `path`: 76 for a missing folder, 70 when the file
// cannot be written, 61 for a full disk or a file-size limit.
void ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           AtLink at_link = AtLink::kWriteTarget,
                           FileSystem& file_system = DefaultFileSystem());

// The file in which a batch of more than one file keeps its list of renames
// while it renames, in the folder the batch names for it.
constexpr const char* kFileBatchListName = ".file-batch";

// Files that change together or not at all. Stage writes each to a
// temporary file "<name>.tmp-<pid>-<n>" in its target's folder; no target
// changes until Commit, which flushes them all to disk and renames each into
// place in the order they were staged (the one that matters most last). A
// batch that ends without Commit removes its temporaries, so every earlier
// file stays as it was. A batch of more than one file rolls forward: before
// its first rename it puts its list of renames, flushed to disk, into its
// list folder (kFileBatchListName), and removes it after the last; a program
// killed (or a rename failed) between two renames leaves the list and the
// temporaries not yet renamed, all complete, and CompleteFileBatch puts them
// into place.
class FileBatch {
 public:
  // A batch that writes, flushes and renames through `file_system`, which
  // must outlive it, and keeps its list in `list_folder` (empty: the folder
  // of the file staged last), the folder whose readers complete it.
  explicit FileBatch(FileSystem& file_system = DefaultFileSystem(),
                     std::filesystem::path list_folder = {})
      : fs_(file_system), list_folder_(std::move(list_folder)) {}
  ~FileBatch();
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;

  // Writes `bytes` to a temporary file for `path`, taken as named (no other
  // letter case is looked for). With kWriteTarget a link at `path` is
  // followed and the new file keeps the permissions of the file it replaces;
  // with kReplaceLink a link at `path` is replaced, never written through.
  // Throws Error naming `path`: 75 when a folder stands at `path`, 61 for a
  // full disk or a file-size limit, 76 for a missing folder, 70 when the
  // file cannot be written. The failed temporary is removed; those staged
  // before stay until the batch ends.
  void Stage(const std::filesystem::path& path, std::string_view bytes,
             AtLink at_link = AtLink::kWriteTarget);

  // Stage for a file the user names or keeps, as ReplaceFileAtomically
  // writes it: an existing file under another letter case is the same file,
  // and temporary files beside it whose process is gone are removed first.
  void StageReplacing(const std::filesystem::path& path, std::string_view bytes,
                      AtLink at_link = AtLink::kWriteTarget);

  // Flushes every staged file to disk, puts the list of renames in place
  // (more than one file), then renames each file into place. Throws Error
  // naming the file that cannot be flushed or the list that cannot be written
  // (nothing renamed then, no temporary left), or the file that cannot be
  // renamed: the files before it are in place, and the list and the
  // temporaries after it stay for CompleteFileBatch.
  void Commit();

 private:
  struct Staged {
    std::filesystem::path named, target, temp;
  };

  // The folders of the staged files, each once.
  std::vector<std::filesystem::path> Folders() const;
  // The list of the staged renames, to lie in `folder`.
  std::string ListBytes(const std::filesystem::path& folder) const;
  // Flushes the staged files to disk; throws Error naming the one that fails.
  void FlushFiles();
  // Renames each staged file into place; throws Error naming the one that fails.
  void RenameFiles();
  // Flushes the folders of the staged files; returns errno, 0 on success.
  int FlushFolders();
  // Puts the list of the staged renames into place, flushed with its folder.
  void PutList(const std::filesystem::path& list);

  FileSystem& fs_;
  std::filesystem::path list_folder_;
  std::vector<Staged> staged_;
  bool listed_ = false;  // the list is in place: the temporaries are its own
};

// Completes the batch whose list (kFileBatchListName) lies in `folder` (empty:
// the current folder), left by a program killed or failed between its
// renames: renames every listed temporary that is still there into place,
// flushes the folders, and removes the list. Does nothing when `folder` holds
// no list. A listed name is followed only when it is a file in `folder` or an
// absolute path without "." or "..", and its temporary is one a FileBatch
// makes beside it; a list that names anything else is refused whole and kept.
// REQUIRES: no other program writes a batch into `folder` meanwhile (the
// caller holds the lock that keeps them off).
// Throws Error naming the list (75) when it is refused, or naming the file
// that cannot be renamed.
void CompleteFileBatch(const std::filesystem::path& folder,
                       FileSystem& file_system = DefaultFileSystem());

// Removes the files "<name>.tmp-<pid>-<n>" in `folder` whose process <pid>
// no longer runs and whose <name> `of_kind` accepts or is kFileBatchListName
// (a list killed while it was written). Returns how many were removed; none
// while `folder` holds a batch's list, whose temporaries CompleteFileBatch
// puts into place. Errors are ignored: a file that stays is only clutter.
int RemoveStaleTemporaries(const std::filesystem::path& folder,
                           const std::function<bool(std::string_view name)>& of_kind,
                           FileSystem& file_system = DefaultFileSystem());

// Removes the files "<name>.tmp-<pid>-<n>" beside `path` whose process <pid>
// no longer runs, as RemoveStaleTemporaries does. Errors are ignored: a file
// that stays is only clutter.
void RemoveStaleTemporaryFiles(const std::filesystem::path& path,
                               FileSystem& file_system = DefaultFileSystem());

}  // namespace dovar7

#endif  // DOVAR7_UTIL_FILE_BYTES_H_
