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
#include <getopt.h>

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
      "Options (before the files):\n"
      "  --map FILE         joints matched by a file of pairs, 'old_name new_name' a\n"
      "                     line: the new body's site new_name completes old_name\n"
      "  --scale-root auto|FACTOR\n"
      "                     the root's positions become new rest + (value - old rest)\n"
      "                     x ratio; auto: the root's rest height (y) in new.bod over\n"
      "                     its height in old.bod\n"
      "  --root NAME        the joint --scale-root scales (the first of old.bod)\n"
      "  --continuous       each joint's Z-Y-X angles: of the triples of the same\n"
      "                     rotation, the one nearest the row before (no 360 jumps)\n"
      "\n"
      "Example: trelvin --map rig.map --scale-root auto --continuous \\\n"
      "           old.bod new.bod walk.cap\n"
      "\n"
      "See man trelvin (or man -l man/trelvin.1 in the source tree).\n");
}

// What the options ask for; each is off unless given. Options come before the
// positional arguments: the first argument that is not an option ends them, as "--" does.
typedef struct _Options {
  bool help = false;
  bool version = false;
  BoSettings settings;  // --map, --scale-root, --root, --continuous
} Options;

// The codes of the options that have no letter.
enum { kSettingOption = 0x200 };

// Reads the options into *self. Returns the index of the first positional argument, or -1
// after a line that names an option it does not know (or one that lacks its value).
int ParseOptions(Options *self, int argc, char **argv) {
  static const struct option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      // The settings, taken by BoSettingsSetOption under their names.
      {"map", required_argument, nullptr, kSettingOption},
      {"scale-root", required_argument, nullptr, kSettingOption},
      {"root", required_argument, nullptr, kSettingOption},
      {"continuous", no_argument, nullptr, kSettingOption},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;  // every message goes to standard output, in the tool's own words
  int code, index = 0;
  std::string error;
  while ((code = getopt_long(argc, argv, "+:hV", kOptions, &index)) != -1) {
    switch (code) {
      case kSettingOption:
        if (!BoSettingsSetOption(&self->settings, kOptions[index].name, optarg, &error)) {
          std::printf("%s\n", error.c_str());
          return -1;
        }
        break;
      case 'h':
        self->help = true;
        break;
      case 'V':
        self->version = true;
        break;
      case ':':
        std::printf("The option '%s' needs a value.\n", argv[optind - 1]);
        return -1;
      default:
        std::printf("Unknown option '%s'.\n", argv[optind - 1]);
        return -1;
    }
  }
  if (!BoSettingsCheckOptions(&self->settings, &error)) {
    std::printf("%s\n", error.c_str());
    return -1;
  }
  return optind;
}

}  // namespace

int main(int argc, char **argv) {
  BoGuardCatchOutOfMemory();
  Options options;
  const int first = ParseOptions(&options, argc, argv);
  if (first < 0) {
    PrintUsage();
    return 1;
  }
  if (options.help) {
    PrintHelp();
    return 0;
  }
  if (options.version) {
    std::printf("trelvin %s\n", TRELVIN_VERSION);
    return 0;
  }
  argc -= first - 1;
  argv += first - 1;
  if (argc < 4) {
    PrintUsage();
    return 0;
  }
  BoRun run;
  run.settings = options.settings;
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
  // each, by the parent, when every take has ended or a signal stops the call.
  run.syncFolder = false;
  batch.syncResults = true;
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
  status = BoBatchStatus(&batch);
  BoBatchRelease(&batch);
  BoRunRelease(&run);
  return status;
}
