// Many capture files in one call: every take converted as a run of its own would
// convert it, side by side in workers, the lines grouped per take in the order of the
// arguments, the highest status, every take put back when the call is stopped; and the
// progress line, drawn on a terminal only.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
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
using testsupport::Partials;
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::RunTrelvin;
using testsupport::TempDir;
using testsupport::WaitFor;
using testsupport::WriteFile;

namespace {

// One joint with a real correction; the take's motion file is `motion`.
Take SmallTake(const std::string &motion) {
  Take take;
  take.oldBody = Site("hip", "0 0 0 10 0 0");
  take.newBody = Site("hip", "0 0 0 0 0 0");
  take.capture = Input(motion) + Entry("hip", 1, 2, {"xpos", "xrot"});
  take.motionPath = "";
  return take;
}

// The call in the background in a process group of its own (as a shell starts a job),
// standard output to `out`, standard error to `err` (a terminal, say).
pid_t Start(const std::string &dir, const std::string &out,
            const std::vector<std::string> &args, const std::string &err = "/dev/null") {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(dir.c_str()) != 0) _exit(127);
    testsupport::DefaultStopSignals();
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = open(err.c_str(), O_WRONLY | O_NOCTTY);
    dup2(o, STDOUT_FILENO);
    dup2(e, STDERR_FILENO);
    close(o);
    close(e);
    alarm(60);
    testsupport::ExecProgram(testsupport::ProgramWords(), args);
  }
  setpgid(pid, pid);
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// 40 generated takes in one call: each motion file and moved-aside file is what a run of
// that take alone leaves; the call prints only what the takes of odd values lose (a word
// in place of a number) and the line that counts the takes, and its status says that
// some lost data.
TEST(Batch, FortyTakesInOneCallAsEachAlone) {
  TempDir batch, alone, generated;
  std::vector<std::string> args = {"old.bod", "new.bod"};
  for (int k = 0; k < 40; k++) {
    const std::string name = "take" + std::to_string(10 + k);
    ASSERT_TRUE(TakeWrite(generated.path, 40 + 13 * k, 3 + k, k % 3 == 0));
    std::string capture = ReadFile(generated / "take.cap");
    capture.replace(capture.find("filename take.dat"), 17, "filename " + name + ".dat");
    for (const TempDir *dir : {&batch, &alone}) {
      WriteFile(*dir / (name + ".cap"), capture);
      WriteFile(*dir / (name + ".dat"), ReadFile(generated / "take.dat"));
    }
    args.push_back(name + ".cap");
  }
  for (const TempDir *dir : {&batch, &alone}) {
    WriteFile(*dir / "old.bod", ReadFile(generated / "old.bod"));
    WriteFile(*dir / "new.bod", ReadFile(generated / "new.bod"));
  }
  RunResult r = RunTrelvin(batch.path, args);
  EXPECT_EQ(r.status, 2);
  std::string lossLines;
  for (int k = 0; k < 40; k += 3) {
    const std::string capture = "take" + std::to_string(10 + k) + ".cap";
    lossLines += capture + ":\nThe take '" + capture + "' lost data in the conversion (";
  }
  std::string shown;  // the lines, each loss cut after its opening parenthesis
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    shown +=
        line.rfind("The take", 0) == 0 ? line.substr(0, line.find('(') + 1) : line + "\n";
  EXPECT_EQ(shown, lossLines + testsupport::TakesLine({.converted = 26, .lossy = 14}));
  EXPECT_EQ(r.err, "");
  for (size_t k = 2; k < args.size(); k++) {
    RunResult one = RunTrelvin(alone.path, {"old.bod", "new.bod", args[k]});
    ASSERT_EQ(one.out, "") << args[k];
  }
  for (size_t k = 2; k < args.size(); k++) {
    const std::string name = args[k].substr(0, args[k].size() - 4);
    for (const std::string &file : {name + ".dat", "," + name + ".dat"}) {
      EXPECT_TRUE(ReadFile(batch / file) == ReadFile(alone / file))
          << file << " differs from the run alone";
    }
  }
  EXPECT_EQ(Partials(batch.path), std::vector<std::string>{});
}

