// trelvin: moves recorded motion from one skeleton onto another.
//
//   trelvin old.bod new.bod file.cap
//
// The run reads both body files into one list of joints (each shared joint gets its
// correction matrix), reads the capture file (which names the motion file and lays out
// its columns), moves the motion file aside (walk.dat becomes ,walk.dat) and rewrites it
// under its own name. Every message goes to standard output. The run's steps live in
// BoRun, which other programs of the project use too.
#include <cstdio>

#include "BoRun.h"

int main(int argc, char **argv) {
  if (argc < 4) {
    std::printf("Usage: trelvin old.bod new.bod file.cap\n");
    return 0;
  }
  BoRun run;
  const int status = BoRunRetarget(&run, argv[1], argv[2], argv[3]);
  BoRunRelease(&run);
  return status;
}
