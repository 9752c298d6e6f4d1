// SqliteWriteSteps (testing/kill_at_step.h): a file system for SQLite that
// passes every call to the system's own ("unix") and counts the ones that
// change a file. It lives here because only the store and its tests use
// SQLite.
#include <sqlite3.h>

#include <cassert>
#include <cstddef>

#include "testing/kill_at_step.h"

namespace dovar7::testing {

struct SqliteWriteSteps::Shim {
  sqlite3_vfs vfs{};
  sqlite3_vfs* real_vfs = nullptr;
  sqlite3_io_methods methods{};
  KillAtStep* steps = nullptr;
};

namespace {

using Shim = SqliteWriteSteps::Shim;

// A file of the shim: its methods, then the real file system's file with
// its own (a database and its log have different ones).
struct StepFile {
  sqlite3_file base;
  Shim* shim;
  const sqlite3_io_methods* real_methods;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

StepFile* Of(sqlite3_file* file) { return reinterpret_cast<StepFile*>(file); }
const sqlite3_io_methods& Real(sqlite3_file* file) { return *Of(file)->real_methods; }

int Close(sqlite3_file* f) { return Real(f).xClose(Of(f)->real()); }
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return Real(f).xRead(Of(f)->real(), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  Of(f)->shim->steps->Step();
  return Real(f).xWrite(Of(f)->real(), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  Of(f)->shim->steps->Step();
  return Real(f).xTruncate(Of(f)->real(), size);
}
// A kill loses nothing that a flush would keep (only a crash of the system
// does), so the flush is counted and not made: a test takes hundreds of
// steps without waiting for the disk.
int Sync(sqlite3_file* f, int) {
  Of(f)->shim->steps->Step();
  return SQLITE_OK;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f).xFileSize(Of(f)->real(), size);
}
int Lock(sqlite3_file* f, int level) { return Real(f).xLock(Of(f)->real(), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f).xUnlock(Of(f)->real(), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f).xCheckReservedLock(Of(f)->real(), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f).xFileControl(Of(f)->real(), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f).xSectorSize(Of(f)->real()); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f).xDeviceCharacteristics(Of(f)->real()); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  if (Real(f).iVersion < 2) return SQLITE_IOERR;
  return Real(f).xShmMap(Of(f)->real(), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  if (Real(f).iVersion < 2) return SQLITE_IOERR;
  return Real(f).xShmLock(Of(f)->real(), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
  if (Real(f).iVersion >= 2) Real(f).xShmBarrier(Of(f)->real());
}
int ShmUnmap(sqlite3_file* f, int remove) {
  return Real(f).iVersion < 2 ? SQLITE_OK : Real(f).xShmUnmap(Of(f)->real(), remove);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  if (Real(f).iVersion < 3) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return Real(f).xFetch(Of(f)->real(), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  return Real(f).iVersion < 3 ? SQLITE_OK : Real(f).xUnfetch(Of(f)->real(), offset, p);
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  Shim* shim = static_cast<Shim*>(vfs->pAppData);
  StepFile* step_file = Of(file);
  step_file->shim = shim;
  step_file->base.pMethods = nullptr;
  const int rc = shim->real_vfs->xOpen(shim->real_vfs, name, step_file->real(), flags, out_flags);
  const sqlite3_io_methods* real = step_file->real()->pMethods;
  if (real == nullptr) return rc;
  step_file->real_methods = real;
  step_file->base.pMethods = &shim->methods;
  return rc;
}

int Delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  Shim* shim = static_cast<Shim*>(vfs->pAppData);
  shim->steps->Step();
  return shim->real_vfs->xDelete(shim->real_vfs, name, sync_dir);
}

}  // namespace

SqliteWriteSteps::SqliteWriteSteps(KillAtStep& steps) : shim_(std::make_unique<Shim>()) {
  shim_->steps = &steps;
  // Of the third version, as the system's files are; a file of an older
  // version answers the newer methods as having none.
  shim_->methods = {3,
                    Close,
                    Read,
                    Write,
                    Truncate,
                    Sync,
                    FileSize,
                    Lock,
                    Unlock,
                    CheckReservedLock,
                    FileControl,
                    SectorSize,
                    DeviceCharacteristics,
                    ShmMap,
                    ShmLock,
                    ShmBarrier,
                    ShmUnmap,
                    Fetch,
                    Unfetch};
  shim_->real_vfs = sqlite3_vfs_find("unix");
  assert(shim_->real_vfs != nullptr);
  // The system's own calls stand for the rest: none of them reads pAppData.
  shim_->vfs = *shim_->real_vfs;
  shim_->vfs.pNext = nullptr;
  shim_->vfs.szOsFile = static_cast<int>(sizeof(StepFile)) + shim_->real_vfs->szOsFile;
  shim_->vfs.zName = "dovar7-write-steps";
  shim_->vfs.pAppData = shim_.get();
  shim_->vfs.xOpen = Open;
  shim_->vfs.xDelete = Delete;
  sqlite3_vfs_register(&shim_->vfs, 1);
}

SqliteWriteSteps::~SqliteWriteSteps() { sqlite3_vfs_unregister(&shim_->vfs); }

}  // namespace dovar7::testing
