// The guard called directly: the motion file's lock against another run's, the outputs
// that killed runs left behind, the run's own output name, the earlier moved-aside file
// kept, and the put-back from every stage a run can stop at.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "BoGuard.h"
#include "BoRun.h"
#include "TestSupport.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// What a folder holds: each name with its text, "<folder>" for a folder.
std::map<std::string, std::string> Folder(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path().string());
  }
  return files;
}

// How many descriptors this process has open.
size_t OpenDescriptors() {
  size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    count++;
  }
  return count;
}

// A run whose capture file names `dir`/walk.dat.
BoRun RunIn(const TempDir &dir) {
  BoRun run;
  run.fileName = dir / "walk.dat";
  run.newMove = dir / ",walk.dat";
  run.motionNamed = true;
  return run;
}

// Another run's hold on `path`: an open file with its lock, -1 when there is none.
int LockAsAnotherRun(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The motion file is locked under whichever name the recording has; a lock held by
// another run makes this one busy, and nothing to lock lets the run go on without one.
TEST(BoGuard, LockMotionTakesTheRecordingsLockOrFindsItHeld) {
  // clang-format off
  struct Case {
    const char *what;
    std::vector<std::string> files;  // made in the folder
    std::string heldByAnother;       // the file another run holds locked, if any
    BoGuardLockResult result;
    std::string locked;              // the file this run then holds locked
  } cases[] = {
      {"the motion file", {"walk.dat"}, "", BoGuardLocked, "walk.dat"},
      {"the motion file, held by another run", {"walk.dat"}, "walk.dat", BoGuardBusy, ""},
      {"only the moved-aside file", {",walk.dat"}, "", BoGuardLocked, ",walk.dat"},
      {"only the moved-aside file, held by another run", {",walk.dat"}, ",walk.dat",
       BoGuardBusy, ""},
      {"both, the moved-aside one held: the motion file is the one read", {"walk.dat", ",walk.dat"},
       ",walk.dat", BoGuardLocked, "walk.dat"},
      {"neither file", {}, "", BoGuardUnlocked, ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    TempDir dir;
    for (const std::string &name : c.files) WriteFile(dir / name, name);
    const int other =
        c.heldByAnother.empty() ? -1 : LockAsAnotherRun(dir / c.heldByAnother);
    ASSERT_EQ(other >= 0, !c.heldByAnother.empty()) << c.what;
    BoRun run = RunIn(dir);
    EXPECT_EQ(BoGuardLockMotion(&run), c.result) << c.what;
    if (c.locked.empty()) {
      EXPECT_EQ(run.lockFd, -1) << c.what;
    } else {
      ASSERT_GE(run.lockFd, 0) << c.what;
      EXPECT_EQ(ReadFile("/proc/self/fd/" + std::to_string(run.lockFd)), c.locked)
          << c.what << ": the lock is on another file";
      EXPECT_LT(LockAsAnotherRun(dir / c.locked), 0) << c.what << ": not locked";
      close(run.lockFd);
    }
    if (other >= 0) close(other);
    EXPECT_EQ(Folder(dir.path).size(), c.files.size()) << c.what << ": a file was made";
  }
}

// What killed runs left of their output goes; a live run's output, another motion
// file's, names that are no output of this program's (a user's file named like one
// included) and what is no regular file stay. The same whether the run
// reads the folder itself or finds it read beforehand for a batch of takes, and a
// listing of other folders leaves the run to read its own.
TEST(BoGuard, RemoveStalePartialsLeavesLiveOutputsAndOtherFiles) {
  // clang-format off
  const struct {
    const char *name;
    bool stays;
  } files[] = {
      {".,walk.dat.trelvin-AbC123", false},  // a killed run's output
      {".,walk.dat", true},                  // a user's file (another take's motion file)
      {".,walk.dat.AbC123", true},           // a user's file: no mark
      {".,walk.dat.trelvin-Live42", true},   // locked below: a run at work
      {".,walk.dat.trelvin-AbC12", true},    // one character short
      {".,walk.dat.trelvin-AbC-12", true},   // a character no output name has
      {".,other.dat.trelvin-AbC123", true},  // another motion file's output
      {".,walk.dat.trelvin-Folder", true},   // a folder, made below
      {"walk.dat", true},
      {",walk.dat", true},
  };
  // clang-format on
  for (const char *listed : {"none", "this folder", "another folder"}) {
    TempDir dir, other;
    for (const auto &file : files) {
      if (std::string(file.name).find("Folder") != std::string::npos) {
        std::filesystem::create_directory(dir / file.name);
      } else {
        WriteFile(dir / file.name, file.name);
      }
    }
    WriteFile(other / ".,walk.dat.trelvin-AbC123", "another folder's");
    const int live = LockAsAnotherRun(dir / ".,walk.dat.trelvin-Live42");
    ASSERT_GE(live, 0);
    BoRun run = RunIn(dir);
    BoGuardListing listing;
    if (std::string(listed) != "none") {
      BoGuardListFolderOf(&listing, std::string(listed) == "this folder"
                                        ? run.fileName
                                        : other / "walk.dat");
      ASSERT_EQ(listing.folders.size(), 1u) << listed;
      run.listing = &listing;
    }
    const size_t open = OpenDescriptors();
    BoGuardRemoveStalePartials(&run);
    EXPECT_EQ(OpenDescriptors(), open) << listed << ": a descriptor was left open";
    close(live);
    const std::map<std::string, std::string> left = Folder(dir.path);
    for (const auto &file : files)
      EXPECT_EQ(left.count(file.name), file.stays ? 1u : 0u)
          << listed << ": " << file.name;
    EXPECT_TRUE(Exists(other / ".,walk.dat.trelvin-AbC123")) << listed;
  }
}

// The run's own output: a new empty file under a hidden name of its own beside the
// motion file, with the mark, never the same name twice, cut to fit a file name.
TEST(BoGuard, CreatePartialMakesANewFileOfTheRunsOwn) {
  TempDir dir;
  BoRun run = RunIn(dir);
  ASSERT_TRUE(BoGuardCreatePartial(&run));
  const std::string first = run.partial;
  ASSERT_TRUE(BoGuardCreatePartial(&run));
  EXPECT_NE(run.partial, first);
  for (const std::string &path : {first, run.partial}) {
    const std::string base = path.substr(path.rfind('/') + 1);
    const std::string stem = ".,walk.dat.trelvin-";
    EXPECT_EQ(base.compare(0, stem.size(), stem), 0) << base;
    EXPECT_EQ(base.size(), stem.size() + 6) << base;
    for (size_t k = stem.size(); k < base.size(); k++)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(base[k]))) << base;
    EXPECT_EQ(path.substr(0, path.rfind('/')), dir.path);
    EXPECT_EQ(ReadFile(path), "");
  }

  // A base name as long as a file name may be.
  BoRun longRun = RunIn(dir);
  longRun.fileName = dir / std::string(NAME_MAX, 'w');
  ASSERT_TRUE(BoGuardCreatePartial(&longRun));
  const std::string base = longRun.partial.substr(longRun.partial.rfind('/') + 1);
  EXPECT_EQ(base.size(), static_cast<size_t>(NAME_MAX));
  EXPECT_EQ(base.compare(0, 3, ".,w"), 0) << base;

  // A folder where nothing can be made.
  BoRun nowhere = RunIn(dir);
  nowhere.fileName = dir / "missing/walk.dat";
  errno = 0;
  EXPECT_FALSE(BoGuardCreatePartial(&nowhere));
  EXPECT_EQ(errno, ENOENT);
}

