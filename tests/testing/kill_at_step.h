// The steps of a process that change files, counted so that a test can kill
// the process at a chosen one: every call through a FileSystem it is given,
// and every write, flush, cut and removal of SQLite's files once
// SqliteWriteSteps stands.
#ifndef DOVAR7_TESTS_TESTING_KILL_AT_STEP_H_
#define DOVAR7_TESTS_TESTING_KILL_AT_STEP_H_

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "util/file_system.h"

namespace dovar7::testing {

class KillAtStep {
 public:
  // The process is killed (SIGKILL) as it is about to take step `n`
  // (counted from 1); 0: never.
  explicit KillAtStep(int n) : kill_at_(n) {}

  // Called before each step.
  void Step() {
    if (++taken_ == kill_at_) ::raise(SIGKILL);
  }
  int taken() const { return taken_; }

 private:
  int kill_at_;
  int taken_ = 0;
};

// The system's file system, each call a step of `steps`; flushes are counted,
// not made.
class SteppingFileSystem : public PosixFileSystem {
 public:
  explicit SteppingFileSystem(KillAtStep& steps) : steps_(steps) {}

  int Open(const std::filesystem::path& path, int flags, mode_t mode, int& fd) override {
    steps_.Step();
    return PosixFileSystem::Open(path, flags, mode, fd);
  }
  int OpenUnnamed(const std::filesystem::path& folder, int& fd) override {
    steps_.Step();
    return PosixFileSystem::OpenUnnamed(folder, fd);
  }
  int Write(int fd, std::string_view bytes) override {
    steps_.Step();
    return PosixFileSystem::Write(fd, bytes);
  }
  int WriteAt(int fd, std::string_view bytes, std::uint64_t offset) override {
    steps_.Step();
    return PosixFileSystem::WriteAt(fd, bytes, offset);
  }
  int Truncate(int fd, std::uint64_t size) override {
    steps_.Step();
    return PosixFileSystem::Truncate(fd, size);
  }
  void CopyAccess(int fd, uid_t uid, gid_t gid, mode_t mode) override {
    steps_.Step();
    PosixFileSystem::CopyAccess(fd, uid, gid, mode);
  }
  // A flush is a step but is not made, as SqliteWriteSteps does with
  // SQLite's: a killed process loses nothing by it, only a crash of the
  // system would, and the flushes would make the test wait on the disk.
  int Sync(int /*fd*/) override {
    steps_.Step();
    return 0;
  }
  int SyncFileSystem(int /*fd*/) override {
    steps_.Step();
    return 0;
  }
  int Close(int fd) override {
    steps_.Step();
    return PosixFileSystem::Close(fd);
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    steps_.Step();
    return PosixFileSystem::Rename(from, to);
  }
  int Exchange(const std::filesystem::path& a, const std::filesystem::path& b) override {
    steps_.Step();
    return PosixFileSystem::Exchange(a, b);
  }
  int Remove(const std::filesystem::path& path) override {
    steps_.Step();
    return PosixFileSystem::Remove(path);
  }
  int CreateFolders(const std::filesystem::path& path) override {
    steps_.Step();
    return PosixFileSystem::CreateFolders(path);
  }
  int RemoveFolder(const std::filesystem::path& path) override {
    steps_.Step();
    return PosixFileSystem::RemoveFolder(path);
  }
  int LockFolder(int fd) override {
    steps_.Step();
    return PosixFileSystem::LockFolder(fd);
  }

 private:
  KillAtStep& steps_;
};

// While it stands, SQLite's default file system is the system's own with a
// step of `steps` before each write, flush and cut of a file (the database,
// its log, its journal) and each removal of one. The flushes are counted but
// not made: a killed process loses nothing by that, only a crash of the
// system would. A connection opened meanwhile must be closed before it goes.
class SqliteWriteSteps {
 public:
  explicit SqliteWriteSteps(KillAtStep& steps);
  ~SqliteWriteSteps();
  SqliteWriteSteps(const SqliteWriteSteps&) = delete;
  SqliteWriteSteps& operator=(const SqliteWriteSteps&) = delete;

  // The file system SQLite is given, defined where SQLite is included.
  struct Shim;

 private:
  std::unique_ptr<Shim> shim_;
};

}  // namespace dovar7::testing

#endif  // DOVAR7_TESTS_TESTING_KILL_AT_STEP_H_
