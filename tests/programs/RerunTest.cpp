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

// The lines of a rerun that leaves the take alone, for walk.dat.
const std::string kWays =
    "; it is left alone (if it is a new recording, rename ',walk.dat' and run again; to "
    "convert again from ',walk.dat', rename 'walk.dat' and run again).\n";
const std::string kOtherBodies =
    "File:\tThe file 'walk.dat' is the conversion of ',walk.dat' with other bodies or "
    "settings; it is left alone (trelvin --reconvert converts it again from "
    "',walk.dat').\n";
const std::string kChanged =
    "File:\tThe file 'walk.dat' changed since trelvin converted ',walk.dat'" + kWays;
const std::string kNoRecord =
    "File:\tThe file 'walk.dat' reads as the conversion of ',walk.dat', of which there "
    "is no record" +
    kWays;
const std::string kNotTheConversion =
    "File:\tThe file 'walk.dat' is in trelvin's row format but not the conversion of "
    "',walk.dat'" +
    kWays;
const std::string kRecordingMissing =
    "File:\tThe file 'walk.dat' is trelvin's conversion of ',walk.dat', which is "
    "missing; it is left alone.\n";
const std::string kNewRecordingLine =
    "The file 'walk.dat' is a new recording; the earlier ',walk.dat' is kept as "
    "',walk.dat.~1~'.\n";

// What a rerun does with the take.
enum class Then {
  Left,          // nothing moved or written: the folder byte for byte as it was
  NewRecording,  // walk.dat converted, the earlier ,walk.dat kept as ,walk.dat.~1~
  Again          // walk.dat converted again from ,walk.dat, which stays
};

struct RerunCase {
  const char *what;
  Take take;
  void (*between)(const TempDir &);  // after the first run, before the second
  std::vector<std::string> options;  // of the second run
  std::string out;                   // what the second run prints
  Then then;
};

// Text edits of a converted take.
void Edit(const TempDir &dir, const char *file, const std::string &from,
          const std::string &to) {
  std::string text = ReadFile(dir / file);
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  WriteFile(dir / file, text);
}

void NoRecord(const TempDir &dir) {
  std::filesystem::remove(dir / ".trelvin.walk.dat");
}

void OtherNewBody(const TempDir &dir) {
  WriteFile(dir / "new.bod", Site("hip", "0 0 0 0 25 0"));
}

// A re-recording exported in trelvin's own row format that keeps the earlier
// recording's positions: it reads as a conversion, and is the only copy of itself.
void ReRecordedInTheRowFormat(const TempDir &dir) {
  WriteFile(
      dir / "walk.dat",
      " 1.50\t-2.00\t 11.00\t 21.00\t 31.00\t\n 4.00\t 5.25\t-41.00\t 51.00\t 61.00\t\n");
}