// Takes that fail in every way a take can, among takes that convert, the first of them
// slow: each group of lines under its capture file's name, in the order of the
// arguments; takes without lines print nothing; the status is the highest.
TEST(Batch, LinesGroupedInTheOrderOfTheArguments) {
  TempDir dir, generated;
  ASSERT_TRUE(TakeWrite(generated.path, 15000, 7, false));
  for (const char *file : {"old.bod", "new.bod"})
    WriteFile(dir / file, ReadFile(generated / file));
  std::string capture = ReadFile(generated / "take.cap");
  WriteFile(dir / "slow.cap", capture);
  WriteFile(dir / "take.dat", ReadFile(generated / "take.dat"));
  auto naming = [&](const std::string &motion) {
    std::string text = capture;
    text.replace(text.find("filename take.dat"), 17, "filename " + motion);
    return text;
  };
  WriteFile(dir / "missing.cap", naming("gone.dat"));
  WriteFile(dir / "folder.cap", naming("folder.dat"));
  std::filesystem::create_directory(dir / "folder.dat");
  WriteFile(dir / "folder.dat/inside", "x");
  WriteFile(dir / "quick.cap", naming("quick.dat"));
  WriteFile(dir / "quick.dat", "1 2 3\n");
  std::filesystem::create_directory(dir / "dir.cap");

  RunResult r = RunTrelvin(dir.path, {"old.bod", "new.bod", "slow.cap", "missing.cap",
                                      "quick.cap", "folder.cap", "dir.cap", "nope.cap"});
  EXPECT_EQ(
      r.out,
      testsupport::InFolder(
          "missing.cap:\n"
          "File:\tCould not open the file ',gone.dat'.\n"
          "Could not open the old Move file ',gone.dat'.\n"
          "Reason:\t@/gone.dat: No such file or directory\n"
          "quick.cap:\n"
          "The take 'quick.cap' lost data in the conversion (1 row shorter than the "
          "row width (the first: row 1)).\n"
          "folder.cap:\n"
          "File:\tThe file 'folder.dat' is not a regular file; it is left alone.\n"
          "Reason:\t@/folder.dat: Is a directory\n"
          "dir.cap:\n"
          "File I/O:\tAn error occured while reading line 1 of the file 'dir'.\n"
          "Reason:\t@/dir.cap: Is a directory\n"
          "nope.cap:\n"
          "File:\tCould not open the file 'nope.cap'.\n"
          "Could not open the capture file 'nope.cap'.\n"
          "Reason:\t@/nope.cap: No such file or directory\n",
          dir.path) +
          testsupport::TakesLine({.converted = 1, .lossy = 1, .failed = 4}));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Exists(dir / ",take.dat"));
  EXPECT_TRUE(Exists(dir / ",quick.dat"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.dat"));
  EXPECT_EQ(Partials(dir.path), std::vector<std::string>{});

  // Two capture files naming one motion file are one take: converted once, whatever
  // the number of processors, and no other run to speak of.
  TempDir twice;
  WriteTake(twice.path, SmallTake("walk.dat"));
  WriteFile(twice / "again.cap", ReadFile(twice / "walk.cap"));
  WriteFile(twice / "walk.dat", "1 2\n");
  RunResult both =
      RunTrelvin(twice.path, {"old.bod", "new.bod", "walk.cap", "again.cap"});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(ReadFile(twice / ",walk.dat"), "1 2\n");
  EXPECT_EQ(ReadFile(twice / "walk.dat"), " 1.00\t 12.00\t\n");
  EXPECT_FALSE(Exists(twice / ",walk.dat.~1~"));
  EXPECT_EQ(both.out, testsupport::TakesLine({.converted = 1}));
}

// What killed runs left beside each motion file goes in a call of many takes as in a
// run of one: beside the capture files, whose folder the call reads once for all, and in
// a folder of the motion files' own; a live run's output and another file's stay.
TEST(Batch, RemovesWhatKilledRunsLeftBesideEveryTake) {
  TempDir dir;
  for (const std::string take : {"a", "b"})
    WriteTake(dir.path, SmallTake(take + ".dat"), take + ".cap");
  WriteTake(dir.path, SmallTake("motion/c.dat"), "c.cap");
  std::filesystem::create_directory(dir / "motion");
  for (const char *motion : {"a.dat", "b.dat", "motion/c.dat"})
    WriteFile(dir / motion, "1 2\n");
  for (const char *left : {".,a.dat.trelvin-AbC123", ".,b.dat", ".,b.dat.trelvin-Live42",
                           ".,d.dat.trelvin-AbC123", "motion/.,c.dat.trelvin-XyZ789"})
    WriteFile(dir / left, "left");
  // Another run at work on b.dat's output holds it locked.
  const int live = open((dir / ".,b.dat.trelvin-Live42").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX | LOCK_NB), 0);

  RunResult r = RunTrelvin(dir.path, {"old.bod", "new.bod", "a.cap", "b.cap", "c.cap"});
  close(live);
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char *motion : {"a.dat", "b.dat", "motion/c.dat"})
    EXPECT_EQ(ReadFile(dir / motion), " 1.00\t 12.00\t\n") << motion;
  std::vector<std::string> partials = Partials(dir.path);
  std::sort(partials.begin(), partials.end());
  EXPECT_EQ(partials, (std::vector<std::string>{".,b.dat", ".,b.dat.trelvin-Live42",
                                                ".,d.dat.trelvin-AbC123"}));
  EXPECT_EQ(Partials(dir / "motion"), std::vector<std::string>{});
}

