// A stand-in for rename(3), preloaded into the trelvin binary by the tests, that fails
// for chosen names so that the run's handling of a failed move can be watched. A rename
// fails with EACCES when the base name of its source equals $TRELVIN_FAIL_RENAME_FROM or
// the base name of its target equals $TRELVIN_FAIL_RENAME_TO (a value ending in '*'
// matches every name that starts with the rest); every other rename is done by
// renameat(2), which the stand-in does not replace. It stands in for fsync(2) too, which
// fails with EIO when $TRELVIN_FAIL_FSYNC is set.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool BaseNameIs(const char *path, const char *variable) {
  const char *wanted = getenv(variable);
  if (wanted == nullptr) return false;
  const char *slash = strrchr(path, '/');
  const char *base = slash == nullptr ? path : slash + 1;
  const size_t length = strlen(wanted);
  if (length > 0 && wanted[length - 1] == '*') return strncmp(base, wanted, length - 1) == 0;
  return strcmp(base, wanted) == 0;
}

}  // namespace

extern "C" int rename(const char *from, const char *to) noexcept {
  if (BaseNameIs(from, "TRELVIN_FAIL_RENAME_FROM") ||
      BaseNameIs(to, "TRELVIN_FAIL_RENAME_TO")) {
    errno = EACCES;
    return -1;
  }
  return renameat(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" int fsync(int fd) {
  if (getenv("TRELVIN_FAIL_FSYNC") != nullptr) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}
