// The retargeting run end to end: the binary converts small takes written inline, and
// every file-level rule is checked on the files it leaves behind.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "TakeFiles.h"
#include "TestSupport.h"

using takefiles::Entry;
using takefiles::Input;
using takefiles::Site;
using takefiles::Take;
using takefiles::WriteTake;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTrelvin;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

RunResult Convert(const TempDir &dir, const Take &take, const RunOptions &options = {}) {
  WriteTake(dir.path, take);
  return RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"}, options);
}

// A joint that only the old body names keeps the identity correction.
Take IdentityTake(const std::vector<std::string> &tracks, const std::string &motion) {
  Take take;
  take.oldBody = Site("hip", "0 0 0 0 0 0");
  take.newBody = "";
  take.capture =
      Input("walk.dat") + Entry("hip", 1, static_cast<int>(tracks.size()), tracks);
  take.motion = motion;
  return take;
}

struct RowCase {
  const char *what;
  std::vector<std::string> tracks;
  std::string motion;
  std::string expected;
};

TEST(Run, ConvertsRowsExactly) {
  const RowCase cases[] = {
      {"Z-Y-X channels keep their angles",
       {"zrot", "yrot", "xrot"},
       "10 20 30\n",
       " 10.00\t 20.00\t 30.00\t\n"},
      {"X-Y-Z channels are re-expressed as Z-Y-X angles",
       {"xrot", "yrot", "zrot"},
       "10 20 30\n",
       " 19.01\t 11.82\t 33.75\t\n"},
      {"a lone xrot of 270", {"xrot"}, "270\n", "-90.00\t\n"},
      {"zero angles give a negative zero about y",
       {"zrot", "yrot", "xrot"},
       "0 0 0\n",
       " 0.00\t-0.00\t 0.00\t\n"},
      {"positions pass through, rounded",
       {"xpos", "ypos", "zpos"},
       "7 -0.5 123.456\n",
       " 7.00\t-0.50\t 123.46\t\n"},
      {"extra numbers are dropped", {"xpos"}, "1 2 3\n", " 1.00\t\n"},
      {"a short row is completed with zeros",
       {"xpos", "ypos", "zpos"},
       "5\n",
       " 5.00\t 0.00\t 0.00\t\n"},
      {"a blank line is a row of zeros",
       {"xpos", "ypos"},
       "\n1 2\n",
       " 0.00\t 0.00\t\n 1.00\t 2.00\t\n"},
      {"a word stops the row",
       {"xpos", "ypos", "zpos"},
       "1 x 3\n",
       " 1.00\t 0.00\t 0.00\t\n"},
      {"no newline after the last row", {"xpos"}, "1\n2", " 1.00\t\n 2.00\t\n"},
      {"an empty motion file", {"xpos"}, "", ""},
      {"Windows line endings",
       {"xpos", "ypos"},
       "1 2\r\n3 4\r\n",
       " 1.00\t 2.00\t\n 3.00\t 4.00\t\n"},
      {"odd numbers read as scanf reads them",
       {"xpos", "ypos", "zpos"},
       "1e2 +.5 -inf\n",
       " 100.00\t 0.50\t-inf\t\n"},
      {"two channels of one axis get the same angle",
       {"zrot", "zrot"},
       "10 20\n",
       " 30.00\t 30.00\t\n"},
      {"y at +90: gimbal lock, z and x share z - x",
       {"zrot", "yrot", "xrot"},
       "10 90 30\n",
       "-10.00\t 90.00\t 10.00\t\n"},
      {"y at -90: gimbal lock, z and x share z + x",
       {"zrot", "yrot", "xrot"},
       "0 -90 40\n",
       " 20.00\t-90.00\t 20.00\t\n"},
  };
  for (const RowCase &c : cases) {
    TempDir dir;
    RunResult r = Convert(dir, IdentityTake(c.tracks, c.motion));
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), c.expected) << c.what;
    EXPECT_EQ(ReadFile(dir / ",walk.dat"), c.motion)
        << c.what << ": the original is kept";
  }
}

TEST(Run, CorrectsWithTheJointsRestRotations) {
  // Old rest rotation 30 about x, new rest rotation zero: the correction is a rotation
  // of 30 about x, composed under the frame's channels.
  Take take;
  take.oldBody = Site("knee", "0 0 0 30 0 0");
  take.newBody = Site("knee", "0 0 0 0 0 0");
  take.capture = Input("walk.dat") + Entry("knee", 1, 3, {"zrot", "yrot", "xrot"});
  take.motion = "0 0 0\n0 0 -30\n";
  TempDir dir;
  RunResult r = Convert(dir, take);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "walk.dat"),
            " 0.00\t-0.00\t 30.00\t\n 0.00\t-0.00\t 0.00\t\n");
}

// A joint whose rest position moves off its bone's old direction is turned about the
// bone as well: rows that rotate a point off the bone show it.
TEST(Run, CorrectsTheDirectionOfTheBone) {
  Take take;
  take.oldBody = Site("neck", "0 10 10 0 0 0");
  take.newBody = Site("neck", "10 10 10 0 0 0");
  take.capture = Input("walk.dat") + Entry("neck", 1, 3, {"zrot", "yrot", "xrot"});
  take.motion = "0 0 0\n30 20 10\n";
  TempDir dir;
  RunResult r = Convert(dir, take);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "walk.dat"),
            "-45.00\t-0.00\t-9.74\t\n-18.53\t 24.62\t 0.73\t\n");
}