// A take that cannot be read by the user running the call gives its reason and the
// others convert.
TEST(Batch, UnreadableTakeAsAnUnprivilegedUser) {
  if (geteuid() != 0 ||
      std::system(
          "setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cannot switch to an unprivileged user (needs root and setpriv)";
  TempDir dir;
  WriteTake(dir.path, SmallTake("a.dat"), "a.cap");
  WriteTake(dir.path, SmallTake("b.dat"), "b.cap");
  WriteFile(dir / "a.dat", "1 2\n");
  WriteFile(dir / "b.dat", "3 4\n");
  chmod(dir.path.c_str(), 0777);
  chmod((dir / "a.dat").c_str(), 0);
  testsupport::RunOptions options;
  options.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  RunResult r = RunTrelvin(dir.path, {"old.bod", "new.bod", "a.cap", "b.cap"}, options);
  EXPECT_EQ(r.out, testsupport::InFolder("a.cap:\n"
                                         "File:\tCould not open the file ',a.dat'.\n"
                                         "Could not open the old Move file ',a.dat'.\n"
                                         "Reason:\t@/a.dat: Permission denied\n",
                                         dir.path) +
                       testsupport::TakesLine({.converted = 1, .failed = 1}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir / "b.dat"), " 3.00\t 14.00\t\n");
  EXPECT_FALSE(Exists(dir / ",a.dat"));
}

// A call stopped while two workers are converting (their recordings are FIFOs the test
// holds) and a third take has failed: Ctrl-C on the terminal (SIGINT to the whole job)
// and a plain kill of the call alone (SIGTERM) both put every take back, print the lines
// of the take that ended, and end the call by the signal. A worker killed on its own
// (kill -9) is named, the other takes complete, the lines in the order of the arguments
// though the failed take ended first; the status is 137.
TEST(Batch, StoppedCallsPutEveryTakeBack) {
  for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
    const std::string what = strsignal(signal);
    TempDir dir, outs;
    for (const char *name : {"a", "b"}) {
      std::filesystem::create_directory(dir / name);
      WriteTake(dir.path, SmallTake(std::string(name) + "/walk.dat"),
                std::string(name) + ".cap");
    }
    std::filesystem::create_directory(dir / "c");
    WriteTake(dir.path, SmallTake("c/walk.dat"), "c.cap");
    const std::string failed = testsupport::InFolder(
        "c.cap:\n"
        "File:\tCould not open the file ',walk.dat'.\n"
        "Could not open the old Move file 'c/,walk.dat'.\n"
        "Reason:\t@/c/walk.dat: No such file or directory\n",
        dir.path);
    FedRecording a(dir / "a/walk.dat"), b(dir / "b/walk.dat");
    ASSERT_GE(a.fd, 0);
    ASSERT_GE(b.fd, 0);
    a.Write("1 2\n");
    b.Write("3 4\n");
    pid_t call =
        Start(dir.path, outs / "out", {"old.bod", "new.bod", "a.cap", "c.cap", "b.cap"});
    ASSERT_TRUE(WaitFor([&] {
      return !Partials(dir / "a").empty() && !Partials(dir / "b").empty();
    })) << what;
    // Time for the failed take's worker to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (signal == SIGINT) {
      kill(-call, SIGINT);
    } else if (signal == SIGTERM) {
      kill(call, SIGTERM);
    } else {
      // The worker of a.cap: the process that holds a's recording open.
      std::string listing =
          "/proc/" + std::to_string(call) + "/task/" + std::to_string(call) + "/children";
      std::ifstream children(listing);
      pid_t first = 0;
      children >> first;
      ASSERT_GT(first, 0) << what;
      kill(first, SIGKILL);
      b.Write("5 6\n");
      b.Close();
    }
    const int status = Wait(call);
    if (signal == SIGKILL) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 137) << what;
      EXPECT_EQ(ReadFile(outs / "out"),
                "a.cap:\nThe work on 'a.cap' ended by signal 9 (Killed).\n" + failed +
                    testsupport::TakesLine({.converted = 1, .failed = 2}))
          << what;
      EXPECT_EQ(ReadFile(dir / "b/walk.dat"), " 3.00\t 14.00\t\n 5.00\t 16.00\t\n")
          << what;
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << what;
    EXPECT_EQ(ReadFile(outs / "out"), failed) << what;
    for (const char *name : {"a", "b"}) {
      const FedRecording &recording = name[0] == 'a' ? a : b;
      EXPECT_TRUE(recording.IsAt(dir / (std::string(name) + "/walk.dat")))
          << what << ": " << name;
      EXPECT_FALSE(Exists(dir / (std::string(name) + "/,walk.dat")))
          << what << ": " << name;
      EXPECT_EQ(Partials(dir / name), std::vector<std::string>{}) << what << ": " << name;
    }
  }
}

