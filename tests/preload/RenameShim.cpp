// A stand-in for rename(3), preloaded into the trelvin binary by the tests, that fails
// for chosen names so that the run's handling of a failed move can be watched. A rename
// fails with EACCES when the base name of its source equals $TRELVIN_FAIL_RENAME_FROM or
// the base name of its target equals $TRELVIN_FAIL_RENAME_TO (a value ending in '*'
// matches every name that starts with the rest); every other rename is done by
// renameat(2), which the stand-in does not replace. renameat2(2) and link(2), the
// guard's renames that never replace a file, follow the same rules (and log as
// "rename"); $TRELVIN_NO_RENAME2 makes renameat2 fail with EINVAL and $TRELVIN_NO_LINK
// makes link fail with EPERM, as on file systems without them. It stands in for
// fsync(2) too, which fails with EIO when $TRELVIN_FAIL_FSYNC is set.
//
// A recording that a test feeds row by row: fopen(3) with mode "r" (the line reader's)
// of a regular file listed in $TRELVIN_FEED ("INODE:FIFO;INODE:FIFO;...") opens its FIFO
// instead, so that the run sees a regular motion file and reads its rows as the test
// writes them.
//
// A worker that dies at its very end: with $TRELVIN_KILL_AT_EXIT set, _exit(2) (how a
// batch worker ends, after it sent its result) ends the process by SIGKILL instead.
//
// With $TRELVIN_SHIM_LOG set, each call is appended to the file it names, one line each,
// by base names: "rename FROM TO" and "fsync NAME" (NAME: what the descriptor leads to,
// a folder too).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool BaseNameIs(const char *path, const char *variable) {
  const char *wanted = getenv(variable);
  if (wanted == nullptr) return false;
  const char *slash = strrchr(path, '/');
  const char *base = slash == nullptr ? path : slash + 1;
  const size_t length = strlen(wanted);
  if (length > 0 && wanted[length - 1] == '*')
    return strncmp(base, wanted, length - 1) == 0;
  return strcmp(base, wanted) == 0;
}

const char *BaseName(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash == nullptr || slash[1] == '\0' ? path : slash + 1;
}

// Appends the words and a newline to $TRELVIN_SHIM_LOG, if set, in one write.
void Log(const char *call, const char *first, const char *second) {
  const char *log = getenv("TRELVIN_SHIM_LOG");
  if (log == nullptr) return;
  char line[2048];
  const int length =
      snprintf(line, sizeof line, "%s %s%s%s\n", call, BaseName(first),
               second != nullptr ? " " : "", second != nullptr ? BaseName(second) : "");
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (length > 0) {
    const ssize_t ignored =
        write(fd, line,
              static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length)
                                                        : sizeof line - 1);
    (void)ignored;
  }
  close(fd);
}

// The FIFO that stands in for `path` in $TRELVIN_FEED, or `path` itself. `buffer` holds
// the FIFO's path.
const char *Fed(const char *path, char *buffer, size_t size) {
  const char *feed = getenv("TRELVIN_FEED");
  struct stat file;
  if (feed == nullptr || stat(path, &file) != 0 || !S_ISREG(file.st_mode)) return path;
  while (*feed != '\0') {
    char *end = nullptr;
    const unsigned long long inode = strtoull(feed, &end, 10);
    if (end == nullptr || *end != ':') return path;
    const char *fifo = end + 1;
    const char *next = strchr(fifo, ';');
    const size_t length =
        next == nullptr ? strlen(fifo) : static_cast<size_t>(next - fifo);
    if (inode == file.st_ino && length < size) {
      memcpy(buffer, fifo, length);
      buffer[length] = '\0';
      return buffer;
    }
    if (next == nullptr) break;
    feed = next + 1;
  }
  return path;
}

typedef FILE *(*OpenStream)(const char *, const char *);

FILE *OpenFed(const char *name, const char *path, const char *mode) {
  static OpenStream real[2] = {nullptr, nullptr};
  const int which = name[5] == '6' ? 1 : 0;  // "fopen" or "fopen64"
  if (real[which] == nullptr)
    real[which] = reinterpret_cast<OpenStream>(dlsym(RTLD_NEXT, name));
  char buffer[4096];
  // Only the open that reads the rows ("r", the line reader's); the checks that look at
  // the file ("re", "rb") read the regular file itself.
  const bool rows = mode[0] == 'r' && mode[1] == '\0';
  return real[which](rows ? Fed(path, buffer, sizeof buffer) : path, mode);
}

}  // namespace

extern "C" FILE *fopen(const char *path, const char *mode) {
  return OpenFed("fopen", path, mode);
}

extern "C" FILE *fopen64(const char *path, const char *mode) {
  return OpenFed("fopen64", path, mode);
}

extern "C" int rename(const char *from, const char *to) noexcept {
  Log("rename", from, to);
  if (BaseNameIs(from, "TRELVIN_FAIL_RENAME_FROM") ||
      BaseNameIs(to, "TRELVIN_FAIL_RENAME_TO")) {
    errno = EACCES;
    return -1;
  }
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to,
                         unsigned int flags) noexcept {
  if (getenv("TRELVIN_NO_RENAME2") != nullptr) {
    errno = EINVAL;
    return -1;
  }
  Log("rename", from, to);
  if (BaseNameIs(from, "TRELVIN_FAIL_RENAME_FROM") ||
      BaseNameIs(to, "TRELVIN_FAIL_RENAME_TO")) {
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
}

extern "C" int link(const char *from, const char *to) noexcept {
  if (getenv("TRELVIN_NO_LINK") != nullptr) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int fsync(int fd) {
  if (getenv("TRELVIN_SHIM_LOG") != nullptr) {
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    target[length > 0 ? length : 0] = '\0';
    Log("fsync", target, nullptr);
  }
  if (getenv("TRELVIN_FAIL_FSYNC") != nullptr) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" void _exit(int status) noexcept {
  if (getenv("TRELVIN_KILL_AT_EXIT") != nullptr) kill(getpid(), SIGKILL);
  for (;;) syscall(SYS_exit_group, status);
}