// A capture line's channel numbers read as "%d" reads them: a plus sign is allowed.
TEST(Run, CaptureLinesWithPlusSignsConvertAlike) {
  const char *const ranges[] = {"1 3", "+1 +3", "+1 3"};
  for (const char *range : ranges) {
    Take take;
    take.oldBody = Site("neck", "0 1 0 0 0 0");
    take.newBody = Site("neck", "0 1 0 0 0 5");
    take.capture = Input("walk.dat") + "object joint body.neck\ncapture neck " + range +
                   "\nbgntracks\nzrot\nyrot\nxrot\nendtracks\n";
    take.motion = "10 20 30\n-40 50 60\n";
    TempDir dir;
    RunResult r = Convert(dir, take);
    EXPECT_EQ(r.out, "") << range;
    EXPECT_EQ(r.status, 0) << range;
    EXPECT_EQ(ReadFile(dir / "walk.dat"),
              " 5.00\t 20.00\t 30.00\t\n-45.00\t 50.00\t 60.00\t\n")
        << range;
  }
}

// An xfm line with fewer than six numbers reads like the same line padded with zeros,
// in either body: the run's bytes are the same. The other body's site and the rows
// make every number count (positions off the axes, rest rotations on all three).
TEST(Run, ShortXfmLinesReadAsIfPaddedWithZeros) {
  const std::vector<std::string> numbers = {"3", "-4", "5", "12", "-20", "33"};
  const std::string full = "1 2 -6 -7 9 4";
  for (bool inOldBody : {true, false}) {
    for (size_t count = 0; count <= numbers.size(); count++) {
      std::string given, padded;
      for (size_t k = 0; k < numbers.size(); k++) {
        if (k < count) given += " " + numbers[k];
        padded += " " + (k < count ? numbers[k] : std::string("0"));
      }
      std::string outputs[2];
      for (int pass = 0; pass < 2; pass++) {
        // Written out, since an empty xfm text makes Site leave the line away.
        const std::string site =
            "bgnsite\nname hip\nxfm" + (pass == 0 ? given : padded) + "\nendsite\n";
        Take take;
        take.oldBody = inOldBody ? site : Site("hip", full);
        take.newBody = inOldBody ? Site("hip", full) : site;
        take.capture = Input("walk.dat") + Entry("hip", 1, 3, {"zrot", "xrot", "yrot"});
        take.motion = "10 20 30\n-45 5 60\n";
        TempDir dir;
        RunResult r = Convert(dir, take);
        EXPECT_EQ(r.status, 0);
        outputs[pass] = ReadFile(dir / "walk.dat");
      }
      EXPECT_NE(outputs[0], "");
      EXPECT_EQ(outputs[0], outputs[1])
          << (inOldBody ? "old" : "new") << " body, xfm with " << count << " numbers";
    }
  }
}

TEST(Run, ChannelLayoutStaysInsideTheRow) {
  struct Case {
    const char *what;
    std::string capture;
    std::string motion;
    std::string expected;
  } cases[] = {
      {"the last applied capture line sets the row width",
       Entry("a", 4, 6, {"xrot", "yrot", "zrot"}) +
           Entry("b", 1, 3, {"xpos", "ypos", "zpos"}),
       "1 2 3 4 5 6\n", " 1.00\t 2.00\t 3.00\t\n"},
      {"a joint reaching past the row composes nothing there",
       Entry("a", 1, 2, {"xpos", "ypos"}) + Entry("b", 2, 4, {"zrot", "zrot", "zrot"}) +
           Entry("c", 1, 2, {"xpos", "ypos"}),
       "1 2\n", " 1.00\t 2.00\t\n"},
      {"negative and huge channel numbers",
       Entry("a", -5, 2147483647, {"zrot", "zrot", "zrot"}) +
           "object joint body.b\ncapture b 99999999999999999999 -99999999999999999\n" +
           Entry("c", 1, 1, {"xpos"}),
       "7\n", " 7.00\t\n"},
      {"a 13th channel line takes no slot; channels past slot 12 pass through",
       Entry("a", 1, 14,
             {"xpos", "xpos", "xpos", "xpos", "xpos", "xpos", "xpos", "xpos", "xpos",
              "xpos", "xpos", "xpos", "zrot"}),
       "1 2 3 4 5 6 7 8 9 10 11 12 13 14\n",
       " 1.00\t 2.00\t 3.00\t 4.00\t 5.00\t 6.00\t 7.00\t 8.00\t 9.00\t 10.00\t 11.00\t "
       "12.00\t"
       " 13.00\t 14.00\t\n"},
      {"slots no channel line set are no rotations", Entry("a", 1, 3, {"zrot"}),
       "10 20 30\n", " 10.00\t 20.00\t 30.00\t\n"},
      {"a last channel below the first gives no channels",
       Entry("a", 1, 1, {"xpos"}) + Entry("b", 2, 1, {"xrot"}) +
           Entry("c", 2, 2, {"xpos"}),
       "5 270\n", " 5.00\t 270.00\t\n"},
      {"no capture line: every line is just a newline", "", "1 2\n3\n", "\n\n"},
      // The body readers leave the last site's joint current; the capture file starts
      // without one.
      {"a capture line and tracks before any object line are ignored",
       "capture c 1 3\nbgntracks\nzrot\nzrot\nzrot\nendtracks\n" +
           Entry("a", 1, 2, {"xpos", "ypos"}),
       "10 20\n", " 10.00\t 20.00\t\n"},
  };
  for (const Case &c : cases) {
    Take take;
    take.oldBody = Site("a", "") + Site("b", "") + Site("c", "");
    take.capture = Input("walk.dat") + c.capture;
    take.motion = c.motion;
    TempDir dir;
    RunResult r = Convert(dir, take);
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), c.expected) << c.what;
  }
}