// What a terminal on standard error shows: nothing but what was drawn and erased again.
std::string RunOnTerminal(const std::string &dir, const std::vector<std::string> &args,
                          void (*feed)(const TempDir &), const TempDir &take) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no terminal";
  fcntl(master, F_SETFD, FD_CLOEXEC);
  TempDir outs;
  pid_t call = Start(dir, outs / "out", args, ptsname(master));
  feed(take);
  Wait(call);
  std::string shown;
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, got);
  close(master);
  return shown;
}

// On a terminal, a take that lasts more than a second shows how far it is, then erases
// the line; a call of many takes shows how many are done. Elsewhere nothing reaches
// standard error (every other test checks it empty).
TEST(Batch, ProgressOnATerminalOnly) {
  TempDir dir;
  WriteTake(dir.path, SmallTake("walk.dat"));
  static FedRecording *recording;
  FedRecording fifo(dir / "walk.dat");
  ASSERT_GE(fifo.fd, 0);
  recording = &fifo;
  std::string rows;
  for (int k = 0; k < 3000; k++) rows += "1 2\n";
  const std::string shown = RunOnTerminal(
      dir.path, {"old.bod", "new.bod", "walk.cap"},
      [](const TempDir &) {
        std::string rows;
        for (int k = 0; k < 3000; k++) rows += "1 2\n";
        recording->Write(rows);
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        recording->Write(rows);
        recording->Close();
      },
      dir);
  EXPECT_NE(shown.find("\rtrelvin: "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" rows\033[K"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() < 4 ? 0 : shown.size() - 4), "\r\033[K") << shown;

  TempDir many;
  for (const char *name : {"a", "b"}) {
    std::filesystem::create_directory(many / name);
    WriteTake(many.path, SmallTake(std::string(name) + "/walk.dat"),
              std::string(name) + ".cap");
    WriteFile(many / (std::string(name) + "/walk.dat"), "1 2\n");
  }
  std::remove((many / "a/walk.dat").c_str());
  FedRecording held(many / "a/walk.dat");
  ASSERT_GE(held.fd, 0);
  recording = &held;
  const std::string counted = RunOnTerminal(
      many.path, {"old.bod", "new.bod", "a.cap", "b.cap"},
      [](const TempDir &) {
        recording->Write("1 2\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        recording->Close();
      },
      many);
  EXPECT_NE(counted.find("\rtrelvin: 1 of 2 takes\033[K"), std::string::npos) << counted;
  EXPECT_EQ(counted.substr(counted.size() < 4 ? 0 : counted.size() - 4), "\r\033[K")
      << counted;
}

}  // namespace

