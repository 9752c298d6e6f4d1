#include "util/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testing/expectations.h"
#include "testing/failing_file_system.h"
#include "testing/folder_files.h"
#include "testing/test_store.h"
#include "util/error.h"
#include "util/record_file.h"

namespace dovar7 {
namespace {

namespace fs = std::filesystem;
using testing::NamesIn;

// Runs `body` and returns the number of the Error it throws, 0 when none;
// `what` receives the error's text.
int ErrorNumberOf(const std::function<void()>& body, std::string* what = nullptr) {
  try {
    body();
  } catch (const Error& e) {
    if (what != nullptr) *what = e.what();
    return e.number();
  }
  return 0;
}

TEST(FileBytesTest, OnlyRegularFilesAreReadAndNothingWaitsOnAFifo) {
  testing::TempStore store;
  ASSERT_EQ(::mkfifo((store.root() / "date.day").c_str(), 0600), 0);
  store.Write("INDEX1/x", "");
  const struct {
    const char* name;
    std::function<void()> read;
    std::string path;
  } cases[] = {
      {"FIFO read whole", [&] { ReadFileBytes(store.data_path() + "date.day", IfMissing::kFail); },
       "date.day"},
      {"FIFO as a record file", [&] { RecordFile::Read(store.data_path() + "DATE.DAY", 26, 300); },
       "DATE.DAY"},
      {"folder", [&] { RecordFile::Read(store.data_path() + "INDEX1", 20, 1000); }, "INDEX1"},
      {"device", [] { ReadFileBytes("/dev/zero", IfMissing::kFail); }, "/dev/zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string what;
    EXPECT_EQ(ErrorNumberOf(c.read, &what), kPathFileAccessError);
    EXPECT_NE(what.find(c.path), std::string::npos) << what;
  }
}

TEST(FileBytesTest, AHugeFileIsReadOnlyAsFarAsItMatters) {
  testing::TempStore store;
  store.Write("d/1/d1301", "");
  store.Write("date.day", "");
  // Sparse: three gigabytes that take no room on disk.
  fs::resize_file(store.root() / "d/1/d1301", std::uintmax_t{3} << 30);
  fs::resize_file(store.root() / "date.day", kMaxWholeFileBytes + 1);

  const RecordFile bars = RecordFile::Read(store.data_path() + "d/1/d1301", 26, 300);
  EXPECT_EQ(bars.size_in_bytes(), 26u * 300);
  std::string what;
  EXPECT_EQ(ErrorNumberOf([&] { ReadFileBytes(store.data_path() + "date.day", IfMissing::kFail); },
                          &what),
            7);
  EXPECT_NE(what.find("date.day"), std::string::npos) << what;
}

TEST(FileBytesTest, ReplacingKeepsPermissionsAndFollowsOrReplacesALink) {
  const struct {
    const char* name;
    bool link;  // DOVar7.TXT is a link to target/DOVar7.TXT
    AtLink at_link;
    const char* want_file;    // content of DOVar7.TXT as read
    const char* want_target;  // content of the link's target
    bool want_link;
  } cases[] = {
      {"plain file", false, AtLink::kWriteTarget, "new", nullptr, false},
      {"link written through", true, AtLink::kWriteTarget, "new", "new", true},
      {"link replaced", true, AtLink::kReplaceLink, "new", "old", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore folder;
    const fs::path file = folder.root() / "DOVar7.TXT";
    const fs::path target = folder.root() / "target" / "DOVar7.TXT";
    folder.Write(c.link ? "target/DOVar7.TXT" : "DOVar7.TXT", "old");
    fs::permissions(c.link ? target : file, fs::perms(0640));
    if (c.link) fs::create_symlink("target/DOVar7.TXT", file);

    ReplaceFileAtomically(file, "new", c.at_link);
    EXPECT_EQ(folder.Read("DOVar7.TXT"), c.want_file);
    EXPECT_EQ(fs::is_symlink(file), c.want_link);
    if (c.want_target != nullptr) {
      EXPECT_EQ(folder.Read("target/DOVar7.TXT"), c.want_target);
    }
    if (c.at_link == AtLink::kWriteTarget) {
      EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    }
    EXPECT_EQ(NamesIn(folder.root()).size(), c.link ? 2u : 1u) << "a temporary file was left";
  }
}

TEST(FileBytesTest, ALinkToAMissingFileCreatesItsTarget) {
  testing::TempStore folder;
  fs::create_directory(folder.root() / "results");
  fs::create_symlink("results/today.txt", folder.root() / "DOVar7.TXT");
  ReplaceFileAtomically(folder.root() / "DOVar7.TXT", "new");
  EXPECT_EQ(folder.Read("results/today.txt"), "new");
  EXPECT_TRUE(fs::is_symlink(folder.root() / "DOVar7.TXT"));
}

// A pid that no process has: a child that has ended and been reaped.
pid_t EndedPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(FileBytesTest, TemporaryFilesOfEndedRunsAreRemoved) {
  testing::TempStore folder;
  const std::string dead = std::to_string(EndedPid());
  const std::string alive = std::to_string(::getppid());
  folder.Write("DOVar7.TXT", "old");
  for (const std::string& name : {"DOVar7.TXT.tmp-" + dead + "-12345",
                                  "DOVar7.TXT.tmp-" + alive + "-7", "DOVar7.TXT.tmp-" + dead + "-x",
                                  "DOVar7.TXT.tmp-" + dead, "Other.TXT.tmp-" + dead + "-1"}) {
    folder.Write(name, "partial");
  }
  ReplaceFileAtomically(folder.root() / "DOVar7.TXT", "new");
  std::vector<std::string> want = {
      "DOVar7.TXT", "DOVar7.TXT.tmp-" + dead, "DOVar7.TXT.tmp-" + dead + "-x",
      "DOVar7.TXT.tmp-" + alive + "-7", "Other.TXT.tmp-" + dead + "-1"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(NamesIn(folder.root()), want);
}

TEST(FileBytesTest, AFileSizeLimitIsAnErrorAndLeavesTheEarlierFile) {
  const struct {
    const char* name;
    std::function<void(testing::FailingFileSystem&)> fault;
  } cases[] = {
      {"file-size limit", [](testing::FailingFileSystem& disk) { disk.LimitFileSize(1000); }},
      {"full disk", [](testing::FailingFileSystem& disk) { disk.FailWrite(1, ENOSPC); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore folder;
    folder.Write("DOVar7.TXT", "old");
    testing::FailingFileSystem disk;
    c.fault(disk);
    const int number = ErrorNumberOf([&] {
      ReplaceFileAtomically(folder.root() / "DOVar7.TXT", std::string(4000, 'x'),
                            AtLink::kWriteTarget, disk);
    });
    EXPECT_EQ(number, 61);
    EXPECT_EQ(folder.Read("DOVar7.TXT"), "old");
    EXPECT_EQ(NamesIn(folder.root()), std::vector<std::string>{"DOVar7.TXT"});
  }
}

// Stages "a.txt" and "b.txt" in `folder` through `disk` and commits them.
void CommitTwoFiles(const fs::path& folder, FileSystem& disk) {
  FileBatch batch(disk, folder);
  batch.Stage(folder / "a.txt", "new a");
  batch.Stage(folder / "b.txt", "new b");
  batch.Commit();
}

// A batch that fails before its renames names the file and leaves no
// temporary file: every file is as it was.
TEST(FileBatchTest, AFailureBeforeTheRenamesLeavesEveryFile) {
  const struct {
    const char* name;
    std::function<void(testing::FailingFileSystem&)> fault;
    int want_number;
    const char* want_path;
    const char* want_a;
    const char* want_b;
  } cases[] = {
      {"full disk at the second file", [](auto& disk) { disk.FailWrite(2, ENOSPC); }, 61, "b.txt",
       "old a", "old b"},
      {"the first flush fails", [](auto& disk) { disk.FailSync(1, EIO); }, 57, "a.txt", "old a",
       "old b"},
      {"the second flush fails", [](auto& disk) { disk.FailSync(2, EIO); }, 57, "b.txt", "old a",
       "old b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore folder;
    folder.Write("a.txt", "old a");
    folder.Write("b.txt", "old b");
    testing::FailingFileSystem disk;
    c.fault(disk);
    if (const auto e = testing::ExpectError([&] { CommitTwoFiles(folder.root(), disk); })) {
      EXPECT_EQ(e->number(), c.want_number);
      EXPECT_EQ(e->path(), folder.root() / c.want_path);
    }
    EXPECT_EQ(folder.Read("a.txt"), c.want_a);
    EXPECT_EQ(folder.Read("b.txt"), c.want_b);
    EXPECT_EQ(NamesIn(folder.root()), (std::vector<std::string>{"a.txt", "b.txt"}));
  }
}

// Renames 1 (the batch's list), 2 (a.txt) and 3 (b.txt) each fail, or end
// the process there: once the list is in place, the temporaries not yet
// renamed stay beside it, untouched by the removal of stale temporaries, and
// completing the batch puts them into place; before, the batch leaves every
// file as it was. Either way nothing of the batch stays behind.
TEST(FileBatchTest, RenamesCutShortAreCompletedFromTheList) {
  const struct {
    const char* name;
    int rename;             // the rename that fails
    bool dies;              // the process is killed there instead
    const char* want_path;  // the file the error names
    const char* cut_a;      // a.txt once the batch is cut short
    bool listed;            // the list stays
    const char* completed;  // a.txt and b.txt once the batch is completed
  } cases[] = {
      {"the list's rename fails", 1, false, kFileBatchListName, "old a", false, "old"},
      {"killed at the list's rename", 1, true, nullptr, "old a", false, "old"},
      {"the first file's rename fails", 2, false, "a.txt", "old a", true, "new"},
      {"killed before the first file's rename", 2, true, nullptr, "old a", true, "new"},
      {"the second file's rename fails", 3, false, "b.txt", "new a", true, "new"},
      {"killed between the two renames", 3, true, nullptr, "new a", true, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore folder;
    folder.Write("a.txt", "old a");
    folder.Write("b.txt", "old b");
    testing::FailingFileSystem disk;
    disk.FailRename(c.rename, EACCES);
    if (c.dies) {
      // The temporaries are a dead process's, as the removal finds them.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        disk.DieInsteadOfFailing();
        CommitTwoFiles(folder.root(), disk);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
    } else if (const auto e = testing::ExpectError([&] { CommitTwoFiles(folder.root(), disk); })) {
      EXPECT_EQ(e->number(), kPermissionDenied);
      EXPECT_EQ(e->path(), folder.root() / c.want_path);
    }
    EXPECT_EQ(folder.Read("a.txt"), c.cut_a);
    EXPECT_EQ(folder.Read("b.txt"), "old b");
    EXPECT_EQ(fs::exists(folder.root() / kFileBatchListName), c.listed);
    const auto any = [](std::string_view) { return true; };
    if (c.listed) {
      EXPECT_EQ(RemoveStaleTemporaries(folder.root(), any), 0);
    }

    CompleteFileBatch(folder.root());
    RemoveStaleTemporaries(folder.root(), any);
    EXPECT_EQ(folder.Read("a.txt"), std::string(c.completed) + " a");
    EXPECT_EQ(folder.Read("b.txt"), std::string(c.completed) + " b");
    EXPECT_EQ(NamesIn(folder.root()), (std::vector<std::string>{"a.txt", "b.txt"}));
  }
}

// A single file needs no list: its one rename is the whole change.
TEST(FileBatchTest, ABatchOfOneWritesNoList) {
  testing::TempStore folder;
  folder.Write("a.txt", "old a");
  testing::FailingFileSystem disk;
  disk.FailRename(1, EACCES);
  if (const auto e = testing::ExpectError([&] {
        FileBatch batch(disk, folder.root());
        batch.Stage(folder.root() / "a.txt", "new a");
        batch.Commit();
      })) {
    EXPECT_EQ(e->path(), folder.root() / "a.txt");
  }
  EXPECT_EQ(folder.Read("a.txt"), "old a");
  EXPECT_EQ(NamesIn(folder.root()), std::vector<std::string>{"a.txt"});
}

// A list names the files in its folder by name, so that the folder may be
// moved before it is completed, and a file elsewhere by its whole path.
TEST(FileBatchTest, TheListFollowsAMovedFolderAndReachesFilesElsewhere) {
  testing::TempStore root;
  root.Write("work/DOVar7.TXT", "old result");
  root.Write("elsewhere/explain.csv", "old explain");
  testing::FailingFileSystem disk;
  disk.FailRename(2, EACCES);  // the explain's: nothing is in place
  testing::ExpectError([&] {
    FileBatch batch(disk, root.root() / "work");
    batch.Stage(root.root() / "elsewhere/explain.csv", "new explain");
    batch.Stage(root.root() / "work/DOVar7.TXT", "new result");
    batch.Commit();
  });
  fs::rename(root.root() / "work", root.root() / "moved");
  CompleteFileBatch(root.root() / "moved");
  EXPECT_EQ(root.Read("moved/DOVar7.TXT"), "new result");
  EXPECT_EQ(root.Read("elsewhere/explain.csv"), "new explain");
  EXPECT_EQ(NamesIn(root.root() / "moved"), std::vector<std::string>{"DOVar7.TXT"});
  EXPECT_EQ(NamesIn(root.root() / "elsewhere"), std::vector<std::string>{"explain.csv"});
}

// A list that names anything but a temporary beside its target, by a name
// in the folder or a whole path without "." or "..", is refused whole: the
// error names it, and nothing is renamed or removed.
TEST(FileBatchTest, AListThatNamesAnythingElseIsRefused) {
  const std::string header = "DOVar7 file batch\n";
  const auto entry = [](std::string target, std::string temp) {
    return target + '\0' + temp + '\0';
  };
  const struct {
    const char* name;
    std::string list;  // "@" stands for the folder's absolute path
  } cases[] = {
      {"no header", entry("a.txt", "a.txt.tmp-1-1")},
      {"a cut entry", header + "a.txt" + '\0' + "a.txt.tmp-1-1"},
      {"a target above the folder", header + entry("../a.txt", "a.txt.tmp-1-1")},
      {"a target in a subfolder", header + entry("sub/a.txt", "a.txt.tmp-1-1")},
      {"a whole path through ..", header + entry("@/sub/../a.txt", "a.txt.tmp-1-1")},
      {"a whole path through .", header + entry("@/./a.txt", "a.txt.tmp-1-1")},
      {"another file's temporary", header + entry("a.txt", "b.txt.tmp-1-1")},
      {"a temporary in another folder", header + entry("a.txt", "../a.txt.tmp-1-1")},
      {"a temporary of another naming", header + entry("a.txt", "a.txt.new")},
      {"the list itself", header + entry(".", "..tmp-1-1")},
      {"a folder as a whole path", header + entry("/", ".tmp-1-1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempStore folder;
    folder.Write("a.txt", "old a");
    folder.Write("a.txt.tmp-1-1", "new a");
    folder.Write("b.txt.tmp-1-1", "new b");
    std::string list = c.list;
    for (std::size_t at; (at = list.find('@')) != std::string::npos;) {
      list.replace(at, 1, folder.root().string());
    }
    folder.Write(kFileBatchListName, list);
    const auto before = testing::FolderSnapshot(folder.root());
    if (const auto e = testing::ExpectError([&] { CompleteFileBatch(folder.root()); })) {
      EXPECT_EQ(e->number(), kPathFileAccessError);
      EXPECT_EQ(e->path(), folder.root() / kFileBatchListName);
    }
    EXPECT_EQ(testing::FolderSnapshot(folder.root()), before);
  }
}

}  // namespace
}  // namespace dovar7