TEST(Run, LongRowsAreOneRow) {
  // 600 channels of "-123.4567 " make a row of 6000 characters.
  std::vector<std::string> tracks(12, "xpos");
  std::string capture = Input("walk.dat");
  const char *names[] = {"a", "b", "c", "d", "e"};
  std::string oldBody;
  for (int j = 0; j < 50; j++) {
    std::string name = std::string(names[j % 5]) + std::to_string(j);
    oldBody += Site(name, "");
    capture += Entry(name, 12 * j + 1, 12 * j + 12, tracks);
  }
  std::string row, expected;
  for (int k = 0; k < 600; k++) {
    row += "-123.4567 ";
    expected += "-123.46\t";
  }
  Take take;
  take.oldBody = oldBody;
  take.capture = capture;
  take.motion = row + "\n" + row + "\n";
  TempDir dir;
  RunResult r = Convert(dir, take);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "walk.dat"), expected + "\n" + expected + "\n");
}

TEST(Run, MovesTheMotionFileAsideInItsDirectory) {
  struct Case {
    std::string path, aside;
  } cases[] = {
      {"walk.dat", ",walk.dat"},
      {"moves/walk.dat", "moves/,walk.dat"},
      {"a/b/walk.dat", "a/b/,walk.dat"},
      {"w;touch${IFS}pwned$(touch${IFS}pwned2)`touch${IFS}pwned3`.dat",
       ",w;touch${IFS}pwned$(touch${IFS}pwned2)`touch${IFS}pwned3`.dat"},
      {std::string(120, 'd') + "/" + std::string(200, 'w') + ".dat",
       std::string(120, 'd') + "/," + std::string(200, 'w') + ".dat"},
  };
  for (const Case &c : cases) {
    Take take = IdentityTake({"xpos"}, "1\n");
    take.motionPath = c.path;
    take.capture = Input(c.path) + Entry("hip", 1, 1, {"xpos"});
    TempDir dir;
    RunResult r = Convert(dir, take);
    EXPECT_EQ(r.out, "") << c.path;
    EXPECT_EQ(r.status, 0) << c.path;
    EXPECT_EQ(ReadFile(dir / c.path), " 1.00\t\n") << c.path;
    EXPECT_EQ(ReadFile(dir / c.aside), "1\n") << c.path;
    for (const char *p : {"pwned", "pwned2", "pwned3"}) EXPECT_FALSE(Exists(dir / p));
  }
}

TEST(Run, OnlyTheFirstFilenameLineWithAPathCounts) {
  Take take = IdentityTake({"xpos"}, "1\n");
  take.capture =
      "bgninput\nfilename\nfilename walk.dat\nfilename walk.dat\n"
      "filename other.dat\nendinput\n" +
      Entry("hip", 1, 1, {"xpos"});
  TempDir dir;
  WriteFile(dir / "other.dat", "9\n");
  RunResult r = Convert(dir, take);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(dir / "walk.dat"), " 1.00\t\n");
  EXPECT_EQ(ReadFile(dir / ",walk.dat"), "1\n");
  EXPECT_EQ(ReadFile(dir / "other.dat"), "9\n");
  EXPECT_FALSE(Exists(dir / ",other.dat"));
}

TEST(Run, ConvertsAgainFromAnEarlierMovedAsideFile) {
  Take take = IdentityTake({"xpos"}, "");
  take.motionPath = "";
  TempDir dir;
  WriteFile(dir / ",walk.dat", "4\n");
  RunResult r = Convert(dir, take);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "walk.dat"), " 4.00\t\n");
  EXPECT_EQ(ReadFile(dir / ",walk.dat"), "4\n");
}

TEST(Run, RefusesAMoveThatWouldLoseTheRecording) {
  const std::string warning =
      "File:\tCould not move the file 'walk.dat' to ',walk.dat'.\n";
  const std::string lines =
      "Could not open the old Move file ',walk.dat'.\n"
      "Could not open the new Move file 'walk.dat'.\n";
  struct Case {
    const char *what;
    void (*prepare)(const TempDir &);
    std::string reason;  // '@' for the folder
  } cases[] = {
      {"the moved-aside path is a non-empty directory",
       [](const TempDir &dir) {
         std::filesystem::create_directory(dir / ",walk.dat");
         WriteFile(dir / ",walk.dat/keep", "k");
       },
       "Reason:\t@/,walk.dat: Is a directory\n"},
      {"a hard link",
       [](const TempDir &dir) {
         ASSERT_EQ(link((dir / "walk.dat").c_str(), (dir / ",walk.dat").c_str()), 0);
       },
       ""},
      {"the moved-aside path links to the motion file",
       [](const TempDir &dir) {
         ASSERT_EQ(symlink("walk.dat", (dir / ",walk.dat").c_str()), 0);
       },
       ""},
      {"the motion file links to the moved-aside path",
       [](const TempDir &dir) {
         std::filesystem::rename(dir / "walk.dat", dir / ",walk.dat");
         ASSERT_EQ(symlink(",walk.dat", (dir / "walk.dat").c_str()), 0);
       },
       ""},
  };
  for (const Case &c : cases) {
    TempDir dir;
    Take take = IdentityTake({"xpos"}, "1.5 recorded\n");
    WriteFile(dir / "walk.dat", take.motion);
    take.motionPath = "";
    c.prepare(dir);
    RunResult r = Convert(dir, take);
    EXPECT_EQ(r.out, testsupport::InFolder(warning + c.reason + lines, dir.path))
        << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), "1.5 recorded\n") << c.what;
  }
}