namespace {

// `count` takes in `dir`, take K's motion file kK.dat beside its capture file kK.cap;
// the odd ones have no motion file, so that their takes print lines. Returns the
// arguments of a call of them all.
std::vector<std::string> ManyTakes(const TempDir &dir, int count) {
  std::vector<std::string> args = {"old.bod", "new.bod"};
  for (int k = 0; k < count; k++) {
    const std::string name = "k" + std::to_string(k);
    WriteTake(dir.path, SmallTake(name + ".dat"), name + ".cap");
    if (k % 2 == 0) WriteFile(dir / (name + ".dat"), "1 2\n");
    args.push_back(name + ".cap");
  }
  return args;
}

// A worker that cannot be started for want of descriptors or of processes is started
// when another has ended, and where none can start at all the call converts the takes
// itself: every take converts, its lines in their place, and no line says a take could
// not start.
TEST(Batch, TakesWaitForAWorkerThatCannotStart) {
  const bool root =
      geteuid() == 0 && std::system(
                            "prlimit --nproc=2 setpriv --reuid=65534 --regid=65534 "
                            "--clear-groups true >/dev/null 2>&1") == 0;
  for (const char *limit : {"8 descriptors", "2 processes", "1 process"}) {
    if (std::string(limit) != "8 descriptors" && !root) {
      std::printf("skipped: %s needs root, prlimit and setpriv\n", limit);
      continue;
    }
    TempDir dir;
    const std::vector<std::string> args = ManyTakes(dir, 12);
    testsupport::RunOptions options;
    if (std::string(limit) == "8 descriptors") {
      options.openFileLimit = 8;
    } else {
      // The count of processes is the unprivileged user's: the call and one worker, or
      // the call alone.
      chmod(dir.path.c_str(), 0777);
      options.prefix = {"prlimit",       std::string("--nproc=") + limit[0],
                        "setpriv",       "--reuid=65534",
                        "--regid=65534", "--clear-groups"};
    }
    RunResult r = RunTrelvin(dir.path, args, options);
    EXPECT_EQ(r.out.find("Could not start"), std::string::npos) << limit << r.out;
    // The odd takes' lines, in the order of the arguments.
    size_t at = 0;
    for (int k = 1; k < 12; k += 2) {
      at = r.out.find("k" + std::to_string(k) + ".cap:\n", at);
      EXPECT_NE(at, std::string::npos) << limit << ": take " << k << "\n" << r.out;
    }
    for (int k = 0; k < 12; k += 2)
      EXPECT_EQ(ReadFile(dir / ("k" + std::to_string(k) + ".dat")), " 1.00\t 12.00\t\n")
          << limit << ": take " << k;
  }
}

// A standard output that nobody reads any more (trelvin ... | head -1) stops no take:
// every one converts, and the call's status says that lines were lost.
TEST(Batch, AClosedOutputStopsNoTake) {
  TempDir dir;
  const std::vector<std::string> args = ManyTakes(dir, 8);
  pid_t call = fork();
  if (call == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    int out[2];
    if (pipe(out) != 0) _exit(127);
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    // One worker at a time: every take after the first lines starts after they are lost.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof one, &one);
    alarm(60);
    testsupport::ExecProgram(testsupport::ProgramWords(), args);
  }
  int status = 0;
  waitpid(call, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  for (int k = 0; k < 8; k += 2)
    EXPECT_EQ(ReadFile(dir / ("k" + std::to_string(k) + ".dat")), " 1.00\t 12.00\t\n")
        << "take " << k;
}

// A call stopped by a signal has flushed the folders of the takes that completed before
// it, as a call that ends does: their renames survive a power cut.
TEST(Batch, AStoppedCallFlushesTheFoldersOfCompletedTakes) {
  TempDir dir, logs;
  for (const char *name : {"a", "b"}) {
    std::filesystem::create_directory(dir / name);
    WriteTake(dir.path, SmallTake(std::string(name) + "/walk.dat"),
              std::string(name) + ".cap");
  }
  WriteFile(dir / "a/walk.dat", "1 2\n");
  FedRecording held(dir / "b/walk.dat");
  ASSERT_GE(held.fd, 0);
  const std::string log = logs / "calls";
  setenv("TRELVIN_SHIM_LOG", log.c_str(), 1);
  pid_t call = Start(dir.path, logs / "out", {"old.bod", "new.bod", "a.cap", "b.cap"});
  unsetenv("TRELVIN_SHIM_LOG");
  ASSERT_TRUE(WaitFor([&] {
    return ReadFile(dir / "a/walk.dat") == " 1.00\t 12.00\t\n" &&
           !Partials(dir / "b").empty();
  }));
  // Time for a's worker to send its result and end.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  kill(call, SIGINT);
  const int status = Wait(call);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(held.IsAt(dir / "b/walk.dat"));
  const std::string calls = ReadFile(log);
  EXPECT_NE(calls.find("fsync a\n"), std::string::npos) << calls;
}

}  // namespace

namespace {

// One take named several ways in one call (the capture file twice, a link to it, a copy
// of it, a capture file whose motion file is a hard link of the take's) is converted
// once, says nothing of another run, and counts once; on one processor as on two.
TEST(Batch, ATakeNamedSeveralWaysIsOneTake) {
  for (const char *processors : {"0", "0-1"}) {
    TempDir dir;
    WriteTake(dir.path, SmallTake("walk.dat"));
    WriteFile(dir / "walk.dat", "1 2\n");
    std::filesystem::create_symlink("walk.cap", dir / "link.cap");
    WriteFile(dir / "copy.cap", ReadFile(dir / "walk.cap"));
    std::filesystem::create_hard_link(dir / "walk.dat", dir / "hard.dat");
    WriteTake(dir.path, SmallTake("hard.dat"), "hard.cap");
    WriteFile(dir / "hard.dat", "1 2\n");  // through the link: still one file
    testsupport::RunOptions options;
    options.prefix = {"taskset", "-c", processors};
    RunResult r = RunTrelvin(dir.path,
                             {"old.bod", "new.bod", "walk.cap", "link.cap", "./walk.cap",
                              "copy.cap", "hard.cap"},
                             options);
    EXPECT_EQ(r.out, testsupport::TakesLine({.converted = 1})) << processors;
    EXPECT_EQ(r.status, 0) << processors;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), " 1.00\t 12.00\t\n") << processors;
    EXPECT_EQ(ReadFile(dir / ",walk.dat"), "1 2\n") << processors;
    EXPECT_EQ(ReadFile(dir / "hard.dat"), "1 2\n") << processors;
    EXPECT_FALSE(Exists(dir / ",hard.dat")) << processors;
  }
}

