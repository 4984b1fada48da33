// Runs that meet and runs that are stopped: a second run on a motion file that one is
// converting, signals at each stage of a run, pairs of runs started at random offsets,
// and a batch of takes converted two at a time. A recording that is a FIFO holds a run
// in the middle of its conversion for as long as a test needs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TakeFiles.h"
#include "TakeGen.h"
#include "TestSupport.h"

using takefiles::Entry;
using takefiles::Input;
using takefiles::Site;
using takefiles::Take;
using takefiles::WriteTake;
using testsupport::Exists;
using testsupport::FedRecording;
using testsupport::FifoRecording;
using testsupport::Partials;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::RunTrelvin;
using testsupport::TempDir;
using testsupport::WaitFor;
using testsupport::WriteFile;

namespace {

const std::vector<std::string> kArgs = {"old.bod", "new.bod", "walk.cap"};
const std::string kBusy =
    "File:\tAnother run is converting the file 'walk.dat'; it is left alone.\n";

// A take whose one joint has a real correction, so that a result differs from its
// recording.
Take SmallTake() {
  Take take;
  take.oldBody = Site("hip", "0 0 0 10 0 0");
  take.newBody = Site("hip", "0 0 0 0 0 0");
  take.capture = Input("walk.dat") + Entry("hip", 1, 2, {"xpos", "xrot"});
  take.motion = "1 2\n";
  return take;
}

// A run of the trelvin binary in the background (under $TRELVIN_TEST_WRAPPER, when set),
// its standard output going to `out`.
// `ignored`, when not 0, is a signal the run starts with ignored, as under nohup.
pid_t Start(const std::string &dir, const std::string &out,
            const std::vector<std::string> &args = kArgs, int ignored = 0) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    testsupport::DefaultStopSignals();
    if (ignored != 0) std::signal(ignored, SIG_IGN);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    alarm(60);
    testsupport::ExecProgram(testsupport::ProgramWords(), args);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A second run while the first is in the middle of its conversion refuses with its one
// line, exit status 0, and touches nothing; the first then completes as if alone.
// Both ways a run finds the motion file: under its own name, and (converting again) as
// the moved-aside file.
TEST(Together, ASecondRunRefusesWhileTheFirstConverts) {
  for (bool again : {false, true}) {
    TempDir dir;
    Take take = SmallTake();
    take.motionPath = "";
    WriteTake(dir.path, take);
    FedRecording recording(dir / (again ? ",walk.dat" : "walk.dat"));
    ASSERT_GE(recording.fd, 0);
    pid_t first = Start(dir.path, dir / "first.out");
    recording.Write("1 2\n3 4\n");
    ASSERT_TRUE(WaitFor([&] { return !Partials(dir.path).empty(); }));
    const std::vector<std::string> during = Partials(dir.path);

    RunResult second = RunTrelvin(dir.path, kArgs);
    EXPECT_EQ(second.out, kBusy) << again;
    EXPECT_EQ(second.status, 0) << again;
    EXPECT_FALSE(Exists(dir / "walk.dat")) << again;
    EXPECT_TRUE(recording.IsAt(dir / ",walk.dat")) << again;
    EXPECT_EQ(Partials(dir.path), during) << again;

    recording.Write("5 6\n");
    recording.Close();
    const int status = Wait(first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << again;
    EXPECT_EQ(ReadFile(dir / "first.out"), "") << again;
    EXPECT_EQ(ReadFile(dir / "walk.dat"),
              " 1.00\t 12.00\t\n 3.00\t 14.00\t\n 5.00\t 16.00\t\n")
        << again;
    EXPECT_EQ(Partials(dir.path), std::vector<std::string>{}) << again;
  }
}

// Whether process `pid`, once it runs trelvin (before, it holds the test's files), has a
// file open whose path ends in `name`.
bool HasOpen(pid_t pid, const std::string &name) {
  std::error_code ignored;
  const std::string proc = "/proc/" + std::to_string(pid);
  // Once the child has become the binary (under a wrapper or an emulator too).
  if (!testsupport::RunsTrelvin(pid)) return false;
  const std::string fds = proc + "/fd";
  for (const auto &entry : std::filesystem::directory_iterator(fds, ignored)) {
    std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (target.size() >= name.size() &&
        target.compare(target.size() - name.size(), name.size(), name) == 0)
      return true;
  }
  return false;
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT at each stage a test can hold a run in: reading the
// capture file (nothing moved yet), converting a recording it moved aside, and
// converting again from an earlier moved-aside file. The folder is as it was before the
// run, and the run ends by the signal itself. A signal the run started with ignored
// stays ignored, and the run completes.
TEST(Together, SignalsPutTheFolderBack) {
  enum Stage { ReadingCapture, Converting, ConvertingAgain, ConvertingOverEarlier };
  const char *stageNames[] = {"reading the capture file", "converting",
                              "converting again",
                              "converting over an earlier moved-aside file"};
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (Stage stage :
         {ReadingCapture, Converting, ConvertingAgain, ConvertingOverEarlier}) {
      const std::string what =
          std::string(strsignal(signal)) + " while " + stageNames[stage];
      TempDir dir;
      Take take = SmallTake();
      take.motionPath = "";
      WriteTake(dir.path, take);
      std::remove((dir / "walk.cap").c_str());
      FifoRecording capture(dir / "walk.cap");
      ASSERT_GE(capture.fd, 0);
      std::string aside = stage == ConvertingAgain ? ",walk.dat" : "walk.dat";
      std::string other = stage == ConvertingAgain ? "walk.dat" : ",walk.dat";
      std::unique_ptr<FedRecording> recording;
      if (stage == ConvertingOverEarlier) WriteFile(dir / ",walk.dat", "earlier\n");
      if (stage == ReadingCapture) {
        WriteFile(dir / "walk.dat", take.motion);
      } else {
        recording = std::make_unique<FedRecording>(dir / aside);
        ASSERT_GE(recording->fd, 0);
        recording->Write("1 2\n3 4\n");
      }
      pid_t run = Start(dir.path, dir / "run.out");
      // A FIFO that no process has open drops what was written to it.
      ASSERT_TRUE(WaitFor([&] { return HasOpen(run, "/walk.cap"); })) << what;
      if (stage != ReadingCapture) {
        capture.Write(take.capture);
        capture.Close();
        ASSERT_TRUE(WaitFor([&] { return !Partials(dir.path).empty(); })) << what;
      }
      kill(run, signal);
      const int status = Wait(run);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << what;
      EXPECT_EQ(ReadFile(dir / "run.out"), "") << what;
      if (stage == ReadingCapture) {
        EXPECT_EQ(ReadFile(dir / "walk.dat"), take.motion) << what;
      } else {
        EXPECT_TRUE(recording->IsAt(dir / aside)) << what;
      }
      if (stage == ConvertingOverEarlier) {
        EXPECT_EQ(ReadFile(dir / other), "earlier\n") << what;
      } else {
        EXPECT_FALSE(Exists(dir / other)) << what;
      }
      EXPECT_EQ(Partials(dir.path), std::vector<std::string>{}) << what;
    }
  }

  TempDir dir;
  Take take = SmallTake();
  take.motionPath = "";
  WriteTake(dir.path, take);
  FedRecording recording(dir / "walk.dat");
  ASSERT_GE(recording.fd, 0);
  pid_t run = Start(dir.path, dir / "run.out", kArgs, SIGHUP);
  recording.Write("1 2\n");
  ASSERT_TRUE(WaitFor([&] { return !Partials(dir.path).empty(); }));
  kill(run, SIGHUP);
  recording.Write("3 4\n");
  recording.Close();
  const int status = Wait(run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "SIGHUP ignored";
  EXPECT_EQ(ReadFile(dir / "walk.dat"), " 1.00\t 12.00\t\n 3.00\t 14.00\t\n");
}

// The text of `path` with the first "filename take.dat" line naming `motion` instead.
std::string NamingMotion(const std::string &capture, const std::string &motion) {
  std::string text = capture;
  const std::string line = "filename take.dat";
  text.replace(text.find(line), line.size(), "filename " + motion);
  return text;
}

// 40 takes in one folder, one capture file each, converted by xargs with two workers:
// each motion file and each moved-aside file is what a run of that take alone leaves.
TEST(Together, FortyTakesTwoAtATime) {
  TempDir batch, alone, generated;
  std::vector<std::string> names;
  for (int k = 0; k < 40; k++) {
    const std::string name = "take" + std::to_string(10 + k);
    names.push_back(name);
    ASSERT_TRUE(TakeWrite(generated.path, 40 + 13 * k, 3, k % 3 == 0));
    const std::string capture =
        NamingMotion(ReadFile(generated / "take.cap"), name + ".dat");
    for (const TempDir *dir : {&batch, &alone}) {
      WriteFile(*dir / (name + ".cap"), capture);
      WriteFile(*dir / (name + ".dat"), ReadFile(generated / "take.dat"));
    }
  }
  for (const TempDir *dir : {&batch, &alone}) {
    WriteFile(*dir / "old.bod", ReadFile(generated / "old.bod"));
    WriteFile(*dir / "new.bod", ReadFile(generated / "new.bod"));
  }

  std::string program;
  for (const std::string &word : testsupport::ProgramWords()) program += word + " ";
  const std::string command = "cd '" + batch.path +
                              "' && printf '%s\\n' *.cap | xargs -P 2 -n 1 " + program +
                              "old.bod new.bod >batch.out 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(batch / "batch.out"), "");
  for (const std::string &name : names) {
    RunResult r = RunTrelvin(alone.path, {"old.bod", "new.bod", name + ".cap"});
    ASSERT_EQ(r.status, 0) << name;
    ASSERT_EQ(r.out, "") << name;
  }
  for (const std::string &name : names) {
    for (const std::string &file : {name + ".dat", "," + name + ".dat"}) {
      const std::string got = ReadFile(batch / file), expected = ReadFile(alone / file);
      EXPECT_FALSE(expected.empty()) << file;
      EXPECT_TRUE(got == expected) << file << " differs from the run alone";
    }
  }
  EXPECT_EQ(Partials(batch.path), std::vector<std::string>{});
}

// Pairs of runs on one motion file, the second started at a random offset from the
// first (from together to after the first has ended). At every exit: a run prints
// nothing (it completed) or one refusal line (another run at work, or the take already
// converted), with exit status 0; a run that completed leaves its conversion as the
// motion file (checked under the lock while the other run is still at work, unless that
// one holds it by then); and every pair ends as one run alone leaves the folder: the
// conversion over the recording, converted once.
TEST(Together, PairsOfRunsOnOneMotionFile) {
  TempDir generated, single;
  ASSERT_TRUE(TakeWrite(generated.path, 1000, 11, false));
  for (const char *file : {"old.bod", "new.bod", "take.cap", "take.dat"})
    WriteFile(single / file, ReadFile(generated / file));
  const std::vector<std::string> args = {"old.bod", "new.bod", "take.cap"};
  const std::string recording = ReadFile(generated / "take.dat");
  ASSERT_EQ(RunTrelvin(single.path, args).status, 0);
  const std::string once = ReadFile(single / "take.dat");
  const std::string busy =
      "File:\tAnother run is converting the file 'take.dat'; it is left alone.\n";
  const std::string converted =
      "File:\tThe file 'take.dat' is already the conversion of ',take.dat'; it is left "
      "alone (remove 'take.dat' to convert again from ',take.dat').\n";

  std::mt19937 random(20);
  std::uniform_int_distribution<int> offset(0, 60000);  // microseconds
  const int kPairs = 40;
  int refused = 0, oneAfterOther = 0, checked = 0, otherAtWork = 0;
  for (int pair = 0; pair < kPairs; pair++) {
    TempDir dir;
    for (const char *file : {"old.bod", "new.bod", "take.cap", "take.dat"})
      WriteFile(dir / file, ReadFile(generated / file));
    const int delay = offset(random);
    pid_t runs[2];
    runs[0] = Start(dir.path, dir / "0.out", args);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    runs[1] = Start(dir.path, dir / "1.out", args);
    bool running[2] = {true, true};
    int completed = 0;
    while (running[0] || running[1]) {
      for (int k = 0; k < 2; k++) {
        int status = 0;
        if (!running[k] || waitpid(runs[k], &status, WNOHANG) != runs[k]) continue;
        running[k] = false;
        const std::string what = "pair " + std::to_string(pair) + " (offset " +
                                 std::to_string(delay) + " us), run " + std::to_string(k);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
        const std::string out = ReadFile(dir / (std::to_string(k) + ".out"));
        if (out == busy) {
          refused++;
          continue;
        }
        if (out == converted) {
          oneAfterOther++;
          continue;
        }
        ASSERT_EQ(out, "") << what;
        completed++;
        const std::string &expected = once;
        // Lock the motion file as a run would: while the test holds it, no run can
        // move it away.
        int fd = open((dir / "take.dat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
          EXPECT_TRUE(ReadFile(dir / "take.dat") == expected)
              << what << ": the motion file is not its conversion";
          checked++;
        } else {
          ASSERT_TRUE(running[1 - k]) << what << ": no motion file to lock";
          otherAtWork++;
        }
        if (fd >= 0) close(fd);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(completed, 1) << "pair " << pair;
    EXPECT_EQ(Partials(dir.path), std::vector<std::string>{}) << "pair " << pair;
    EXPECT_TRUE(ReadFile(dir / "take.dat") == once) << "pair " << pair;
    EXPECT_TRUE(ReadFile(dir / ",take.dat") == recording) << "pair " << pair;
    EXPECT_FALSE(Exists(dir / ",take.dat.~1~")) << "pair " << pair;
  }
  std::printf(
      "%d pairs: %d with the other run at work, %d converted before; %d exits checked "
      "under the lock, %d with the other run at work by then\n",
      kPairs, refused, oneAfterOther, checked, otherAtWork);
}

}  // namespace

namespace {

// A new recording saved under the motion file's name while a run converts the take
// (the studio records the take again) is never replaced: not by the conversion, which is
// dropped with one line and status 1, nor by the put-back of a run that a signal stops.
// The recording the run read stays at the moved-aside name.
TEST(Together, ANewRecordingSavedDuringTheRunStays) {
  for (bool stopped : {false, true}) {
    TempDir dir;
    Take take = SmallTake();
    take.motionPath = "";
    WriteTake(dir.path, take);
    WriteFile(dir / ",walk.dat", "earlier\n");
    FedRecording recording(dir / "walk.dat");
    ASSERT_GE(recording.fd, 0);
    pid_t run = Start(dir.path, dir / "run.out");
    recording.Write("1 2\n");
    ASSERT_TRUE(WaitFor([&] { return !Partials(dir.path).empty(); })) << stopped;
    WriteFile(dir / "walk.dat", "the new recording\n");
    if (stopped) kill(run, SIGINT);
    recording.Write("3 4\n");
    recording.Close();
    const int status = Wait(run);
    if (stopped) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
      EXPECT_EQ(ReadFile(dir / "run.out"), "");
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
      EXPECT_EQ(
          ReadFile(dir / "run.out"),
          "File:\tA new file 'walk.dat' appeared during the run; it is left as it "
          "is, the recording stays at ',walk.dat' and the conversion is dropped.\n");
    }
    EXPECT_EQ(ReadFile(dir / "walk.dat"), "the new recording\n") << stopped;
    EXPECT_TRUE(recording.IsAt(dir / ",walk.dat")) << stopped;
    EXPECT_EQ(ReadFile(dir / ",walk.dat.~1~"), "earlier\n") << stopped;
    EXPECT_EQ(Partials(dir.path), std::vector<std::string>{}) << stopped;
  }
}

}  // namespace