// The earlier moved-aside file is kept under the next free ",walk.dat.~N~", as a second
// name of it; nothing to keep leaves kept empty.
TEST(BoGuard, KeepMovedAsideTakesTheNextFreeNumber) {
  // clang-format off
  struct Case {
    const char *what;
    std::vector<std::string> files;  // made in the folder (a trailing '/': a folder)
    std::string kept;                // the kept name, empty for none
  } cases[] = {
      {"no moved-aside file", {"walk.dat"}, ""},
      {"a moved-aside file", {"walk.dat", ",walk.dat"}, ",walk.dat.~1~"},
      {"the first number taken", {",walk.dat", ",walk.dat.~1~"}, ",walk.dat.~2~"},
      {"a gap is filled", {",walk.dat", ",walk.dat.~2~"}, ",walk.dat.~1~"},
      {"kept already by a run stopped before its move: not kept twice",
       {",walk.dat", ",walk.dat.~1~=", ",walk.dat.~2~"}, ",walk.dat.~1~"},
      {"a folder under the moved-aside name", {",walk.dat/"}, ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    TempDir dir;
    bool again = false;
    for (const std::string &name : c.files) {
      if (name.back() == '/') {
        std::filesystem::create_directory(dir / name);
      } else if (name.back() == '=') {  // a second name of the moved-aside file
        again = true;
        ASSERT_EQ(link((dir / ",walk.dat").c_str(),
                       (dir / name.substr(0, name.size() - 1)).c_str()),
                  0);
      } else {
        WriteFile(dir / name, name);
      }
    }
    const std::map<std::string, std::string> before = Folder(dir.path);
    BoRun run = RunIn(dir);
    EXPECT_TRUE(BoGuardKeepMovedAside(&run)) << c.what;
    if (c.kept.empty()) {
      EXPECT_EQ(run.kept, "") << c.what;
      EXPECT_EQ(Folder(dir.path), before) << c.what;
      continue;
    }
    EXPECT_EQ(run.kept, dir / c.kept) << c.what;
    struct stat aside, kept;
    ASSERT_EQ(stat((dir / ",walk.dat").c_str(), &aside), 0) << c.what;
    ASSERT_EQ(stat(run.kept.c_str(), &kept), 0) << c.what;
    EXPECT_TRUE(BoRunSameInode(aside, kept)) << c.what << ": not a second name";
    EXPECT_EQ(Folder(dir.path).size(), before.size() + (again ? 0 : 1)) << c.what;
  }
}

// The put-back from each stage a run can stop at: the folder as it was before the run,
// the recording under its own name and an earlier moved-aside file under its name.
TEST(BoGuard, PutBackRestoresTheFolderFromEveryStage) {
  const std::string out = ".,walk.dat.trelvin-AbC123";
  // clang-format off
  struct Case {
    const char *what;
    std::map<std::string, std::string> files;  // "=name": a second name of that file
    std::string partial, kept;                 // empty for none
    bool moved;
    std::map<std::string, std::string> after;
    bool back;
  } cases[] = {
      {"nothing done yet", {{"walk.dat", "REC"}}, "", "", false, {{"walk.dat", "REC"}}, true},
      {"the earlier file kept, nothing moved",
       {{"walk.dat", "REC"}, {",walk.dat", "OLD"}, {",walk.dat.~1~", "=,walk.dat"}}, "",
       ",walk.dat.~1~", false, {{"walk.dat", "REC"}, {",walk.dat", "OLD"}}, true},
      {"the earlier file kept by its rename (no links), nothing moved",
       {{"walk.dat", "REC"}, {",walk.dat.~1~", "OLD"}}, "", ",walk.dat.~1~", false,
       {{"walk.dat", "REC"}, {",walk.dat", "OLD"}}, true},
      {"moved aside", {{",walk.dat", "REC"}}, "", "", true, {{"walk.dat", "REC"}}, true},
      {"moved aside over the kept earlier file",
       {{",walk.dat", "REC"}, {",walk.dat.~1~", "OLD"}}, "", ",walk.dat.~1~", true,
       {{"walk.dat", "REC"}, {",walk.dat", "OLD"}}, true},
      {"the output made", {{",walk.dat", "REC"}, {out, "OUT"}}, out, "", true,
       {{"walk.dat", "REC"}}, true},
      {"the output made, the earlier file kept",
       {{",walk.dat", "REC"}, {",walk.dat.~1~", "OLD"}, {out, "OUT"}}, out, ",walk.dat.~1~",
       true, {{"walk.dat", "REC"}, {",walk.dat", "OLD"}}, true},
      {"a new recording took the motion file's name: it stays, and so does the kept file",
       {{",walk.dat", "REC"}, {",walk.dat.~1~", "OLD"}, {out, "OUT"}, {"walk.dat", "NEW"}},
       out, ",walk.dat.~1~", true,
       {{",walk.dat", "REC"}, {",walk.dat.~1~", "OLD"}, {"walk.dat", "NEW"}}, false},
      {"a folder took the motion file's name: the kept file stays",
       {{",walk.dat", "REC"}, {",walk.dat.~1~", "OLD"}, {out, "OUT"}, {"walk.dat/", ""}},
       out, ",walk.dat.~1~", true,
       {{",walk.dat", "REC"}, {",walk.dat.~1~", "OLD"}, {"walk.dat", "<folder>"}}, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    TempDir dir;
    for (const auto &[name, text] : c.files) {
      if (name.back() == '/') {
        std::filesystem::create_directory(dir / name);
        WriteFile(dir / name + "/x", "x");  // not empty: no rename replaces it
      } else if (text[0] == '=') {
        ASSERT_EQ(link((dir / text.substr(1)).c_str(), (dir / name).c_str()), 0);
      } else {
        WriteFile(dir / name, text);
      }
    }
    const std::string partial = dir / c.partial, kept = dir / c.kept;
    errno = 0;
    const bool back =
        BoGuardPutBack((dir / "walk.dat").c_str(), (dir / ",walk.dat").c_str(),
                       c.partial.empty() ? nullptr : partial.c_str(),
                       c.kept.empty() ? nullptr : kept.c_str(), c.moved);
    const int error = errno;
    EXPECT_EQ(back, c.back) << c.what;
    if (!back) {
      EXPECT_NE(error, 0) << c.what << ": no reason for the failure";
    }
    EXPECT_EQ(Folder(dir.path), c.after) << c.what;
  }
}

// Arming sets the run's handling of the stopping signals, leaves a signal ignored before
// ignored, and ignores SIGXFSZ; disarming gives every one back as it was.
TEST(BoGuard, DisarmGivesBackTheHandlingOfEverySignalArmed) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
  auto handlers = [&signals] {
    std::vector<void (*)(int)> now;
    for (int signal : signals) {
      struct sigaction action;
      sigaction(signal, nullptr, &action);
      now.push_back(action.sa_handler);
    }
    return now;
  };
  struct sigaction ignore, savedHup;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &savedHup);
  const std::vector<void (*)(int)> before = handlers();
  TempDir dir;
  BoRun run = RunIn(dir);
  BoGuardArm(&run);
  const std::vector<void (*)(int)> armed = handlers();
  BoGuardDisarm();
  const std::vector<void (*)(int)> after = handlers();
  sigaction(SIGHUP, &savedHup, nullptr);
  EXPECT_NE(armed[1], before[1]) << "SIGTERM is the run's to handle";
  EXPECT_EQ(armed[2], SIG_IGN) << "SIGHUP, ignored before, stays ignored";
  EXPECT_EQ(armed[4], SIG_IGN) << "SIGXFSZ ignored: a write past the limit fails";
  EXPECT_EQ(after, before);
}

}  // namespace

namespace {

// Out of memory while a run has its recording moved aside and its output written: the
// handler that operator new calls puts the folder back, says so and ends with status 1.
TEST(BoGuard, OutOfMemoryPutsBackLikeASignal) {
  TempDir dir;
  WriteFile(dir / "walk.dat", "REC");
  const pid_t child = fork();
  if (child == 0) {
    const int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, STDOUT_FILENO);
    BoGuardCatchOutOfMemory();
    BoRun run = RunIn(dir);
    BoGuardArm(&run);
    rename((dir / "walk.dat").c_str(), (dir / ",walk.dat").c_str());
    run.movedAside = true;
    BoGuardCreatePartial(&run);
    run.wroteOutput = true;
    BoGuardNote(&run);
    std::new_handler handler = std::get_new_handler();
    if (handler != nullptr) handler();
    _exit(99);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(ReadFile(dir / "out"), "Could not allocate memory.\n");
  std::map<std::string, std::string> files = Folder(dir.path);
  files.erase("out");
  EXPECT_EQ(files, (std::map<std::string, std::string>{{"walk.dat", "REC"}}));
}

}  // namespace
