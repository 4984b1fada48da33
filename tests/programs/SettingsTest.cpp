// trelvin and trelvin-report with --map, --scale-root, --root and --continuous: the
// map's errors before anything is moved, joints matched as the map says, the root's path
// scaled, continuous angles whose rotations are those of the plain conversion, and the
// streamed conversion against the plain one with the options.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "BoSettings.h"
#include "GbTransform.h"
#include "TakeFiles.h"
#include "TakeGen.h"
#include "TestSupport.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::RunTrelvin;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Runs one program on the take in `dir`. The three take files are appended after `args`, so
// options always come before `old.bod new.bod walk.cap`. `binary` picks trelvin or trelvin-report
// for the same arguments.
RunResult RunTake(const std::string &dir, std::vector<std::string> args,
                  const std::string &binary = TRELVIN_BIN) {
  RunOptions options;
  options.binary = binary;
  for (const char *file : {"old.bod", "new.bod", "walk.cap"}) args.push_back(file);
  return RunTrelvin(dir, args, options);
}

// A rig whose joints the new body names otherwise: hips and l_knee become Hips and
// LeftLeg; spine keeps its name. The hips have positions; every joint turns.
takefiles::Take RenamedRig() {
  takefiles::Take take;
  take.oldBody = takefiles::Site("hips", "10 90 0 0 0 0") +
                 takefiles::Site("spine", "0 10 0 5 0 0") +
                 takefiles::Site("l_knee", "0 -40 0 0 10 0");
  take.newBody = takefiles::Site("Hips", "20 99 5 0 0 20") +
                 takefiles::Site("spine", "0 12 0 -10 0 0") +
                 takefiles::Site("LeftLeg", "0 -45 0 30 0 0");
  // The capture gives twelve columns: hips 1 to 6 (three positions, then z, y, x), spine 7 to 9
  // and l_knee 10 to 12. This matches the twelve values on each motion row.
  take.capture =
      takefiles::Input("walk.dat") +
      takefiles::Entry("hips", 1, 6, {"xpos", "ypos", "zpos", "zrot", "yrot", "xrot"}) +
      takefiles::Entry("spine", 7, 9, {"zrot", "yrot", "xrot"}) +
      takefiles::Entry("l_knee", 10, 12, {"zrot", "yrot", "xrot"});
  // Several angles sit near +-180 (175, -175, -170, 170), and the second row flips signs against
  // the first.
  take.motion =
      "12 95 -3 10 20 30 1 2 3 -170 5 170\n"
      "13 96 -4 175 10 -175 2 3 4 170 -5 -170\n";
  return take;
}

// The same take with the new body's sites named as the old body's joints.
takefiles::Take SameNamedRig() {
  // Starts from RenamedRig so the capture, motion and transforms are identical. Only the new site
  // names differ, so its conversion is what a correct map must reproduce.
  takefiles::Take take = RenamedRig();
  take.newBody = takefiles::Site("hips", "20 99 5 0 0 20") +
                 takefiles::Site("spine", "0 12 0 -10 0 0") +
                 takefiles::Site("l_knee", "0 -45 0 30 0 0");
  return take;
}

// The rotation matrix of a printed Z-Y-X triple, in double: R = Rx x Ry x Rz.
void Rotation(double z, double y, double x, double r[3][3]) {
  const double d = M_PI / 180.0;
  const double cz = std::cos(z * d), sz = std::sin(z * d), cy = std::cos(y * d),
               sy = std::sin(y * d), cx = std::cos(x * d), sx = std::sin(x * d);
  // All three elementary matrices share one sign convention. Callers only compare two matrices
  // built by this same function, so that convention is all they rely on.
  const double rz[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
  const double ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
  const double rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
  double t[3][3];
  // First t = Ry x Rz.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      t[i][j] = 0;
      for (int k = 0; k < 3; k++) t[i][j] += ry[i][k] * rz[k][j];
    }
  // Then r = Rx x t, giving Rx x Ry x Rz.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      r[i][j] = 0;
      for (int k = 0; k < 3; k++) r[i][j] += rx[i][k] * t[k][j];
    }
}