// A take of each outcome beside takes that convert: the line that counts them, and the
// status (0: every take converted or already converted; 2: one left alone for a
// decision or losing data; 1: one failed, whatever else).
TEST(Batch, TheLastLineAndTheStatusSayHowTheTakesEnded) {
  struct StatusCase {
    const char *what;
    void (*setUp)(const TempDir &);  // on b.dat, after a first call converted a and b
    testsupport::TakeCounts counts;
    int status;
  };
  const StatusCase cases[] = {
      {"nothing new", [](const TempDir &) {}, {.already = 2}, 0},
      {"a new recording",
       [](const TempDir &d) { WriteFile(d / "b.dat", "7 8\n"); },
       {.newRecording = 1, .already = 1},
       0},
      {"converted again from the moved-aside file",
       [](const TempDir &d) { std::filesystem::remove(d / "b.dat"); },
       {.again = 1, .already = 1},
       0},
      {"a conversion changed since",
       [](const TempDir &d) { WriteFile(d / "b.dat", " 3.00\t 99.00\t\n"); },
       {.already = 1, .changed = 1},
       2},
      {"a new recording losing a column",
       [](const TempDir &d) { WriteFile(d / "b.dat", "7 8 9\n"); },
       {.already = 1, .lossy = 1},
       2},
      {"a take failed",
       [](const TempDir &d) { std::filesystem::remove(d / "b.cap"); },
       {.already = 1, .failed = 1},
       1},
      {"a take failed and one changed",
       [](const TempDir &d) {
         WriteFile(d / "b.dat", " 3.00\t 99.00\t\n");
         std::filesystem::remove(d / ",a.dat");
         std::filesystem::remove(d / "a.dat");
       },
       {.changed = 1, .failed = 1},
       1},
  };
  for (const StatusCase &c : cases) {
    TempDir dir;
    WriteTake(dir.path, SmallTake("a.dat"), "a.cap");
    WriteTake(dir.path, SmallTake("b.dat"), "b.cap");
    WriteFile(dir / "a.dat", "1 2\n");
    WriteFile(dir / "b.dat", "3 4\n");
    const std::vector<std::string> args = {"old.bod", "new.bod", "a.cap", "b.cap"};
    RunResult first = RunTrelvin(dir.path, args);
    ASSERT_EQ(first.out, testsupport::TakesLine({.converted = 2})) << c.what;
    ASSERT_EQ(first.status, 0) << c.what;
    c.setUp(dir);
    RunResult r = RunTrelvin(dir.path, args);
    const std::string line = testsupport::TakesLine(c.counts);
    ASSERT_GE(r.out.size(), line.size()) << c.what;
    EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line) << c.what << "\n" << r.out;
    EXPECT_EQ(r.status, c.status) << c.what;
  }
}

}  // namespace

