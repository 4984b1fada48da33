// Preloaded into a program by bench_run: fsync and fdatasync return at once with
// success, so that a run's wall time shows what it costs without waiting for the disk.
#include <unistd.h>

extern "C" int fsync(int) {
  return 0;
}
extern "C" int fdatasync(int) {
  return 0;
}
