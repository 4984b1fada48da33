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
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BoBatch.h"
#include "BoGuard.h"
#include "BoOptions.h"
#include "BoRun.h"

namespace {

void PrintUsage() {
  std::printf("Usage: trelvin old.bod new.bod file.cap [more.cap ...]\n");
}

void PrintHelp() {
  PrintUsage();
  std::printf(
      "       trelvin [--strict] [--reconvert] old.bod new.bod file.cap ...\n"
      "       trelvin --help | --version\n"
      "\n"
      "Moves recorded motion from the skeleton of old.bod onto the skeleton of new.bod.\n"
      "Each capture file names a motion file (walk.dat) and lays out its columns;\n"
      "trelvin keeps the recording as ,walk.dat and writes the converted motion to\n"
      "walk.dat, every joint's rotations corrected and written as Z-Y-X angles.\n"
      "A take already converted is left alone; an earlier ,walk.dat is never\n"
      "overwritten but kept as ,walk.dat.~1~. Several capture files are converted side\n"
      "by side with the bodies read once. A run that converts prints nothing; a call\n"
      "with several capture files ends with a line that counts the takes (Takes:).\n"
      "\n"
      "  --strict     leave alone a take whose input would lose data (columns past the\n"
      "               row width, short rows, words, unknown joints, no rows); the exit\n"
      "               status then says how the takes ended, as for several takes\n"
      "  --reconvert  convert again, from ,walk.dat, a take that trelvin converted\n"
      "               with other bodies (after new.bod was edited)\n"
      "\n"
      "Exit status with several capture files or --strict: 0 when every take was\n"
      "converted or is already converted, 1 when a take failed, 2 when none failed but\n"
      "a take was left alone for a decision or lost data.\n"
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

// What the options ask for; each is off unless given.
typedef struct _Options {
  BoOptions shared;  // --help, --version and the settings
  bool strict = false;
  bool reconvert = false;
} Options;

// Reads the options into *self. Returns the index of the first positional argument, or -1
// after the line that says what is wrong with them.
int ParseOptions(Options *self, int argc, char **argv) {
  static const struct option kOptions[] = {
      BO_OPTIONS_SHARED,
      {"strict", no_argument, nullptr, 's'},
      {"reconvert", no_argument, nullptr, 'r'},
      {nullptr, 0, nullptr, 0},
  };
  const char *value;
  int code;
  while ((code = BoOptionsNext(&self->shared, argc, argv, kOptions, &value)) > 0) {
    if (code == 's') self->strict = true;
    if (code == 'r') self->reconvert = true;
  }
  return code < 0 ? -1 : self->shared.first;
}

// A take's identity for a call that names it several ways (the same capture file
// twice, a link to it, capture files whose motion files are links of one file): the
// capture file's device and inode, and its motion file's (or, where that is missing,
// the moved-aside file's). Empty when the capture file cannot be read.
std::string TakeIdentity(const std::string &capture) {
  struct stat status;
  // A capture file the worker would fail on, or one whose read could block (a pipe), is
  // left to the worker.
  if (stat(capture.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      access(capture.c_str(), R_OK) != 0)
    return "";
  BoRunInputs inputs;
  inputs.hierarchy = BoHierarchyCreate();
  // The reader warns about a file it cannot open; the take's worker says it again.
  struct stat motion;
  bool named = BoRunReadCapture(&inputs, capture.c_str()) == BoRunDone &&
               inputs.motionNamed &&
               (stat(inputs.fileName.c_str(), &motion) == 0 ||
                stat(inputs.newMove.c_str(), &motion) == 0);
  if (!named) motion = status;
  std::string identity(named ? "motion " : "capture ");
  identity += std::to_string(motion.st_dev);
  identity += ' ';
  identity += std::to_string(motion.st_ino);
  BoRunReleaseInputs(&inputs);
  return identity;
}

// The capture files of a call, each take once: the first name of a take stands.
std::vector<std::string> DistinctTakes(const std::vector<std::string> &captures) {
  std::vector<std::string> result, seen;
  for (const std::string &capture : captures) {
    const std::string identity = TakeIdentity(capture);
    if (!identity.empty() && std::find(seen.begin(), seen.end(), identity) != seen.end())
      continue;
    if (!identity.empty()) seen.push_back(identity);
    result.push_back(capture);
  }
  return result;
}

// How the take of a finished run ended: a run that neither completed nor left the take
// alone failed, whatever it had planned.
BoRunOutcome TakeOutcome(const BoRun *self, int status) {
  return status == 0 && (self->completed || self->converted) ? self->outcome
                                                             : BoRunFailed;
}

// A run as the options ask for it: `several` for one take of a call of several.
void PrepareRun(BoRun *self, const Options &options, bool several) {
  self->strict = options.strict;
  self->reconvert = options.reconvert;
  // The options that change numbers: the record keeps them (BoSettingsText), so that a
  // conversion with others counts as one with other inputs.
  self->settings = options.shared.settings;
  self->keepNotes = options.strict || several;
}

// Sends the batch the take's outcome, then the motion file's path when it was converted.
void SendOutcome(BoBatch *batch, const BoRun *run, int status) {
  const char outcome = static_cast<char>('0' + TakeOutcome(run, status));
  BoBatchSend(batch, &outcome, 1);
  if (run->completed) BoBatchSend(batch, run->fileName.data(), run->fileName.size());
}

}  // namespace

// The exit status `status`, at least 1 when standard output could not take every line
// (a reader that went away): a failure, never a death by SIGPIPE.
int Finish(int status) {
  const bool lost = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (lost) __fpurge(stdout);
  return lost && status < 1 ? 1 : status;
}

int main(int argc, char **argv) {
  BoGuardCatchOutOfMemory();
  // A closed standard output stops no conversion: writes to it fail instead (Finish).
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  const int first = ParseOptions(&options, argc, argv);
  if (first < 0) {
    PrintUsage();
    return 1;
  }
  if (options.shared.help) {
    PrintHelp();
    return 0;
  }
  if (options.shared.version) {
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
  PrepareRun(&run, options, argc > 4);
  if (argc == 4) {
    int status = BoRunRetarget(&run, argv[1], argv[2], argv[3]);
    if (options.strict) status = BoRunOutcomeStatus({TakeOutcome(&run, status)});
    BoRunRelease(&run);
    return Finish(status);
  }

  // Several takes: the bodies once, then every take in a worker of its own.
  int status = BoRunLoadBodies(&run, argv[1], argv[2]);
  if (status >= 0) {
    // No take can be converted without the bodies.
    const std::vector<BoRunOutcome> failed(static_cast<size_t>(argc - 3), BoRunFailed);
    std::printf("%s\n", BoRunSummaryLine(failed).c_str());
    BoRunRelease(&run);
    return Finish(status == 0 ? 1 : status);
  }
  run.batch = true;
  const std::vector<std::string> captures =
      DistinctTakes(std::vector<std::string>(argv + 3, argv + argc));
  const int count = static_cast<int>(captures.size());
  const int processors = BoBatchProcessors();
  BoBatch batch;
  BoBatchStart(&batch, captures, processors < count ? processors : count, "trelvin");
  batch.parentRuns = true;
  // A worker flushes its result to disk before the rename, and its folder before the
  // record; the folders are flushed once more each, by the parent, when every take has
  // ended, for the records' names.
  run.syncFolder = false;
  // Each take looks beside its motion file for what killed runs left; the folders of
  // the capture files, where a library's motion files are, are read once for all.
  BoGuardListing listing;
  for (const std::string &capture : captures) BoGuardListFolderOf(&listing, capture);
  run.listing = &listing;
  int take;
  while ((take = BoBatchNext(&batch)) >= 0) {
    int takeStatus;
    if (batch.inParent) {
      // No worker could start and none runs: the take runs here, on a run of its own
      // that reads the bodies again, the shared ones left as the next workers need them.
      BoRun solo;
      PrepareRun(&solo, options, true);
      solo.batch = true;
      solo.listing = &listing;
      takeStatus = BoRunRetarget(&solo, argv[1], argv[2], captures[take].c_str());
      SendOutcome(&batch, &solo, takeStatus);
      BoRunRelease(&solo);
    } else {
      takeStatus = BoRunConvertTake(&run, captures[take].c_str());
      SendOutcome(&batch, &run, takeStatus);
      BoRunRelease(&run);
    }
    BoBatchExit(&batch, takeStatus);
  }
  std::vector<std::string> converted;
  std::vector<BoRunOutcome> outcomes;
  for (const BoBatchTake &done : batch.takes) {
    const int outcome = done.result.empty() ? 0 : done.result[0] - '0';
    outcomes.push_back(outcome >= 0 && outcome < BO_RUN_OUTCOMES
                           ? static_cast<BoRunOutcome>(outcome)
                           : BoRunFailed);
    if (done.result.size() > 1) converted.push_back(done.result.substr(1));
  }
  BoRunSyncFolders(converted);
  std::printf("%s\n", BoRunSummaryLine(outcomes).c_str());
  status = BoBatchStatus(&batch);
  // A worker ended by a signal gives 128 + the signal; otherwise the outcomes decide, and
  // lines that could not be written (a closed output) fail the call whatever the takes.
  if (status < 128)
    status = std::max(BoRunOutcomeStatus(outcomes), batch.lostOutput ? 1 : 0);
  BoBatchRelease(&batch);
  BoRunRelease(&run);
  return Finish(status);
}