// A motion file that is a symbolic link to nothing, beside a moved-aside file: neither
// can be opened, the run says so, and the folder stays as it was.
TEST(Run, ADanglingLinkAsTheMotionFileChangesNothing) {
  TempDir dir;
  Take take = IdentityTake({"xpos"}, "");
  take.motionPath = "";
  WriteFile(dir / ",walk.dat", "4\n");
  ASSERT_EQ(symlink("nowhere.dat", (dir / "walk.dat").c_str()), 0);
  RunResult r = Convert(dir, take);
  EXPECT_EQ(
      r.out,
      "File:\tCould not open the file ',walk.dat'.\n"
      "Could not open the old Move file ',walk.dat'.\n" +
          testsupport::ReasonLine(dir.path, "walk.dat", "No such file or directory"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / ",walk.dat"), "4\n");
  EXPECT_EQ(std::filesystem::read_symlink(dir / "walk.dat").string(), "nowhere.dat");
  std::vector<std::string> entries;
  for (const auto &entry : std::filesystem::directory_iterator(dir.path))
    entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  const std::vector<std::string> before = {",walk.dat", "new.bod", "old.bod", "walk.cap",
                                           "walk.dat"};
  EXPECT_EQ(entries, before);
}

RunOptions FileSizeLimit(long bytes) {
  RunOptions options;
  options.fileSizeLimit = bytes;
  return options;
}

TEST(Run, FailedRunsPutTheRecordingBack) {
  std::string motion;
  for (int row = 0; row < 2000; row++) motion += "1 2\n";
  struct Case {
    const char *what;
    std::string capture;
    RunOptions options;
    std::string expected;
    int status;
  } cases[] = {
      {"a row too wide to allocate",
       Input("walk.dat") + Entry("hip", 1, 2, {"xpos"}) +
           "object joint body.hip\ncapture hip 1 2000000\n",
       {},
       "Could not allocate a row of 2000000 channels.\n",
       1},
      {"a full disk", Input("walk.dat") + Entry("hip", 1, 2, {"xpos", "ypos"}),
       FileSizeLimit(4096),
       "File I/O:\tAn error occured while writing the file 'walk.dat'.\n"
       "Reason:\t@/walk.dat: File too large\n",
       1},
  };
  for (const Case &c : cases) {
    Take take = IdentityTake({"xpos"}, motion);
    take.capture = c.capture;
    TempDir dir;
    RunResult r = Convert(dir, take, c.options);
    EXPECT_EQ(r.out, testsupport::InFolder(c.expected, dir.path)) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), motion) << c.what;
    EXPECT_FALSE(Exists(dir / ",walk.dat")) << c.what;
  }
}

// A rerun (the first run's result and its moved-aside recording in the folder) that
// fails puts both back as they were; one that completes replaces the moved-aside file
// and leaves no second name of it behind.
TEST(Run, ARerunThatFailsPutsTheEarlierMovedAsideFileBack) {
  std::string motion;
  for (int row = 0; row < 2000; row++) motion += "1 2\n";
  for (bool fails : {true, false}) {
    Take take = IdentityTake({"xpos", "ypos"}, motion);
    TempDir dir;
    WriteFile(dir / ",walk.dat", "the first recording\n");
    RunResult r = Convert(dir, take, fails ? FileSizeLimit(4096) : RunOptions{});
    EXPECT_EQ(r.status, fails ? 1 : 0);
    if (fails) {
      EXPECT_EQ(ReadFile(dir / "walk.dat"), motion);
      EXPECT_EQ(ReadFile(dir / ",walk.dat"), "the first recording\n");
    } else {
      EXPECT_EQ(ReadFile(dir / ",walk.dat"), motion);
    }
    EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{}) << fails;
  }
}

// A write past the file-size limit (SIGXFSZ at its default, as a shell's "ulimit -f"
// leaves it) fails as a full disk does: the take is put back with the reason, status 1,
// and the rerun without the limit converts it.
TEST(Run, AWritePastTheFileSizeLimitPutsTheTakeBack) {
  std::string motion;
  for (int row = 0; row < 2000; row++) motion += "1 2\n";
  Take take = IdentityTake({"xpos", "ypos"}, motion);
  TempDir dir;
  RunOptions limited = FileSizeLimit(4096);
  limited.killAtFileSizeLimit = true;
  RunResult r = Convert(dir, take, limited);
  EXPECT_EQ(r.out, testsupport::InFolder(
                       "File I/O:\tAn error occured while writing the file 'walk.dat'.\n"
                       "Reason:\t@/walk.dat: File too large\n",
                       dir.path));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(dir / "walk.dat"), motion);
  EXPECT_FALSE(Exists(dir / ",walk.dat"));
  EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{});

  r = RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / ",walk.dat"), motion);
}