// Every row of the rerun table of the man page and the README, after a first run that
// converted the take: what the second run prints and what it does to the folder. A
// conversion is never converted, a recording never lost, and no advice removes a file.
TEST(Rerun, TheTableOfCases) {
  Take rotationsOnly = MixedTake("10 20 30\n-40 50 60\n");
  rotationsOnly.capture =
      Input("walk.dat") + Entry("hip", 1, 3, {"zrot", "yrot", "xrot"});
  const std::vector<std::string> none, reconvert = {"--reconvert"};
  const RerunCase cases[] = {
      // With the record of the first run.
      {"untouched", MixedTake(kRecording), [](const TempDir &) {}, none,
       Refusal("walk.dat"), Then::Left},
      {"untouched, with Windows line ends", MixedTake(kRecording),
       [](const TempDir &d) { Edit(d, "walk.dat", "\n", "\r\n"); }, none,
       Refusal("walk.dat"), Then::Left},
      {"untouched, trailing tabs trimmed and no final newline", MixedTake(kRecording),
       [](const TempDir &d) {
         Edit(d, "walk.dat", "\t\n", "\n");
         std::string text = ReadFile(d / "walk.dat");
         WriteFile(d / "walk.dat", text.substr(0, text.size() - 1));
       },
       none, Refusal("walk.dat"), Then::Left},
      {"untouched, a take of rotations only", rotationsOnly, [](const TempDir &) {}, none,
       Refusal("walk.dat"), Then::Left},
      {"converted with other bodies (new.bod edited since)", MixedTake(kRecording),
       OtherNewBody, none, kOtherBodies, Then::Left},
      {"a take of rotations only converted with other bodies", rotationsOnly,
       OtherNewBody, none, kOtherBodies, Then::Left},
      {"converted with another capture file", MixedTake(kRecording),
       [](const TempDir &d) { Edit(d, "walk.cap", "endinput", "endinput\n# moved"); },
       none, kOtherBodies, Then::Left},
      {"other bodies, --reconvert", MixedTake(kRecording), OtherNewBody, reconvert, "",
       Then::Again},
      {"a rotations-only take with other bodies, --reconvert", rotationsOnly,
       OtherNewBody, reconvert, "", Then::Again},
      {"untouched, --reconvert", MixedTake(kRecording), [](const TempDir &) {}, reconvert,
       Refusal("walk.dat"), Then::Left},
      {"one position value edited", MixedTake(kRecording),
       [](const TempDir &d) { Edit(d, "walk.dat", " 1.50", " 1.51"); }, none, kChanged,
       Then::Left},
      {"one value edited by hand as a person writes it", MixedTake(kRecording),
       [](const TempDir &d) { Edit(d, "walk.dat", " 1.50\t", "1.6 "); }, none, kChanged,
       Then::Left},
      {"a row removed", MixedTake(kRecording),
       [](const TempDir &d) {
         const std::string text = ReadFile(d / "walk.dat");
         WriteFile(d / "walk.dat", text.substr(0, text.find('\n') + 1));
       },
       none, kChanged, Then::Left},
      {"a row more", MixedTake(kRecording),
       [](const TempDir &d) {
         WriteFile(d / "walk.dat", ReadFile(d / "walk.dat") + ReadFile(d / "walk.dat"));
       },
       none, kChanged, Then::Left},
      {"one value edited, --reconvert", MixedTake(kRecording),
       [](const TempDir &d) { Edit(d, "walk.dat", " 1.50", " 1.51"); }, reconvert,
       kChanged, Then::Left},
      {"a re-recording in the row format with the old positions", MixedTake(kRecording),
       ReRecordedInTheRowFormat, none, kChanged, Then::Left},
      {"a new recording under the old name", MixedTake(kRecording),
       [](const TempDir &d) { WriteFile(d / "walk.dat", kNewRecording); }, none,
       kNewRecordingLine, Then::NewRecording},
      {"the recording copied back over the result", MixedTake(kRecording),
       [](const TempDir &d) { WriteFile(d / "walk.dat", ReadFile(d / ",walk.dat")); },
       none, kNewRecordingLine, Then::NewRecording},
      {"the result removed", MixedTake(kRecording),
       [](const TempDir &d) { std::filesystem::remove(d / "walk.dat"); }, none, "",
       Then::Again},
      {"the recording removed", MixedTake(kRecording),
       [](const TempDir &d) { std::filesystem::remove(d / ",walk.dat"); }, none,
       kRecordingMissing, Then::Left},
      // Without a record (converted by an earlier version, or the record lost).
      {"no record, untouched", MixedTake(kRecording), NoRecord, none, kNoRecord,
       Then::Left},
      {"no record, Windows line ends", MixedTake(kRecording),
       [](const TempDir &d) {
         NoRecord(d);
         Edit(d, "walk.dat", "\n", "\r\n");
       },
       none, kNoRecord, Then::Left},
      {"no record, a re-recording in the row format with the old positions",
       MixedTake(kRecording),
       [](const TempDir &d) {
         NoRecord(d);
         ReRecordedInTheRowFormat(d);
       },
       none, kNoRecord, Then::Left},
      {"no record, one position value edited", MixedTake(kRecording),
       [](const TempDir &d) {
         NoRecord(d);
         Edit(d, "walk.dat", " 1.50", " 1.51");
       },
       none, kNotTheConversion, Then::Left},
      {"no record, other bodies, --reconvert", MixedTake(kRecording),
       [](const TempDir &d) {
         NoRecord(d);
         OtherNewBody(d);
       },
       reconvert, kNoRecord, Then::Left},
      {"no record, a new recording", MixedTake(kRecording),
       [](const TempDir &d) {
         NoRecord(d);
         WriteFile(d / "walk.dat", kNewRecording);
       },
       none, kNewRecordingLine, Then::NewRecording},
  };
  for (const RerunCase &c : cases) {
    TempDir dir;
    WriteTake(dir.path, c.take);
    ASSERT_EQ(RunTrelvin(dir.path, kArgs).out, "") << c.what;
    c.between(dir);
    const auto before = Snapshot(dir.path);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), kArgs.begin(), kArgs.end());
    RunResult r = RunTrelvin(dir.path, args);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    const auto after = Snapshot(dir.path);
    switch (c.then) {
      case Then::Left:
        EXPECT_TRUE(after == before) << c.what << ": the folder changed";
        break;
      case Then::NewRecording:
        EXPECT_EQ(after.at(",walk.dat"), before.at("walk.dat")) << c.what;
        EXPECT_EQ(after.at(",walk.dat.~1~"), before.at(",walk.dat")) << c.what;
        break;
      case Then::Again: {
        // What a first run with these inputs makes of the recording.
        TempDir fresh;
        WriteTake(fresh.path, c.take);
        for (const char *file : {"new.bod", "walk.cap"})
          WriteFile(fresh / file, before.at(file));
        WriteFile(fresh / "walk.dat", before.at(",walk.dat"));
        ASSERT_EQ(RunTrelvin(fresh.path, kArgs).out, "") << c.what;
        EXPECT_EQ(after.at("walk.dat"), ReadFile(fresh / "walk.dat")) << c.what;
        EXPECT_EQ(after.at(",walk.dat"), before.at(",walk.dat")) << c.what;
        EXPECT_EQ(after.count(",walk.dat.~1~"), 0u) << c.what;
        break;
      }
    }
    // A converted take is recorded, and the next run leaves it alone.
    if (c.then != Then::Left) {
      EXPECT_EQ(RunTrelvin(dir.path, kArgs).out, Refusal("walk.dat")) << c.what;
    }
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
  const std::vector<int> kept = {1, 3, 4};
  for (size_t k = 0; k < recordings.size(); k++) {
    WriteFile(dir / "walk.dat", recordings[k]);
    ASSERT_EQ(
        RunTrelvin(dir.path, kArgs).out,
        "The file 'walk.dat' is a new recording; the earlier ',walk.dat' is kept as "
        "',walk.dat.~" +
            std::to_string(kept[k]) + "~'.\n")
        << recordings[k];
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
  // A take of odd values (every fourth) loses what is no number.
  const std::string line = testsupport::TakesLine({.converted = 30, .lossy = 10});
  RunResult first = RunTrelvin(batch.path, args);
  ASSERT_EQ(first.status, 2);
  ASSERT_EQ(first.out.substr(first.out.size() - line.size()), line);
  const auto converted = Snapshot(batch.path);

  // Converted takes print nothing in a call of several: only the line that counts them.
  RunResult again = RunTrelvin(batch.path, args);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, testsupport::TakesLine({.already = 40}));
  EXPECT_TRUE(Snapshot(batch.path) == converted) << "the second call changed the folder";

  const std::vector<int> restored = {10, 17, 23, 38, 49};
  for (int k : restored) {
    const std::string name = "take" + std::to_string(k);
    std::filesystem::rename(batch / ("," + name + ".dat"), batch / (name + ".dat"));
  }
  RunResult third = RunTrelvin(batch.path, args);
  const std::string thirdLine =
      testsupport::TakesLine({.converted = 3, .already = 35, .lossy = 2});
  EXPECT_EQ(third.status, 2);
  EXPECT_EQ(third.out.substr(third.out.size() - thirdLine.size()), thirdLine);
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
