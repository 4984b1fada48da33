// The run's readers as a module: what they note of the lines they skip.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BoRun.h"
#include "TakeFiles.h"
#include "TestSupport.h"

using testsupport::Exists;
using testsupport::StdoutCapture;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A capture file naming an unknown joint on every line: the notes are kept only when
// asked for, and only up to the limit; the rest are counted, so the readers' memory does
// not grow with the file.
TEST(BoRun, KeptWhenAskedAndOnlyUpToTheLimit) {
  struct Case {
    bool keepNotes;
    int lines;
    size_t kept;
    long long dropped;
  } cases[] = {
      {false, 3, 0, 0},
      {true, 3, 3, 0},
      {true, BO_RUN_MAX_NOTES, BO_RUN_MAX_NOTES, 0},
      {true, BO_RUN_MAX_NOTES + 25, BO_RUN_MAX_NOTES, 25},
  };
  TempDir dir;
  filetext::WriteFile(dir / "body.bod", takefiles::Site("hip", "0 0 0 0 0 0"));
  const std::string body = dir / "body.bod", capture = dir / "walk.cap";
  for (const Case &c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; i++) text += "object joint body.hp\n";
    filetext::WriteFile(capture, text);
    BoRun run;
    run.keepNotes = c.keepNotes;
    ASSERT_EQ(BoRunReadBodies(&run, body.c_str(), body.c_str()), BoRunDone);
    ASSERT_EQ(BoRunReadCapture(&run, capture.c_str()), BoRunDone);
    EXPECT_EQ(run.notes.size(), c.kept) << c.keepNotes << " " << c.lines;
    EXPECT_EQ(run.notesDropped, c.dropped) << c.keepNotes << " " << c.lines;
    if (!run.notes.empty()) {
      EXPECT_EQ(run.notes[0].kind, BoRunUnknownJoint);
      EXPECT_EQ(run.notes[0].name, "hp");
      EXPECT_EQ(run.notes[0].line, 1);
    }
    BoRunRelease(&run);
  }
}

// The lowest descriptor free in this process.
int LowestFreeFd() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(fd);
  return fd;
}

// A run gives back everything it made, memory and descriptors, at every end: completed,
// converted again from the moved-aside file, and each kind of failure.
TEST(BoRun, RunOnEveryEnd) {
  TempDir dir;
  const std::string body = "bgnsite\nname hip\nxfm 0 0 0 10 0 0\nendsite\n";
  const std::string capture = "bgninput\nfilename " + (dir / "walk.dat") +
                              "\nendinput\nobject joint body.hip\n"
                              "capture c 1 3\nbgntracks\nzrot\nyrot\nxrot\nendtracks\n";
  struct Case {
    const char *what;
    std::string capture;  // the capture file's path
    std::string text;     // its text, when written
    int status;
  } cases[] = {
      {"completed", dir / "walk.cap", capture, 0},
      {"rerun", dir / "walk.cap", capture, 0},
      {"missing capture file", dir / "missing.cap", "", 0},
      {"capture file unreadable", dir.path, "", 1},
      {"no filename line", dir / "none.cap", "object joint body.hip\n", 0},
      {"no motion file", dir / "other.cap",
       "bgninput\nfilename " + (dir / "other.dat") + "\nendinput\n", 0},
  };
  WriteFile(dir / "old.bod", body);
  WriteFile(dir / "new.bod", body);
  WriteFile(dir / "walk.dat", "1 2 3\n4 5 6\n");
  const std::string oldBody = dir / "old.bod", newBody = dir / "new.bod";
  for (const Case &c : cases) {
    if (!c.text.empty()) WriteFile(c.capture, c.text);
    StdoutCapture out;
    out.Start();
    // Descriptors too: a file the run leaves open moves the lowest free one.
    const int freeFd = LowestFreeFd();
    BoRun run;
    const int status =
        BoRunRetarget(&run, oldBody.c_str(), newBody.c_str(), c.capture.c_str());
    BoRunRelease(&run);
    BoRunRelease(&run);  // a second release finds nothing left
    const int freeAfter = LowestFreeFd();
    out.Stop();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(freeAfter, freeFd) << c.what << ": a descriptor is not given back";
  }
}

// A run that moved the motion file aside and did not complete puts it back at its first
// release; a second release finds nothing left to move or close and says nothing.
TEST(BoRun, ASecondReleaseAfterAPutBackMovesNothing) {
  TempDir dir;
  const std::string body = "bgnsite\nname hip\nxfm 0 0 0 10 0 0\nendsite\n";
  WriteFile(dir / "old.bod", body);
  WriteFile(dir / "new.bod", body);
  WriteFile(dir / "walk.cap", "bgninput\nfilename " + (dir / "walk.dat") +
                                  "\nendinput\nobject joint body.hip\n"
                                  "capture c 1 1\nbgntracks\nzrot\nendtracks\n");
  // A link to a file that reads with an error from its first byte (this process's
  // memory at address 0) moves aside, then fails to read.
  ASSERT_EQ(symlink("/proc/self/mem", (dir / "walk.dat").c_str()), 0);
  const std::string oldBody = dir / "old.bod", newBody = dir / "new.bod",
                    capture = dir / "walk.cap";
  StdoutCapture out;
  out.Start();
  BoRun run;
  const int status =
      BoRunRetarget(&run, oldBody.c_str(), newBody.c_str(), capture.c_str());
  BoRunRelease(&run);
  const std::string first = out.Stop();
  EXPECT_EQ(status, 1) << first;
  EXPECT_NE(first.find("An error occured while reading"), std::string::npos) << first;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "walk.dat")) << "put back";
  EXPECT_FALSE(Exists(dir / ",walk.dat"));
  // A descriptor opened since, under a number the run held, is not the run's to close.
  const int other = open(oldBody.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  out.Start();
  BoRunRelease(&run);
  EXPECT_EQ(out.Stop(), "");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "walk.dat"));
  EXPECT_NE(fcntl(other, F_GETFD), -1) << "the second release closed another file";
  close(other);
}

}  // namespace

namespace {

// A completed conversion whose rename onto the motion file's name fails (here across
// file systems) says so, returns 1, and lets the stopping signals through again: the
// rest of the run, and the put-back, can be stopped as before.
TEST(BoRun, AFailedFinalRenameLetsTheSignalsThroughAgain) {
  TempDir dir;
  char shm[] = "/dev/shm/trelvin-XXXXXX";
  if (mkdtemp(shm) == nullptr) GTEST_SKIP() << "no /dev/shm to rename across";
  BoRun run;
  run.fileName = dir / "walk.dat";
  run.newMove = dir / ",walk.dat";
  run.partial = std::string(shm) + "/.,walk.dat.trelvin-AbC123";
  run.newMoveFile = BoFileCreateInfo(run.partial.c_str(), "w");
  ASSERT_NE(run.newMoveFile, nullptr);
  run.wroteOutput = true;
  sigset_t before, after;
  sigprocmask(SIG_SETMASK, nullptr, &before);
  StdoutCapture out;
  out.Start();
  const int status = BoRunCompleteMotion(&run, false);
  const std::string said = out.Stop();
  sigprocmask(SIG_SETMASK, nullptr, &after);
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("Could not move the file"), std::string::npos) << said;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
    EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
  BoRunRelease(&run);
  std::filesystem::remove_all(shm);
}

}  // namespace