// What a killed run leaves (the recording moved aside, its output half written) is
// taken up by the natural rerun: it converts again from the moved-aside recording and
// removes the output.
TEST(Run, AKilledRunLeavesTheRecordingForTheRerun) {
  std::string motion;
  for (int row = 0; row < 2000; row++) motion += "1 2\n";
  Take take = IdentityTake({"xpos", "ypos"}, motion);
  TempDir dir;
  WriteTake(dir.path, take);
  std::rename((dir / "walk.dat").c_str(), (dir / ",walk.dat").c_str());
  WriteFile(dir / ".,walk.dat.trelvin-AbC123", " 1.00\t 2.00\t\n 1.0");

  RunResult r = RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  std::string expected;
  for (int row = 0; row < 2000; row++) expected += " 1.00\t 2.00\t\n";
  EXPECT_EQ(ReadFile(dir / "walk.dat"), expected);
  EXPECT_EQ(ReadFile(dir / ",walk.dat"), motion);
  EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{});
}

TEST(Run, ALeftoverPartialLinkCannotRedirectTheOutput) {
  Take take = IdentityTake({"xpos"}, "1\n");
  TempDir dir;
  WriteFile(dir / "keep.dat", "precious\n");
  ASSERT_EQ(symlink("keep.dat", (dir / ".,walk.dat").c_str()), 0);
  RunResult r = Convert(dir, take);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / "walk.dat"), " 1.00\t\n");
  EXPECT_EQ(ReadFile(dir / "keep.dat"), "precious\n");
}

// A motion file that is no regular file is refused before anything moves, with the
// reason, status 1: a FIFO would block the run (and lose what it holds), a device never
// ends or gives nothing, a folder cannot be read. The same for the moved-aside file that
// a take without a motion file converts again from, and for a link to any of them.
TEST(Run, AMotionFileThatIsNoRegularFileIsLeftAlone) {
  struct Case {
    const char *what;
    std::string name;  // made in the folder: walk.dat or ,walk.dat
    std::string kind;  // "folder", "fifo", or a path the name links to
    std::string reason;
  } cases[] = {
      {"a folder", "walk.dat", "folder", "Is a directory"},
      {"a FIFO", "walk.dat", "fifo", "Is a named pipe"},
      {"a link to the zero device", "walk.dat", "/dev/zero", "Is a character device"},
      {"a link to the null device", "walk.dat", "/dev/null", "Is a character device"},
      {"a FIFO as the moved-aside file", ",walk.dat", "fifo", "Is a named pipe"},
  };
  for (const Case &c : cases) {
    Take take = IdentityTake({"xpos"}, "");
    take.motionPath = "";
    TempDir dir;
    const std::string path = dir / c.name;
    if (c.kind == "folder") {
      std::filesystem::create_directory(path);
      WriteFile(path + "/inside", "x");
    } else if (c.kind == "fifo") {
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0) << c.what;
    } else {
      ASSERT_EQ(symlink(c.kind.c_str(), path.c_str()), 0) << c.what;
    }
    RunOptions options;
    options.timeoutSeconds = 10;
    RunResult r = Convert(dir, take, options);
    EXPECT_EQ(r.out, "File:\tThe file '" + c.name +
                         "' is not a regular file; it is left alone.\n" +
                         testsupport::ReasonLine(dir.path, c.name, c.reason))
        << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    struct stat status;
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << c.what;
    const std::string other = c.name == "walk.dat" ? ",walk.dat" : "walk.dat";
    EXPECT_FALSE(Exists(dir / other)) << c.what;
    EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{}) << c.what;
  }
}

TEST(Run, MissingMotionFileLeavesNothingBehind) {
  Take take = IdentityTake({"xpos"}, "");
  take.motionPath = "";
  TempDir dir;
  RunResult r = Convert(dir, take);
  // The reason names the user's file: neither it nor a moved-aside file exists.
  EXPECT_EQ(r.out,
            testsupport::InFolder("File:\tCould not open the file ',walk.dat'.\n"
                                  "Could not open the old Move file ',walk.dat'.\n"
                                  "Reason:\t@/walk.dat: No such file or directory\n",
                                  dir.path));
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(Exists(dir / "walk.dat"));
}

TEST(Run, FilesCutOffInsideABlockEnd) {
  struct Case {
    const char *what;
    std::string oldBody, capture;
    std::string expected;
  } cases[] = {
      {"a body ending inside a site", "bgnsite\nname hip\nxfm 0 0 0 0 0 0",
       Input("walk.dat") + Entry("hip", 1, 1, {"xpos"}), " 1.00\t\n"},
      {"a capture file ending inside the input block", Site("hip", ""),
       "bgninput\nfilename walk.dat\n", "\n"},
      {"a capture file ending inside a tracks block", Site("hip", ""),
       Input("walk.dat") + "object joint body.hip\ncapture hip 1 1\nbgntracks\nxpos",
       " 1.00\t\n"},
  };
  for (const Case &c : cases) {
    Take take = IdentityTake({"xpos"}, "1\n");
    take.oldBody = c.oldBody;
    take.capture = c.capture;
    TempDir dir;
    RunResult r = Convert(dir, take);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), c.expected) << c.what;
  }
}

// The words that run the binary with the rename stand-in of preload/RenameShim.cpp
// preloaded and `variable` set. In the sanitized build the sanitizer's runtime has to
// come first in the preload list; it is the one this process has loaded. Empty when
// that runtime cannot be found.
std::vector<std::string> FailingRename(const std::string &variable) {
  return testsupport::ShimWords(variable);
}

