// Running again: a take already converted is refused and its folder left byte for byte as
// it was, a new recording under an old name is converted with the earlier moved-aside
// file kept under a name of its own, and a batch called twice converts only what it has
// not converted yet.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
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
using testsupport::ReadFile;
using testsupport::RunResult;
using testsupport::RunTrelvin;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const std::vector<std::string> kArgs = {"old.bod", "new.bod", "walk.cap"};

std::string Refusal(const std::string &motion) {
  const std::string aside = "," + motion;
  return "File:\tThe file '" + motion + "' is already the conversion of '" + aside +
         "'; it is left alone (remove '" + motion + "' to convert again from '" + aside +
         "').\n";
}

// Every file of the folder with its text.
std::map<std::string, std::string> Snapshot(const std::string &dir) {
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  return files;
}

// One joint with a real correction, its positions passed through.
Take MixedTake(const std::string &motion) {
  Take take;
  take.oldBody = Site("hip", "0 0 0 10 0 0");
  take.newBody = Site("hip", "0 0 0 0 0 0");
  take.capture =
      Input("walk.dat") + Entry("hip", 1, 5, {"xpos", "ypos", "zrot", "yrot", "xrot"});
  take.motion = motion;
  return take;
}

const char kRecording[] = "1.5 -2 10 20 30\n4 5.25 -40 50 60\n";
const char kNewRecording[] = "7 8 1 2 3\n9 10 4 5 6\n";

struct RerunCase {
  const char *what;
  Take take;
  void (*between)(const TempDir &);  // after the first run, before the second
  bool refused;                      // the second run refuses
};

TEST(Rerun, ATakeIsNeverConvertedTwice) {
  Take rotationsOnly = MixedTake("10 20 30\n-40 50 60\n");
  rotationsOnly.capture =
      Input("walk.dat") + Entry("hip", 1, 3, {"zrot", "yrot", "xrot"});
  const RerunCase cases[] = {
      {"the converted take", MixedTake(kRecording), [](const TempDir &) {}, true},
      {"converted with other bodies (new.bod edited since)", MixedTake(kRecording),
       [](const TempDir &dir) {
         WriteFile(dir / "new.bod", Site("hip", "0 0 0 0 25 0"));
       },
       true},
      {"a take of rotations only", rotationsOnly, [](const TempDir &) {}, true},
      {"a new recording under the old name", MixedTake(kRecording),
       [](const TempDir &dir) { WriteFile(dir / "walk.dat", kNewRecording); }, false},
      {"the recording copied back over the result", MixedTake(kRecording),
       [](const TempDir &dir) {
         WriteFile(dir / "walk.dat", ReadFile(dir / ",walk.dat"));
       },
       false},
      {"a converted take with one position value edited", MixedTake(kRecording),
       [](const TempDir &dir) {
         std::string text = ReadFile(dir / "walk.dat");
         text.replace(text.find(" 1.50"), 5, " 1.51");
         WriteFile(dir / "walk.dat", text);
       },
       false},
      {"a converted take with a row more", MixedTake(kRecording),
       [](const TempDir &dir) {
         WriteFile(dir / "walk.dat",
                   ReadFile(dir / "walk.dat") + ReadFile(dir / "walk.dat"));
       },
       false},
      {"a rotations-only take converted with other bodies", rotationsOnly,
       [](const TempDir &dir) {
         WriteFile(dir / "new.bod", Site("hip", "0 0 0 0 25 0"));
       },
       false},
  };
  for (const RerunCase &c : cases) {
    TempDir dir;
    WriteTake(dir.path, c.take);
    ASSERT_EQ(RunTrelvin(dir.path, kArgs).out, "") << c.what;
    c.between(dir);
    const auto before = Snapshot(dir.path);
    RunResult r = RunTrelvin(dir.path, kArgs);
    EXPECT_EQ(r.status, 0) << c.what;
    if (c.refused) {
      EXPECT_EQ(r.out, Refusal("walk.dat")) << c.what;
      EXPECT_TRUE(Snapshot(dir.path) == before) << c.what << ": the folder changed";
      continue;
    }
    // Converted: what was the motion file is the recording now, and the earlier
    // recording is kept beside it.
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(ReadFile(dir / ",walk.dat"), before.at("walk.dat")) << c.what;
    EXPECT_EQ(ReadFile(dir / ",walk.dat.~1~"), before.at(",walk.dat")) << c.what;
    EXPECT_EQ(Snapshot(dir.path).size(), before.size() + 1) << c.what;
  }
}

// Each new recording under the old name keeps the one before under the next number;
// a number taken (by the user's own file too) is never overwritten.
TEST(Rerun, EarlierRecordingsKeptUnderTheNextFreeNumber) {
  TempDir dir;
  WriteTake(dir.path, MixedTake(kRecording));
  ASSERT_EQ(RunTrelvin(dir.path, kArgs).out, "");
  WriteFile(dir / ",walk.dat.~2~", "the user's own\n");
  const std::vector<std::string> recordings = {"1 1 1 1 1\n", "2 2 2 2 2\n",
                                               "3 3 3 3 3\n"};
  for (const std::string &recording : recordings) {
    WriteFile(dir / "walk.dat", recording);
    ASSERT_EQ(RunTrelvin(dir.path, kArgs).out, "") << recording;
  }
  EXPECT_EQ(ReadFile(dir / ",walk.dat.~1~"), kRecording);
  EXPECT_EQ(ReadFile(dir / ",walk.dat.~2~"), "the user's own\n");
  EXPECT_EQ(ReadFile(dir / ",walk.dat.~3~"), recordings[0]);
  EXPECT_EQ(ReadFile(dir / ",walk.dat.~4~"), recordings[1]);
  EXPECT_EQ(ReadFile(dir / ",walk.dat"), recordings[2]);
  EXPECT_FALSE(Exists(dir / ",walk.dat.~5~"));
}