namespace {

// The farm of the README in GNU parallel's local mode: each take's status in the job
// log says how it ended, a retry of the failed ones converts exactly those, and the whole
// list run again converts nothing twice.
TEST(Batch, AFarmRetriedWithGnuParallel) {
  if (std::system("parallel --will-cite --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "GNU parallel is not installed (Debian's parallel)";
  TempDir dir;
  for (const char *take : {"a", "b", "c", "d"})
    WriteTake(dir.path, SmallTake(std::string(take) + ".dat"),
              std::string(take) + ".cap");
  WriteFile(dir / "a.dat", "1 2\n");
  WriteFile(dir / "b.dat", "3 4\n");
  WriteFile(dir / "d.dat", "5 6 7\n");  // a column past the row width
  // c.dat is not there yet: its take fails.
  std::string tool;
  for (const std::string &word : testsupport::ProgramWords()) tool += word + " ";
  const std::string farm =
      "cd " + dir.path + " && ls *.cap | parallel --will-cite -j 2 --joblog farm.log ";
  const std::string run = tool + "--strict old.bod new.bod {} >>log.txt 2>&1";
  // Each take's status in the job log, by its capture file.
  auto statuses = [&]() {
    std::map<std::string, int> result;
    std::istringstream log(ReadFile(dir / "farm.log"));
    std::string line;
    std::getline(log, line);  // the heading
    while (std::getline(log, line)) {
      std::istringstream fields(line);
      std::vector<std::string> field;
      for (std::string f; std::getline(fields, f, '\t');) field.push_back(f);
      if (field.size() < 9) continue;
      result[field[8].substr(field[8].rfind(' ') + 1)] = std::stoi(field[6]);
    }
    return result;
  };

  ASSERT_EQ(std::system((farm + run).c_str()) >> 8, 2);  // parallel: 2 jobs failed
  EXPECT_EQ(statuses(), (std::map<std::string, int>{
                            {"a.cap", 0}, {"b.cap", 0}, {"c.cap", 1}, {"d.cap", 2}}));
  EXPECT_EQ(ReadFile(dir / "a.dat"), " 1.00\t 12.00\t\n");
  EXPECT_EQ(ReadFile(dir / "d.dat"), "5 6 7\n");

  // c.dat arrives, d.dat is exported again whole: the retry runs c and d alone.
  WriteFile(dir / "c.dat", "8 9\n");
  WriteFile(dir / "d.dat", "5 6\n");
  std::filesystem::remove(dir / "log.txt");
  ASSERT_EQ(std::system((farm + "--retry-failed " + run).c_str()) >> 8, 0);
  EXPECT_EQ(ReadFile(dir / "log.txt"), "");
  EXPECT_EQ(ReadFile(dir / "c.dat"), " 8.00\t 19.00\t\n");
  EXPECT_EQ(ReadFile(dir / "d.dat"), " 5.00\t 16.00\t\n");
  const std::string converted = ReadFile(dir / "a.dat") + ReadFile(dir / "b.dat");

  // The whole list again: every take already converted, nothing moved.
  std::filesystem::remove(dir / "farm.log");
  ASSERT_EQ(std::system((farm + run).c_str()) >> 8, 0);
  EXPECT_EQ(statuses(), (std::map<std::string, int>{
                            {"a.cap", 0}, {"b.cap", 0}, {"c.cap", 0}, {"d.cap", 0}}));
  EXPECT_EQ(ReadFile(dir / "a.dat") + ReadFile(dir / "b.dat"), converted);
  EXPECT_FALSE(Exists(dir / ",a.dat.~1~"));
}

}  // namespace