// A move aside that fails after the earlier moved-aside file was kept under its number:
// the folder is left as it was, the earlier file under its own name and no numbered copy.
TEST(Run, AFailedMoveLeavesTheEarlierMovedAsideFileAsItWas) {
  Take take = IdentityTake({"xpos"}, "1\n2\n");
  TempDir dir;
  WriteFile(dir / ",walk.dat", "earlier\n");
  RunOptions options;
  options.prefix = FailingRename("TRELVIN_FAIL_RENAME_FROM=walk.dat");
  RunResult r = Convert(dir, take, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, testsupport::InFolder(
                       "File:\tCould not move the file 'walk.dat' to ',walk.dat'.\n"
                       "Reason:\t@/walk.dat: Permission denied\n"
                       "Could not open the old Move file ',walk.dat'.\n"
                       "Could not open the new Move file 'walk.dat'.\n",
                       dir.path));
  EXPECT_EQ(ReadFile(dir / "walk.dat"), take.motion);
  EXPECT_EQ(ReadFile(dir / ",walk.dat"), "earlier\n");
  EXPECT_FALSE(Exists(dir / ",walk.dat.~1~"));
  EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{});
}

// The completed output cannot be flushed to disk, or cannot be renamed to the motion
// file's name: the warning, status 1, and the output removed. The recording goes back
// under its own name when it can; when that rename fails as well, it stays at its
// moved-aside name.
TEST(Run, AFailedFinalRenameKeepsTheRecording) {
  const std::string kFinal =
      "File:\tCould not move the file '.,walk.dat.trelvin-*' to 'walk.dat'.\n"
      "Reason:\t@/walk.dat: Permission denied\n";
  const std::string kBack =
      "File:\tCould not move the file ',walk.dat' to 'walk.dat'.\n"
      "Reason:\t@/,walk.dat: Permission denied\n";
  struct Case {
    const char *what;
    std::string variable;
    std::string expected;
    std::string keptAs;
  } cases[] = {
      {"the output's rename fails", "TRELVIN_FAIL_RENAME_FROM=.,walk.dat.trelvin-*",
       kFinal, "walk.dat"},
      {"every rename to walk.dat fails", "TRELVIN_FAIL_RENAME_TO=walk.dat",
       kFinal + kBack, ",walk.dat"},
      {"the output cannot be flushed to disk", "TRELVIN_FAIL_FSYNC=1",
       "File I/O:\tAn error occured while writing the file 'walk.dat'.\n"
       "Reason:\t@/walk.dat: Input/output error\n",
       "walk.dat"},
  };
  for (const Case &c : cases) {
    Take take = IdentityTake({"xpos"}, "1\n2\n");
    TempDir dir;
    RunOptions options;
    options.prefix = FailingRename(c.variable);
    RunResult r = Convert(dir, take, options);
    EXPECT_EQ(testsupport::HideUnique(r.out), testsupport::InFolder(c.expected, dir.path))
        << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(ReadFile(dir / c.keptAs), take.motion) << c.what;
    for (const char *name : {"walk.dat", ",walk.dat"}) {
      if (name == c.keptAs) continue;
      EXPECT_FALSE(Exists(dir / name)) << c.what << ": " << name;
    }
    EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{}) << c.what;
  }
}

// The lines of the rename stand-in's log at `path`, each output's unique six characters
// shown as '*' (".,walk.dat.trelvin-*").
std::vector<std::string> LoggedCalls(const std::string &path) {
  std::vector<std::string> lines;
  std::istringstream log(ReadFile(path));
  const std::string mark = ".trelvin-";
  for (std::string line; std::getline(log, line);) {
    for (size_t at = line.find(".,"); at != std::string::npos;
         at = line.find(".,", at + 1)) {
      const size_t unique = line.find(mark, at);
      if (unique == std::string::npos) continue;
      line.erase(unique + mark.size(), 6);
      line.insert(unique + mark.size(), 1, '*');
    }
    lines.push_back(line);
  }
  return lines;
}