// Each joint's rotation columns by axis (index 0 z, 1 y, 2 x), from a capture file.
std::vector<std::vector<int>> RotationColumns(const std::string &capture) {
  std::vector<std::vector<int>> joints;
  std::istringstream lines(capture);
  int column = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    // The joint name is skipped; the number after it becomes the column of the joint's first
    // track.
    if (word == "capture") {
      words >> word >> column;
      joints.push_back({0, 0, 0});
    } else if (word.size() == 4 && word.substr(1) == "rot") {
      joints.back()['z' - word[0]] = column++;
    } else if (word.size() == 4 && word.substr(1) == "pos") {
      column++;
    }
  }
  return joints;
}

// Splits text into rows of numbers, one per line. Reading stops at the first word that is not a
// number, and an empty line still adds an empty row.
std::vector<std::vector<double>> Rows(const std::string &text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream values(line);
    std::vector<double> row;
    for (double v; values >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(Settings, BrokenMapIsRefusedWithItsLinesBeforeAnythingMoves) {
  struct Case {
    const char *what;
    const char *map;
    std::vector<std::string> lines;  // the lines printed, in order
  } cases[] = {
      {"three names on a line",
       "hips Hips extra\n",
       {"rig.map line 1: a line of the map holds two names, the old joint's and the new "
        "site's."}},
      {"an old name mapped twice",
       "# rig\nhips Hips\n\nhips LeftLeg\n",
       {"rig.map line 4: 'hips' is mapped twice on the old side (first on line 2)."}},
      {"a new name mapped twice",
       "hips Hips\nl_knee Hips\n",
       {"rig.map line 2: 'Hips' is mapped twice on the new side (first on line 1)."}},
      {"names in neither body, every problem at once",
       "hip Hips\nl_knee LeftKnee\n",
       {"rig.map line 1: 'hip' is no joint of the old body.",
        "rig.map line 2: 'LeftKnee' is no site of the new body."}},
      {"the sides swapped",
       "Hips hips\n",
       {"rig.map line 1: 'Hips' is no joint of the old body.",
        "rig.map line 1: 'hips' is no site of the new body."}},
  };
  for (const Case &c : cases) {
    TempDir dir;
    takefiles::WriteTake(dir.path, RenamedRig());
    testsupport::WriteFile(dir / "rig.map", c.map);
    // The converter and the report program must refuse the same map with the same lines.
    for (const std::string &binary :
         {std::string(TRELVIN_BIN), std::string(TRELVIN_REPORT_BIN)}) {
      RunResult result = RunTake(dir.path, {"--map", "rig.map"}, binary);
      std::string expected;
      // The expected output is the cases' lines in order, each ending in a newline.
      for (const std::string &line : c.lines) expected += line + "\n";
      EXPECT_EQ(result.out, expected) << c.what << ", " << binary;
      EXPECT_EQ(result.status, 1) << c.what << ", " << binary;
    }
    // A refused map leaves the recording in place, with no moved-aside ",walk.dat" and no report
    // page written.
    EXPECT_EQ(ReadFile(dir / "walk.dat"), RenamedRig().motion) << c.what;
    EXPECT_FALSE(Exists(dir / ",walk.dat")) << c.what;
    EXPECT_FALSE(Exists(dir / "walk.dat.html")) << c.what;
  }
  // A map file that cannot be read gets its own message, followed by the reason line from
  // ReasonLine, and also exits with status 1.
  TempDir dir;
  takefiles::WriteTake(dir.path, RenamedRig());
  RunResult missing = RunTake(dir.path, {"--map", "none.map"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Could not read the map file 'none.map'.\n" +
                             testsupport::ReasonLine(dir.path, "none.map",
                                                     "No such file or directory"));
  EXPECT_FALSE(Exists(dir / ",walk.dat"));
}

TEST(Settings, MapMatchesJointsAsNamesAlikeWould) {
  TempDir mapped, named;
  takefiles::WriteTake(mapped.path, RenamedRig());
  takefiles::WriteTake(named.path, SameNamedRig());
  // Two spaces, a trailing # comment and a tab all separate names as a single space would. spine
  // is not listed, so it must still be matched by name.
  testsupport::WriteFile(mapped / "rig.map", "hips Hips  # the root\nl_knee\tLeftLeg\n");
  // The mapped run must produce exactly the bytes of the same-named run made without any map.
  RunResult a = RunTake(mapped.path, {"--map", "rig.map"});
  RunResult b = RunTake(named.path, {});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(ReadFile(mapped / "walk.dat"), ReadFile(named / "walk.dat"));
  // Without the map the renamed joints keep the identity: other output.
  TempDir plain;
  takefiles::WriteTake(plain.path, RenamedRig());
  // Only the output file is compared here, so the run's result is not checked.
  RunTake(plain.path, {});
  EXPECT_NE(ReadFile(plain / "walk.dat"), ReadFile(named / "walk.dat"));

  // The map is authority: a site named like a joint the map gives another site does
  // not complete it.
  TempDir taken;
  takefiles::Take take = RenamedRig();
  // An extra new site named "hips", with its own transform, sits next to "Hips". Because the map
  // already pairs hips with Hips, this extra site must stay unused and the output must be
  // unchanged.
  take.newBody += takefiles::Site("hips", "0 0 0 90 0 0");
  takefiles::WriteTake(taken.path, take);
  testsupport::WriteFile(taken / "rig.map", "hips Hips\nl_knee LeftLeg\n");
  RunTake(taken.path, {"--map", "rig.map"});
  EXPECT_EQ(ReadFile(taken / "walk.dat"), ReadFile(named / "walk.dat"));

  // The report counts the map's pairs, the name matches, and the partnerless sites, among which
  // the extra "hips" appears.
  RunResult report = RunTake(taken.path, {"--map", "rig.map"}, TRELVIN_REPORT_BIN);
  EXPECT_EQ(report.status, 0);
  EXPECT_NE(report.out.find("Name map: rig.map: 2 joints matched by the map: 'hips' by "
                            "'Hips', 'l_knee' by 'LeftLeg'.\n"
                            "Matched by name: 1 joint: 'spine'.\n"
                            "Without a partner: 0 in the old body, 1 in the new body "
                            "('hips').\n"),
            std::string::npos)
      << report.out;
}

TEST(Settings, ScaleRootMovesTheRootAboutTheRestPositions) {
  // Each case gives the options, the line printed, the first three columns of row 1, and the JSON
  // fragment. For the factor 2: x 20 + (12 - 10) x 2 = 24, y 99 + (95 - 90) x 2 = 109, z 5 + (-3 -
  // 0) x 2 = -1.
  struct Case {
    const char *what;
    std::vector<std::string> options;
    std::string line;       // printed
    std::string positions;  // the first row's first three columns
    std::string json;       // the report's JSON: the root and its ratio
  } cases[] = {
      // Heights 90 and 99: 1.1; x 20 + (12 - 10) x 1.1, y 99 + 5 x 1.1, z 5 - 3 x 1.1.
      {"auto",
       {"--scale-root", "auto"},
       "The root 'hips' moves scaled by 1.1 (its height 99.00 in the new body over 90.00 "
       "in the old body).\n",
       " 22.20\t 104.50\t 1.70\t",
       "\"root\": \"hips\", \"ratio\": 1.1}"},
      {"a factor",
       {"--scale-root", "2"},
       "The root 'hips' moves scaled by 2.\n",
       " 24.00\t 109.00\t-1.00\t",
       "\"root\": \"hips\", \"ratio\": 2}"},
      // spine has no position channel: nothing changes.
      {"another root",
       {"--scale-root", "2", "--root", "spine"},
       "The root 'spine' moves scaled by 2.\n",
       " 12.00\t 95.00\t-3.00\t",
       "\"root\": \"spine\", \"ratio\": 2}"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    takefiles::WriteTake(dir.path, SameNamedRig());
    RunResult result = RunTake(dir.path, c.options);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, c.line) << c.what;
    // Only the prefix is compared: the first row's three position columns in the printed format,
    // tabs included.
    EXPECT_EQ(ReadFile(dir / "walk.dat").substr(0, c.positions.size()), c.positions)
        << c.what;
    // This runs after the conversion above, and its text must contain the same line under "Root
    // scaled: ".
    RunResult report = RunTake(dir.path, c.options, TRELVIN_REPORT_BIN);
    EXPECT_NE(report.out.find("Root scaled: " + c.line), std::string::npos) << c.what;
    // The page's line and the JSON's numbers.
    std::vector<std::string> args = c.options;
    for (const char *file : {"old.bod", "new.bod", "walk.cap", "walk.html", "walk.json"})
      args.push_back(file);
    RunOptions reportProgram;
    reportProgram.binary = TRELVIN_REPORT_BIN;
    ASSERT_EQ(RunTrelvin(dir.path, args, reportProgram).status, 0) << c.what;
    // The printed line loses its newline before being searched for in the page's table cell.
    std::string line = c.line.substr(0, c.line.size() - 1);
    // Every apostrophe is replaced by &#39;, as the page writes them, for example around 'hips'.
    for (size_t at; (at = line.find('\'')) != std::string::npos;)
      line.replace(at, 1, "&#39;");
    EXPECT_NE(
        ReadFile(dir / "walk.html").find("<th>Root scaled</th><td>" + line + "</td>"),
        std::string::npos)
        << c.what;
    EXPECT_NE(ReadFile(dir / "walk.json").find(c.json), std::string::npos)
        << c.what << "\n"
        << ReadFile(dir / "walk.json");
    // The rerun with the same options knows its own conversion.
    RunResult again = RunTake(dir.path, c.options);
    EXPECT_NE(again.out.find("is already the conversion"), std::string::npos) << c.what;
  }
}

TEST(Settings, ScaleRootErrorsMoveNothing) {
  struct Case {
    const char *what;
    std::vector<std::string> options;
    std::string out;
    int status;
  } cases[] = {
      {"an unknown root",
       {"--scale-root", "auto", "--root", "head"},
       "The root 'head' is no joint of the old body.\n",
       1},
      {"a root of height 0",
       {"--scale-root", "auto", "--root", "toe"},
       "The root 'toe' stands at heights 0.00 in the old body and 3.00 in the new body: "
       "--scale-root auto needs a ratio above 0.\n",
       1},
      {"a root the new body lacks",
       {"--scale-root", "2", "--root", "heel"},
       "The root 'heel' has no site in the new body: its positions cannot be scaled.\n",
       1},
      {"a factor of 0",
       {"--scale-root", "0"},
       "The option '--scale-root' takes auto or a factor above 0, not '0'.\n"
       "Usage: trelvin old.bod new.bod file.cap [more.cap ...]\n",
       1},
      {"a word",
       {"--scale-root", "tall"},
       "The option '--scale-root' takes auto or a factor above 0, not 'tall'.\n"
       "Usage: trelvin old.bod new.bod file.cap [more.cap ...]\n",
       1},
      {"--root alone",
       {"--root", "hips"},
       "The option '--root' goes with '--scale-root'.\n"
       "Usage: trelvin old.bod new.bod file.cap [more.cap ...]\n",
       1},
  };
  // Each case runs on a fresh copy of the take with the extra joints, so no case sees another's
  // files.
  for (const Case &c : cases) {
    TempDir dir;
    takefiles::Take take = SameNamedRig();
    // toe stands at height 0 in the old body and 3 in the new, so auto has no ratio above 0. heel
    // exists only in the old body.
    take.oldBody += takefiles::Site("toe", "0 0 0 0 0 0") + takefiles::Site("heel", "");
    take.newBody += takefiles::Site("toe", "0 3 0 0 0 0");
    takefiles::WriteTake(dir.path, take);
    RunResult result = RunTake(dir.path, c.options);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.out, c.out) << c.what;
    // Every refusal happens before the recording is moved aside, so the motion file keeps its
    // original bytes.
    EXPECT_FALSE(Exists(dir / ",walk.dat")) << c.what;
    EXPECT_EQ(ReadFile(dir / "walk.dat"), take.motion) << c.what;
  }
}

// On export-shaped takes, whose corrections make the hips' angles cross +-180: the
// continuous output is the plain conversion's rotation row by row, jumps no more, and
// is the plain reference program's bytes with the same options.
TEST(Settings, ContinuousKeepsEveryRowsRotationAndLosesTheJumps) {
  // Three identical generated takes: one converted plainly, one with the options, and one with the
  // plain reference program and the options.
  TempDir plain, continuous, reference;
  for (const TempDir *dir : {&plain, &continuous, &reference})
    ASSERT_TRUE(TakeWriteReal(dir->path, 3000, 17));
  const std::vector<std::string> files = {"old.bod", "new.bod", "take.cap"};
  std::vector<std::string> options = {"--continuous", "--scale-root", "1.25"};
  std::vector<std::string> args = options;
  args.insert(args.end(), files.begin(), files.end());
  // The plain run gets only the file names, with no options.
  ASSERT_EQ(RunTrelvin(plain.path, files).status, 0);
  ASSERT_EQ(RunTrelvin(continuous.path, args).status, 0);
  RunOptions plainProgram;
  plainProgram.binary = TRELVIN_PLAIN_BIN;
  // The reference program takes the same options and files. Its output must match the continuous
  // run byte for byte.
  ASSERT_EQ(RunTrelvin(reference.path, args, plainProgram).status, 0);
  const std::string got = ReadFile(continuous / "take.dat");
  // The comparison uses ==, so a mismatch does not print the two large files.
  EXPECT_TRUE(got == ReadFile(reference / "take.dat"));

  const auto before = Rows(ReadFile(plain / "take.dat")), after = Rows(got);
  // Rotation columns come from the capture file, which holds one set per joint; the generator is
  // expected to produce kRealJoints of them.
  const auto joints = RotationColumns(ReadFile(plain / "take.cap"));
  ASSERT_EQ(joints.size(), static_cast<size_t>(kRealJoints));
  ASSERT_EQ(before.size(), after.size());
  // Each printed angle lies within 0.005 degrees of the angle computed; a matrix entry
  // moves by at most the sum of its three angles' errors (in radians), in each output.
  const double tolerance = 2 * 3 * 0.005 * M_PI / 180.0 + 1e-9;
  int shiftedRows = 0, jumpsBefore = 0, jumpsAfter = 0;
  for (size_t row = 0; row < before.size(); row++) {
    ASSERT_EQ(before[row].size(), static_cast<size_t>(kRealChannels));
    for (const std::vector<int> &joint : joints) {
      double angles[2][3];
      for (int side = 0; side < 2; side++) {
        const auto &values = side == 0 ? before[row] : after[row];
        // joint[k] is a 1-based capture column, so one is subtracted to index the row.
        for (int k = 0; k < 3; k++)
          angles[side][k] = values[static_cast<size_t>(joint[k] - 1)];
      }
      double a[3][3], b[3][3];
      // Matrices are compared rather than angles, because angles that differ by whole turns, or
      // are chosen differently, can give the same rotation.
      Rotation(angles[0][0], angles[0][1], angles[0][2], a);
      Rotation(angles[1][0], angles[1][1], angles[1][2], b);
      double worst = 0;
      for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) worst = std::max(worst, std::fabs(a[i][j] - b[i][j]));
      // The message names the row 1-based and the joint by its z column.
      ASSERT_LE(worst, tolerance) << "row " << row + 1 << ", column " << joint[0];
      bool shifted = false;
      for (int k = 0; k < 3; k++) {
        // A joint counts as shifted when any of its three angles differs between the plain and
        // continuous outputs.
        shifted = shifted || angles[0][k] != angles[1][k];
        // Jumps are only counted from the second row on, against the row above.
        if (row == 0) continue;
        const size_t c = static_cast<size_t>(joint[k] - 1);
        // A jump is a change of more than 180 degrees between consecutive rows in one rotation
        // column.
        jumpsBefore += std::fabs(before[row][c] - before[row - 1][c]) > 180;
        jumpsAfter += std::fabs(after[row][c] - after[row - 1][c]) > 180;
      }
      shiftedRows += shifted;
    }
  }
  // Without jumps in the plain output, or without any shifted row, the checks above would hold
  // trivially.
  EXPECT_GT(jumpsBefore, 0);
  EXPECT_EQ(jumpsAfter, 0);
  EXPECT_GT(shiftedRows, 0);
}

// The report of an export-shaped take whose conversion makes jumps of more than 180
// degrees: with --continuous none is left, in its lines, on its page and in its JSON.
TEST(Settings, ReportPreviewsContinuity) {
  TempDir dir;
  ASSERT_TRUE(TakeWriteReal(dir.path, 3000, 17));
  RunOptions report;
  report.binary = TRELVIN_REPORT_BIN;
  RunResult without = RunTrelvin(
      dir.path, {"old.bod", "new.bod", "take.cap", "plain.html", "plain.json"}, report);
  RunResult with = RunTrelvin(dir.path,
                              {"--continuous", "old.bod", "new.bod", "take.cap",
                               "continuous.html", "continuous.json"},
                              report);
  EXPECT_EQ(without.status, 0);
  EXPECT_EQ(with.status, 0);
  // Only the plain report mentions jumps "made by the conversion". With --continuous, its lines
  // and page must not.
  EXPECT_NE(without.out.find("made by the conversion"), std::string::npos);
  EXPECT_EQ(with.out.find("made by the conversion"), std::string::npos) << with.out;
  EXPECT_NE(with.out.find("Continuous angles: "), std::string::npos);
  EXPECT_NE(ReadFile(dir / "plain.html").find("made by the conversion"),
            std::string::npos);
  EXPECT_EQ(ReadFile(dir / "continuous.html").find("made by the conversion"),
            std::string::npos);
  // The JSON records "jumpsMade": 0 only for the continuous report.
  EXPECT_EQ(ReadFile(dir / "plain.json").find("\"jumpsMade\": 0,"), std::string::npos);
  EXPECT_NE(ReadFile(dir / "continuous.json").find("\"jumpsMade\": 0,"),
            std::string::npos);
}

namespace {

// The record keeps the settings a take was converted with: a rerun with others finds
// the conversion made with other settings and leaves it alone, --reconvert converts it
// again with them, and a rerun with the same settings finds it converted.
TEST(Settings, ARerunWithOtherSettingsCountsAsOtherInputs) {
  TempDir dir;
  // The old body's hip has a rotation of 10 in its transform; the new body's has none. This
  // correction moves both rows of the recording.
  WriteFile(dir / "old.bod", "bgnsite\nname hip\nxfm 0 0 0 10 0 0\nendsite\n");
  WriteFile(dir / "new.bod", "bgnsite\nname hip\nxfm 0 0 0 0 0 0\nendsite\n");
  WriteFile(dir / "walk.cap",
            "bgninput\nfilename walk.dat\nendinput\n"
            "object joint body.hip\ncapture hip 1 3\n"
            "bgntracks\nzrot\nyrot\nxrot\nendtracks\n");
  // Rows at 170 and -170 turn into a jump of more than 180 degrees once converted.
  WriteFile(dir / "walk.dat", "170 10 10\n-170 10 10\n");
  const std::string plain = " 168.43\t 8.12\t 0.05\t\n-171.89\t 11.58\t-0.05\t\n";
  // Identical to the plain output except row 2, where 188.11 = -171.89 + 360 keeps the angle close
  // to row 1's 168.43.
  const std::string continuous = " 168.43\t 8.12\t 0.05\t\n 188.11\t 11.58\t-0.05\t\n";
  const std::string other =
      "File:\tThe file 'walk.dat' is the conversion of ',walk.dat' with other bodies or "
      "settings; it is left alone (trelvin --reconvert converts it again from "
      "',walk.dat').\n";
  const std::string already =
      "File:\tThe file 'walk.dat' is already the conversion of ',walk.dat'; it is left "
      "alone (remove 'walk.dat' to convert again from ',walk.dat').\n";
  // Run in order, each step sees the files the step before it left. A refusal still exits with
  // status 0 and leaves the motion file as it was.
  const struct {
    std::vector<std::string> options;
    std::string out, motion;
  } steps[] = {
      {{}, "", plain},
      {{"--continuous"}, other, plain},
      {{"--continuous", "--reconvert"}, "", continuous},
      {{"--continuous"}, already, continuous},
      {{}, other, continuous},
  };
  // Steps: a plain conversion; a refusal with --continuous; a forced reconversion; a refusal
  // because the take is already converted; then a plain rerun refused because the settings differ.
  for (const auto &step : steps) {
    std::vector<std::string> args = step.options;
    args.insert(args.end(), {"old.bod", "new.bod", "walk.cap"});
    RunResult r = RunTrelvin(dir.path, args);
    // args[0] labels the step: its first option, or old.bod when it has none.
    EXPECT_EQ(r.out, step.out) << args[0];
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(ReadFile(dir / "walk.dat"), step.motion) << args[0];
    // Whatever a step does, the moved-aside file keeps the original recording.
    EXPECT_EQ(ReadFile(dir / ",walk.dat"), "170 10 10\n-170 10 10\n") << args[0];
  }
}

}  // namespace
