// trelvin: moves recorded motion from one skeleton onto another.
//
//   trelvin old.bod new.bod file.cap [more.cap ...]
//
// The run reads both body files into one list of joints (each shared joint gets its
// correction matrix), reads the capture file (which names the motion file and lays out
// its columns), moves the motion file aside (walk.dat becomes ,walk.dat) and rewrites it
// under its own name. Several capture files share the two bodies, read once: each take
// is converted as if it had a run of its own, side by side in workers (BoBatch), and
// their lines come out grouped in the order of the arguments. Every message goes to
// standard output. The run's steps live in BoRun, which other programs of the project
// use too.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BoBatch.h"
#include "BoGuard.h"
#include "BoRun.h"

namespace {

void PrintUsage() {
  std::printf("Usage: trelvin old.bod new.bod file.cap [more.cap ...]\n");
}

void PrintHelp() {
  PrintUsage();
  std::printf(
      "       trelvin --help | --version\n"
      "\n"
      "Moves recorded motion from the skeleton of old.bod onto the skeleton of new.bod.\n"
      "Each capture file names a motion file (walk.dat) and lays out its columns;\n"
      "trelvin keeps the recording as ,walk.dat and writes the converted motion to\n"
      "walk.dat, every joint's rotations corrected and written as Z-Y-X angles.\n"
      "A take already converted is left alone; an earlier ,walk.dat is never\n"
      "overwritten but kept as ,walk.dat.~1~. Several capture files are converted side\n"
      "by side with the bodies read once. A run that converts prints nothing.\n"
      "\n"
      "See man trelvin (or man -l man/trelvin.1 in the source tree).\n");
}

bool Is(const char *argument, const char *shortName, const char *longName) {
  return std::strcmp(argument, shortName) == 0 || std::strcmp(argument, longName) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && Is(argv[1], "-h", "--help")) {
    PrintHelp();
    return 0;
  }
  if (argc >= 2 && Is(argv[1], "-V", "--version")) {
    std::printf("trelvin %s\n", TRELVIN_VERSION);
    return 0;
  }
  if (argc < 4) {
    PrintUsage();
    return 0;
  }
  BoRun run;
  if (argc == 4) {
    const int status = BoRunRetarget(&run, argv[1], argv[2], argv[3]);
    BoRunRelease(&run);
    return status;
  }

  // Several takes: the bodies once, then every take in a worker of its own.
  int status = BoRunLoadBodies(&run, argv[1], argv[2]);
  if (status >= 0) {
    BoRunRelease(&run);
    return status;
  }
  std::vector<std::string> captures(argv + 3, argv + argc);
  const int count = static_cast<int>(captures.size());
  const int processors = BoBatchProcessors();
  BoBatch batch;
  BoBatchStart(&batch, captures, processors < count ? processors : count, "trelvin");
  // A worker flushes its result to disk before the rename; the folders are flushed once
  // each, by the parent, when every take has ended.
  run.syncFolder = false;
  // Each take looks beside its motion file for what killed runs left; the folders of
  // the capture files, where a library's motion files are, are read once for all.
  BoGuardListing listing;
  for (const std::string &capture : captures) BoGuardListFolderOf(&listing, capture);
  run.listing = &listing;
  int take;
  while ((take = BoBatchNext(&batch)) >= 0) {
    const int takeStatus = BoRunConvertTake(&run, captures[take].c_str());
    if (run.completed) BoBatchSend(&batch, run.fileName.data(), run.fileName.size());
    BoRunRelease(&run);
    BoBatchExit(&batch, takeStatus);
  }
  std::vector<std::string> converted;
  for (const BoBatchTake &done : batch.takes)
    if (!done.result.empty()) converted.push_back(done.result);
  BoRunSyncFolders(converted);
  status = BoBatchStatus(&batch);
  BoBatchRelease(&batch);
  BoRunRelease(&run);
  return status;
}
