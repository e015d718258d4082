#pragma once
// A disk whose reads fail, for SQLite: connections opened while a
// FailingReads lives read their files through it, and while it is armed
// every read of a database page (or of its journal) fails as a failing
// disk's read does (SQLITE_IOERR_READ). Pages a connection holds in its
// cache are not read again: a result read on fails at the first row on a
// page it had not read yet. Memory-mapped reading is refused, so every
// page goes through the read.

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace vmtest {

class FailingReads {
 public:
  FailingReads() {
    real() = sqlite3_vfs_find(nullptr);
    methods().iVersion = 3;
    methods().xClose = [](sqlite3_file* f) {
      sqlite3_file* r = inner(f);
      const int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
      f->pMethods = nullptr;
      return rc;
    };
    methods().xRead = [](sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
      if (armed()) return SQLITE_IOERR_READ;
      return inner(f)->pMethods->xRead(inner(f), buf, amt, off);
    };
    methods().xWrite = [](sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
      return inner(f)->pMethods->xWrite(inner(f), buf, amt, off);
    };
    methods().xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      return inner(f)->pMethods->xTruncate(inner(f), size);
    };
    methods().xSync = [](sqlite3_file* f, int flags) { return inner(f)->pMethods->xSync(inner(f), flags); };
    methods().xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
      return inner(f)->pMethods->xFileSize(inner(f), size);
    };
    methods().xLock = [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xLock(inner(f), lock); };
    methods().xUnlock = [](sqlite3_file* f, int lock) { return inner(f)->pMethods->xUnlock(inner(f), lock); };
    methods().xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return inner(f)->pMethods->xCheckReservedLock(inner(f), out);
    };
    methods().xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return inner(f)->pMethods->xFileControl(inner(f), op, arg);
    };
    methods().xSectorSize = [](sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); };
    methods().xDeviceCharacteristics = [](sqlite3_file* f) {
      return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
    };
    methods().xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** p) {
      return inner(f)->pMethods->xShmMap(inner(f), page, size, extend, p);
    };
    methods().xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
      return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
    };
    methods().xShmBarrier = [](sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); };
    methods().xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
      return inner(f)->pMethods->xShmUnmap(inner(f), deleteFlag);
    };
    methods().xFetch = [](sqlite3_file*, sqlite3_int64, int, void** p) {
      *p = nullptr;
      return SQLITE_OK;
    };
    methods().xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
    vfs() = *real();
    vfs().szOsFile = static_cast<int>(sizeof(sqlite3_file*) * 2) + real()->szOsFile;
    vfs().zName = "vmtest-failing-reads";
    vfs().pNext = nullptr;
    vfs().xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
      std::memset(f, 0, sizeof(sqlite3_file) * 2);
      sqlite3_file* r = inner(f);
      const int rc = real()->xOpen(real(), name, r, flags, outFlags);
      // A file the real system gave methods is closed through them.
      f->pMethods = r->pMethods ? &methods() : nullptr;
      return rc;
    };
    sqlite3_vfs_register(&vfs(), 1);
  }
  ~FailingReads() {
    armed() = false;
    sqlite3_vfs_unregister(&vfs());
  }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;

  void arm(bool on) { armed() = on; }

 private:
  // The real file follows the shim's own two-pointer head.
  static sqlite3_file* inner(sqlite3_file* f) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(sqlite3_file*) * 2);
  }
  static std::atomic<bool>& armed() {
    static std::atomic<bool> on{false};
    return on;
  }
  static sqlite3_vfs*& real() {
    static sqlite3_vfs* v = nullptr;
    return v;
  }
  static sqlite3_vfs& vfs() {
    static sqlite3_vfs v{};
    return v;
  }
  static sqlite3_io_methods& methods() {
    static sqlite3_io_methods m{};
    return m;
  }
};

}  // namespace vmtest