// The result is on disk before it takes the motion file's name, and the folder's new
// entry after it, before the record of the conversion is written (itself flushed, then
// renamed into place): each take's renames and flushes in order, as the stand-in logs
// them; a single run flushes the folder once, a call of several takes once per take
// before its record and once more, last, for the records.
TEST(Run, FlushesTheResultBeforeItsRenameAndTheFolderAfter) {
  const std::vector<std::vector<std::string>> calls = {{"walk"}, {"walk", "jump"}};
  for (const std::vector<std::string> &takes : calls) {
    TempDir dir, logs;
    WriteFile(dir / "old.bod", Site("hip", "0 0 0 10 0 0"));
    WriteFile(dir / "new.bod", Site("hip", "0 0 0 0 0 0"));
    std::vector<std::string> args = {"old.bod", "new.bod"};
    for (const std::string &take : takes) {
      WriteFile(dir / (take + ".cap"),
                Input(take + ".dat") + Entry("hip", 1, 1, {"xpos"}));
      WriteFile(dir / (take + ".dat"), "1\n2\n");
      args.push_back(take + ".cap");
    }
    RunOptions options;
    options.prefix = FailingRename("TRELVIN_SHIM_LOG=" + (logs / "calls"));
    RunResult r = RunTrelvin(dir.path, args, options);
    const std::string what = std::to_string(takes.size()) + " takes";
    EXPECT_EQ(r.status, 0) << what;
    const std::vector<std::string> lines = LoggedCalls(logs / "calls");
    std::string folder = "fsync ";
    folder.append(std::filesystem::path(dir.path).filename().string());
    for (const std::string &take : takes) {
      EXPECT_EQ(ReadFile(dir / (take + ".dat")), " 1.00\t\n 2.00\t\n") << what;
      const std::string motion = take + ".dat";
      std::vector<std::string> ofTheTake;
      for (const std::string &line : lines)
        if (line.find(motion) != std::string::npos) ofTheTake.push_back(line);
      // Move aside, flush the output, rename it onto the motion file's name; then the
      // record, flushed and renamed.
      const std::vector<std::string> expected = {
          "rename " + motion + " ," + motion,
          "fsync .," + motion + ".trelvin-*",
          "rename .," + motion + ".trelvin-* " + motion,
          "fsync .trelvin~" + motion,
          "rename .trelvin~" + motion + " .trelvin." + motion,
      };
      EXPECT_EQ(ofTheTake, expected) << what;
      // The folder is flushed between the output's rename and the record.
      const auto renamed = std::find(lines.begin(), lines.end(), expected[2]);
      const auto recorded = std::find(lines.begin(), lines.end(), expected[3]);
      EXPECT_NE(std::find(renamed, recorded, folder), recorded) << what << " " << take;
    }
    const long folders = takes.size() == 1 ? 1 : static_cast<long>(takes.size()) + 1;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), folder), folders) << what;
    EXPECT_EQ(lines.size(), 5 * takes.size() + static_cast<size_t>(folders)) << what;
    if (takes.size() > 1) {
      EXPECT_EQ(lines.back(), folder) << what;
    }
  }
}

}  // namespace

namespace {

// --strict leaves alone a take whose input would lose data, in every way it can: one
// line names the take and what would be lost, nothing is moved, and the status is 2;
// a take that loses nothing converts as without it, status 0.
TEST(Run, StrictLeavesAloneATakeThatWouldLoseData) {
  struct StrictCase {
    const char *what;
    std::string capture;
    std::string motion;
    std::string out;  // "" for a take that converts
  };
  const std::string hip = Entry("hip", 1, 2, {"xpos", "xrot"});
  const std::string would = "The take 'walk.cap' would lose data (";
  const std::string alone = "); it is left alone.\n";
  const StrictCase cases[] = {
      {"nothing lost", Input("walk.dat") + hip, "1 2\n3 4", ""},
      {"columns past the row width", Input("walk.dat") + hip, "1 2\n3 4 5\n",
       would + "1 row longer than the row width (the first: row 2)" + alone},
      {"a short row", Input("walk.dat") + hip, "1 2\n3\n1 2\n",
       would + "1 row shorter than the row width (the first: row 2)" + alone},
      {"a word in place of a number", Input("walk.dat") + hip, "1 x\nx 2\n",
       would + "2 rows with a word in place of a number (the first: row 1)" + alone},
      {"a capture entry for a joint the old body lacks",
       Input("walk.dat") + hip + Entry("knee", 3, 3, {"xrot"}), "1 2\n",
       would + "1 capture entry for a joint the old body lacks" + alone},
      {"no rows", Input("walk.dat") + hip, "", would + "no rows" + alone},
  };
  for (const StrictCase &c : cases) {
    TempDir dir;
    WriteFile(dir / "old.bod", Site("hip", "0 0 0 10 0 0"));
    WriteFile(dir / "new.bod", Site("hip", "0 0 0 0 0 0"));
    WriteFile(dir / "walk.cap", c.capture);
    WriteFile(dir / "walk.dat", c.motion);
    RunResult r = RunTrelvin(dir.path, {"--strict", "old.bod", "new.bod", "walk.cap"});
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.status, c.out.empty() ? 0 : 2) << c.what;
    EXPECT_EQ(Exists(dir / ",walk.dat"), c.out.empty()) << c.what;
    // Without --strict a single take converts as it always has.
    if (c.out.empty()) continue;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), c.motion) << c.what;
    RunResult plain = RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"});
    EXPECT_EQ(plain.out, "") << c.what;
    EXPECT_EQ(plain.status, 0) << c.what;
  }
}

}  // namespace