// A rerun that fails (a full disk) after keeping the earlier moved-aside file puts
// everything back under its name and leaves no kept copy behind.
TEST(Rerun, AFailedRerunPutsTheKeptFileBack) {
  TempDir dir;
  WriteTake(dir.path, MixedTake(kRecording));
  ASSERT_EQ(RunTrelvin(dir.path, kArgs).out, "");
  std::string recording;
  for (int row = 0; row < 20000; row++) recording += "1.25 10 1 2 3\n";
  WriteFile(dir / "walk.dat", recording);
  const auto before = Snapshot(dir.path);
  testsupport::RunOptions options;
  options.fileSizeLimit = 100000;
  RunResult r = RunTrelvin(dir.path, kArgs, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Snapshot(dir.path) == before) << r.out;
}

// 40 takes converted by one call, then the same call again: one refusal per take and
// not a byte changed; then five takes put back as their recordings: exactly those are
// converted.
TEST(Rerun, ABatchCalledAgainConvertsOnlyWhatItHasNot) {
  TempDir batch, generated;
  std::vector<std::string> args = {"old.bod", "new.bod"};
  for (int k = 0; k < 40; k++) {
    const std::string name = "take" + std::to_string(10 + k);
    ASSERT_TRUE(TakeWrite(generated.path, 30 + 7 * k, 5 + k, k % 4 == 0));
    std::string capture = ReadFile(generated / "take.cap");
    capture.replace(capture.find("filename take.dat"), 17, "filename " + name + ".dat");
    WriteFile(batch / (name + ".cap"), capture);
    WriteFile(batch / (name + ".dat"), ReadFile(generated / "take.dat"));
    args.push_back(name + ".cap");
  }
  WriteFile(batch / "old.bod", ReadFile(generated / "old.bod"));
  WriteFile(batch / "new.bod", ReadFile(generated / "new.bod"));
  RunResult first = RunTrelvin(batch.path, args);
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(first.out, "");
  const auto converted = Snapshot(batch.path);

  RunResult again = RunTrelvin(batch.path, args);
  std::string refusals;
  for (int k = 0; k < 40; k++) {
    const std::string name = "take" + std::to_string(10 + k);
    refusals += name + ".cap:\n" + Refusal(name + ".dat");
  }
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, refusals);
  EXPECT_TRUE(Snapshot(batch.path) == converted) << "the second call changed the folder";

  const std::vector<int> restored = {10, 17, 23, 38, 49};
  std::string expected;
  for (int k = 10; k < 50; k++) {
    const std::string name = "take" + std::to_string(k);
    if (std::find(restored.begin(), restored.end(), k) != restored.end()) {
      std::filesystem::rename(batch / ("," + name + ".dat"), batch / (name + ".dat"));
    } else {
      expected += name + ".cap:\n" + Refusal(name + ".dat");
    }
  }
  RunResult third = RunTrelvin(batch.path, args);
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(third.out, expected);
  EXPECT_TRUE(Snapshot(batch.path) == converted)
      << "the restored takes converted otherwise";
}

// The check is stopped by SIGINT at any moment, or meets a second run: the folder of a
// converted take stays byte for byte as it was.
TEST(Rerun, StoppedOrMetWhileChecking) {
  TempDir dir;
  ASSERT_TRUE(TakeWriteReal(dir.path, 30000, 3));
  const std::vector<std::string> args = {"old.bod", "new.bod", "take.cap"};
  ASSERT_EQ(RunTrelvin(dir.path, args).out, "");
  const auto converted = Snapshot(dir.path);
  const std::string refusal = Refusal("take.dat");
  const std::string busy =
      "File:\tAnother run is converting the file 'take.dat'; it is left alone.\n";

  // Runs of the binary in the background, their output to files of the folder's parent.
  auto start = [&](const std::string &out) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(127);
      testsupport::DefaultStopSignals();
      FILE *file = std::freopen(out.c_str(), "w", stdout);
      if (file == nullptr) _exit(127);
      alarm(60);
      testsupport::ExecProgram(testsupport::ProgramWords(), args);
    }
    return pid;
  };
  TempDir outs;
  std::mt19937 random(11);
  std::uniform_int_distribution<int> offset(0, 40000);  // microseconds
  for (int k = 0; k < 12; k++) {
    const std::string out = outs / ("run" + std::to_string(k));
    pid_t run = start(out);
    std::this_thread::sleep_for(std::chrono::microseconds(offset(random)));
    kill(run, SIGINT);
    int status = 0;
    waitpid(run, &status, 0);
    const bool refused = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(refused || (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)) << k;
    EXPECT_EQ(ReadFile(out), refused ? refusal : "") << k;
    EXPECT_TRUE(Snapshot(dir.path) == converted)
        << "SIGINT " << k << " changed the folder";
  }
  for (int k = 0; k < 6; k++) {
    const std::string out0 = outs / "a", out1 = outs / "b";
    pid_t runs[2] = {start(out0), start(out1)};
    for (pid_t run : runs) {
      int status = 0;
      waitpid(run, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << k;
    }
    for (const std::string &out : {out0, out1}) {
      const std::string text = ReadFile(out);
      EXPECT_TRUE(text == refusal || text == busy) << text;
    }
    EXPECT_TRUE(Snapshot(dir.path) == converted) << "two runs changed the folder";
  }
}

}  // namespace
