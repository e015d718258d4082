#include "platform/database/SqliteFileLocks.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace vm {

namespace {

// The engine's own calls, as its unix layer declares them.
using OpenCall = int (*)(const char*, int, int);
using CloseCall = int (*)(int);
using FcntlCall = int (*)(int, int, ...);

OpenCall g_open = nullptr;
CloseCall g_close = nullptr;
FcntlCall g_fcntl = nullptr;
std::atomic<bool> g_installed{false};

using FileKey = std::pair<dev_t, ino_t>;

// One file the engine has open, with the descriptor its locks are held on.
struct LockedFile {
  int engineDescriptors = 0;  // the engine's open descriptors of the file
  int lockDescriptor = -1;    // opened at the first lock call, ours alone
};

struct Files {
  std::mutex mutex;
  std::unordered_map<int, FileKey> byDescriptor;  // the engine's descriptors
  std::map<FileKey, LockedFile> files;
};

Files& files() {
  static Files f;
  return f;
}

bool regularFileKey(int fd, FileKey* key) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *key = {st.st_dev, st.st_ino};
  return true;
}

int openFile(const char* path, int flags, int mode) {
  const int fd = g_open(path, flags, mode);
  FileKey key;
  if (fd < 0 || !regularFileKey(fd, &key)) return fd;
  Files& f = files();
  const std::lock_guard<std::mutex> lock(f.mutex);
  f.byDescriptor[fd] = key;
  ++f.files[key].engineDescriptors;
  return fd;
}

int closeFile(int fd) {
  Files& f = files();
  // Under the lock, so a descriptor number the system hands out again after
  // this close is recorded only once this one is forgotten.
  const std::lock_guard<std::mutex> lock(f.mutex);
  const auto known = f.byDescriptor.find(fd);
  if (known != f.byDescriptor.end()) {
    const auto file = f.files.find(known->second);
    f.byDescriptor.erase(known);
    if (file != f.files.end() && --file->second.engineDescriptors <= 0) {
      // The engine closes its last descriptor of a file only once the
      // process holds no lock on it (it keeps descriptors open while it
      // does, as POSIX locks need), so nothing is given up here.
      if (file->second.lockDescriptor >= 0) g_close(file->second.lockDescriptor);
      f.files.erase(file);
    }
  }
  return g_close(fd);
}

// The descriptor the locks of the engine's descriptor `fd` are held on, or
// -1 for a descriptor this layer does not know (the engine's own call is
// made then).
int lockDescriptorFor(int fd) {
  Files& f = files();
  const std::lock_guard<std::mutex> lock(f.mutex);
  const auto known = f.byDescriptor.find(fd);
  if (known == f.byDescriptor.end()) return -1;
  LockedFile& file = f.files[known->second];
  if (file.lockDescriptor < 0) {
    // A new open file description of the very file the engine opened
    // (renamed or deleted meanwhile or not). Writable where the file is, as
    // write locks need.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    int ours = ::open(self, O_RDWR | O_CLOEXEC);
    if (ours < 0) ours = ::open(self, O_RDONLY | O_CLOEXEC);
    FileKey check;
    if (ours >= 0 && (!regularFileKey(ours, &check) || check != known->second)) {
      g_close(ours);
      ours = -1;
    }
    file.lockDescriptor = ours;
  }
  return file.lockDescriptor;
}

int lockCommand(int cmd) {
  switch (cmd) {
    case F_SETLK:
      return F_OFD_SETLK;
    case F_SETLKW:
      return F_OFD_SETLKW;
    case F_GETLK:
      return F_OFD_GETLK;
  }
  return -1;
}

int controlFile(int fd, int cmd, ...) {
  va_list args;
  va_start(args, cmd);
  void* arg = va_arg(args, void*);
  va_end(args);
  const int ofd = lockCommand(cmd);
  if (ofd >= 0 && arg) {
    const int lockFd = lockDescriptorFor(fd);
    if (lockFd >= 0) {
      auto* asked = static_cast<struct flock*>(arg);
      struct flock request = *asked;
      request.l_pid = 0;  // required of open-file-description locks
      const int rc = g_fcntl(lockFd, ofd, &request);
      if (rc == 0 && cmd == F_GETLK) *asked = request;
      return rc;
    }
  }
  return g_fcntl(fd, cmd, arg);
}

bool install() {
  sqlite3_vfs* unix = sqlite3_vfs_find("unix");
  if (!unix || unix->iVersion < 3 || !unix->xSetSystemCall || !unix->xGetSystemCall) return false;
  g_open = reinterpret_cast<OpenCall>(unix->xGetSystemCall(unix, "open"));
  g_close = reinterpret_cast<CloseCall>(unix->xGetSystemCall(unix, "close"));
  g_fcntl = reinterpret_cast<FcntlCall>(unix->xGetSystemCall(unix, "fcntl"));
  if (!g_open || !g_close || !g_fcntl) return false;
  // The system must know the locks: kernels before 3.15 do not.
  {
    char path[] = "/tmp/vm-ofd-probe.XXXXXX";
    const int probe = ::mkostemp(path, O_CLOEXEC);
    if (probe < 0) return false;
    ::unlink(path);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_len = 1;
    const bool known = ::fcntl(probe, F_OFD_SETLK, &l) == 0;
    ::close(probe);
    if (!known) return false;
  }
  // fcntl first: a descriptor opened before open() is ours goes on with
  // the engine's own call; close last, once the others are in place.
  if (unix->xSetSystemCall(unix, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&controlFile)) != SQLITE_OK)
    return false;
  if (unix->xSetSystemCall(unix, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openFile)) != SQLITE_OK ||
      unix->xSetSystemCall(unix, "close", reinterpret_cast<sqlite3_syscall_ptr>(&closeFile)) != SQLITE_OK) {
    unix->xSetSystemCall(unix, "fcntl", nullptr);
    unix->xSetSystemCall(unix, "open", nullptr);
    return false;
  }
  return true;
}

}  // namespace

bool InstallSqliteFileLocks() {
  static std::once_flag once;
  std::call_once(once, [] { g_installed = install(); });
  return g_installed;
}

bool SqliteFileLocksInstalled() { return g_installed; }

}  // namespace vm