namespace {

// The filename line's path is the rest of the line, read whole however long, without
// the white space at its ends: never another file than the one it names (a cut path
// once named a neighbour, a path with a space its first word).
TEST(Run, TheFilenameLineNamesTheWholePath) {
  // A path of 2,042 characters whose first 2,038, all that one piece of the line reader
  // holds after "filename ", name a neighbouring file.
  std::string folders;
  for (int k = 0; k < 8; k++) folders += std::string(250, 'd') + "/";
  folders += std::string(25, 'e') + "/";
  const std::string longPath = folders + "walk.dat";
  ASSERT_EQ(longPath.size(), 2042u);
  struct Case {
    const char *what;
    std::string line;    // the filename line's rest, as written
    std::string path;    // the motion file it names
    std::string decoy;   // a file that must stay as it is
    std::string indent;  // blanks before the keyword
  } cases[] = {
      {"a path longer than a piece of a line", longPath, longPath,
       longPath.substr(0, 2038), ""},
      {"a path with spaces", "day 3/take one.dat", "day 3/take one.dat", "day", ""},
      {"blanks and a carriage return around it", "\t walk.dat \r", "walk.dat", "walk",
       ""},
      {"the keyword ends a piece of the line, the path is in the next", "walk.dat",
       "walk.dat", "walk", std::string(2039, ' ')},
  };
  for (const Case &c : cases) {
    TempDir dir;
    Take take = IdentityTake({"xpos"}, "1\n2\n");
    take.capture = "bgninput\n" + c.indent + "filename " + c.line + "\nendinput\n" +
                   Entry("hip", 1, 1, {"xpos"});
    take.motionPath = "";
    std::filesystem::create_directories(
        std::filesystem::path(dir / c.path).parent_path());
    WriteFile(dir / c.path, "1\n2\n");
    WriteFile(dir / c.decoy, "3\n");
    RunResult r = Convert(dir, take);
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(ReadFile(dir / c.path), " 1.00\t\n 2.00\t\n") << c.what;
    const std::string base = c.path.substr(c.path.rfind('/') + 1);
    const std::string aside = c.path.substr(0, c.path.size() - base.size()) + "," + base;
    EXPECT_EQ(ReadFile(dir / aside), "1\n2\n") << c.what;
    EXPECT_EQ(ReadFile(dir / c.decoy), "3\n") << c.what;
  }
}

// Where the file system lacks renames that never replace a file, hard links, or both,
// the earlier moved-aside file is still kept under its number and the take converts:
// no rename puts one file over another unseen.
TEST(Run, KeepsTheEarlierMovedAsideFileWithoutLinksOrNoReplaceRenames) {
  const std::vector<std::vector<std::string>> cases = {
      {"TRELVIN_NO_RENAME2=1"},
      {"TRELVIN_NO_LINK=1"},
      {"TRELVIN_NO_RENAME2=1", "TRELVIN_NO_LINK=1"},
  };
  for (const std::vector<std::string> &variables : cases) {
    const std::string missing = variables.size() == 2 ? "neither" : variables[0];
    Take take = IdentityTake({"xpos"}, "1\n");
    TempDir dir;
    WriteFile(dir / ",walk.dat", "earlier\n");
    RunOptions options;
    options.prefix = FailingRename(variables[0]);
    options.prefix.insert(options.prefix.end(), variables.begin() + 1, variables.end());
    RunResult r = Convert(dir, take, options);
    EXPECT_EQ(
        r.out,
        "The file 'walk.dat' is a new recording; the earlier ',walk.dat' is kept as "
        "',walk.dat.~1~'.\n")
        << missing;
    EXPECT_EQ(r.status, 0) << missing;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), " 1.00\t\n") << missing;
    EXPECT_EQ(ReadFile(dir / ",walk.dat"), "1\n") << missing;
    EXPECT_EQ(ReadFile(dir / ",walk.dat.~1~"), "earlier\n") << missing;
    EXPECT_EQ(testsupport::Partials(dir.path), std::vector<std::string>{}) << missing;
  }
}

// The converted file has the mode a new file gets: 0666 less the umask.
TEST(Run, TheConversionHasTheModeOfANewFile) {
  for (mode_t mask : {022, 027, 077}) {
    Take take = IdentityTake({"xpos"}, "1\n");
    TempDir dir;
    const mode_t before = umask(mask);
    RunResult r = Convert(dir, take);
    umask(before);
    EXPECT_EQ(r.status, 0) << mask;
    struct stat status;
    ASSERT_EQ(stat((dir / "walk.dat").c_str(), &status), 0) << mask;
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
  }
}

// Running out of memory ends the run (and the report) with one line and status 1, the
// take as it was, never with the C++ runtime's abort.
TEST(Run, OutOfMemoryPutsTheTakeBackAndSaysSo) {
#if defined(TRELVIN_EMULATOR) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address-space limit is not applied under an emulator, and the "
                  "address sanitizer needs more address space than it leaves";
#else
  // A filename line of 64 MiB: reading it whole needs more than the limit leaves.
  Take take = IdentityTake({"xpos"}, "");
  take.capture = "bgninput\nfilename " + std::string(64 << 20, 'a') + "\nendinput\n" +
                 Entry("hip", 1, 1, {"xpos"});
  take.motionPath = "";
  for (const char *binary : {TRELVIN_BIN, TRELVIN_REPORT_BIN}) {
    TempDir dir;
    RunOptions options;
    options.addressSpaceLimit = 48L << 20;
    options.binary = binary;
    RunResult r = Convert(dir, take, options);
    EXPECT_EQ(r.out, "Could not allocate memory.\n") << binary;
    EXPECT_EQ(r.err, "") << binary;
    EXPECT_EQ(r.status, 1) << binary;
  }
#endif
}

}  // namespace

namespace {

// A motion file whose name is as long as a name may be cannot be moved aside (the comma
// makes the name one character too long): the reason names the name that is too long,
// and nothing moves.
TEST(Run, ANameTooLongToMoveAsideIsTheOneTheReasonNames) {
  const std::string name(NAME_MAX, 'w');
  Take take = IdentityTake({"xpos"}, "");
  take.capture = Input(name) + Entry("hip", 1, 1, {"xpos"});
  take.motionPath = "";
  TempDir dir;
  WriteFile(dir / name, "1\n");
  RunResult r = Convert(dir, take);
  EXPECT_EQ(r.out,
            testsupport::InFolder(
                "File:\tCould not move the file '" + name + "' to '," + name +
                    "'.\n"
                    "Reason:\t@/," +
                    name +
                    ": File name too long\n"
                    "Could not open the old Move file '," +
                    name + "'.\nCould not open the new Move file '" + name + "'.\n",
                dir.path));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(ReadFile(dir / name), "1\n");
}

}  // namespace
