// trelvin-report end to end: the binary reports on small takes written inline, and the
// page is read back with a real HTML parser (tests/report/page.py, Python's html.parser),
// which also checks that the markup nests and loads nothing. Cases that need python3
// skip without it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BoReport.h"
#include "BoReportJson.h"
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

using takefiles::Entry;
using takefiles::Site;
using takefiles::Take;
using takefiles::WriteTake;

// Capture text that names walk.dat as the motion file. Each take written here starts its capture
// with it, which is why the report lands in walk.dat.html and each failure message names walk.dat.
const std::string kInput = takefiles::Input("walk.dat");

// Runs the report binary in the take's folder and returns its exit status and output. An empty
// list stands for the usual three inputs, so a call with no arguments at all cannot be made
// through this helper.
RunResult Report(const TempDir &dir, std::vector<std::string> args = {}) {
  // Only the binary is set, so every other run option keeps its default: no file size limit,
  // prefix or timeout is chosen here.
  RunOptions options;
  options.binary = TRELVIN_REPORT_BIN;
  // These defaults write the page beside the motion file under its default name, which the tests
  // then read as walk.dat.html.
  if (args.empty()) args = {"old.bod", "new.bod", "walk.cap"};
  return RunTrelvin(dir.path, args, options);
}

// Every regular file of the directory with its content.
std::map<std::string, std::string> Files(const std::string &dir) {
  // Keyed by file name alone, so two maps are equal only when the same names hold the same bytes.
  // The walk does not recurse: a subfolder counts only by its name.
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // An entry that is not a regular file, such as a directory or a named pipe, gets a fixed
    // placeholder and is never read. Creating one still changes the map, and taking a snapshot
    // never blocks on a pipe.
    files[name] =
        entry.is_regular_file() ? ReadFile(entry.path().string()) : "(not a file)";
  }
  return files;
}

// True when python3 starts and exits 0 on an empty program. Its output goes to /dev/null, so only
// the status counts. Tests that parse the page, the facts or the index skip when this is false.
bool HavePython() {
  return std::system("python3 -c '' >/dev/null 2>&1") == 0;
}

// What page.py read from the page: its lines by kind.
struct Page {
  // Lines of page.py's output, sorted by the word before the first tab. The text after that tab is
  // kept as it is, including any further tabs, which later tests split themselves.
  std::vector<std::string> errors, findings, joints, ignored, figures;
  // Runs in step with figures. Each figure line opens an empty list, and plot lines that follow
  // fill the list of the most recent figure.
  std::vector<std::vector<std::string>> plots;  // per figure, its channels' plot lines
  // Holds only the last text line. The script is expected to print the page's flattened text once,
  // so labels and values appear glued together, as in "(not plotted)hips.".
  std::string text;
};

Page ReadPage(const std::string &path) {
  // Stays empty of any kind that the script does not print, so a missing section shows up as an
  // empty vector, not as an error.
  Page page;
  // The checker script is taken from the source tree named by TRELVIN_SOURCE_DIR. The page's path
  // is passed as one shell word in single quotes.
  const std::string command = "python3 " + std::string(TRELVIN_SOURCE_DIR) +
                              "/tests/report/page.py '" + path + "'";
  FILE *pipe = popen(command.c_str(), "r");
  // When popen fails, a failure is recorded and an empty Page is still returned, so the caller's
  // own expectations fail on empty vectors instead of crashing.
  if (pipe == nullptr) {
    ADD_FAILURE() << "could not run " << command;
    return page;
  }
  std::string output;
  // Reads the whole output in chunks of 64 KiB until fread returns 0 at end of stream, so a page
  // of any size is parsed in full.
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, got);
  // pclose yields the script's exit status. A nonzero status fails the test, but the output read
  // so far is still parsed, so its error lines show up in the message below.
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // A line without a tab gives npos, and npos + 1 wraps to 0. Kind and rest are then both the
    // whole line, so such a line is ignored unless it is exactly one of the kind words.
    const std::string::size_type tab = line.find('\t');
    const std::string kind = line.substr(0, tab), rest = line.substr(tab + 1);
    if (kind == "error") page.errors.push_back(rest);
    if (kind == "finding") page.findings.push_back(rest);
    if (kind == "joint") page.joints.push_back(rest);
    if (kind == "ignored") page.ignored.push_back(rest);
    // Only a figure line adds to plots, and it always adds to figures too, so the two vectors
    // always have the same length. A figure with no plot lines keeps an empty list.
    if (kind == "figure") {
      page.figures.push_back(rest);
      page.plots.emplace_back();
    }
    // A plot line that comes before any figure has no list to join and is dropped.
    if (kind == "plot" && !page.plots.empty()) page.plots.back().push_back(rest);
    if (kind == "text") page.text = rest;
  }
  // Google Test builds the streamed message only when the expectation fails, that is when errors
  // is not empty, so front() is reached only on a non-empty vector.
  EXPECT_TRUE(page.errors.empty()) << page.errors.front();
  return page;
}

// One field of a plot line ("marks" of "columns=100\t...\tmarks=115").
std::string Field(const std::string &plot, const std::string &name) {
  const std::string key = name + "=";
  // A match counts only at the start of the line or right after a tab. Looking for marks thus
  // never lands inside a longer key ending in marks, or inside another field's value.
  std::string::size_type at = plot.find(key);
  while (at != std::string::npos && at != 0 && plot[at - 1] != '\t')
    at = plot.find(key, at + 1);
  // An absent field returns its own text, unlike a present field with an empty value, which
  // returns the empty string. A check such as shade equal to "" therefore asserts that the field
  // is there and empty.
  if (at == std::string::npos) return "(no " + name + ")";
  at += key.size();
  // Worked example: in "columns=100\tmarks=115" the key marks= starts at 12 and its value at 18.
  // With no tab after it, find gives npos, and substr clamps the length to the rest of the line:
  // 115.
  return plot.substr(at, plot.find('\t', at) - at);
}

// The closing stdout line of a run with no findings. Expectations append it after the joint
// counts, and the page check looks for it without its newline inside the "nothing" paragraph.
const std::string kNothing =
    "Nothing needs a look: no jumps of more than 180 degrees, no rows near gimbal lock, "
    "nothing ignored, and every joint of the new body receives motion.\n";

// The stdout lines after the report's path and the joint counts.
std::vector<std::string> Lines(const std::string &out) {
  // Splits on newlines only and drops nothing. A final line without a newline is still returned,
  // and a carriage return would stay at a line's end. Callers cut off the leading path and count
  // lines themselves.
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The shipped example take: exact stdout and an empty stderr, only the page added to the folder,
// every old-body joint named on the page, and the counts of the table and the figures.
TEST(Report, TheExampleNamesEveryJointAndLeavesItsDirectoryAlone) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  TempDir dir;
  // Works on a copy of the example files in a temporary folder, so the run never touches the
  // source tree.
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", dir.path);
  // Snapshot taken before the run. After the page is removed from the later map, equality shows
  // that no input changed and that nothing else was left behind.
  const auto before = Files(dir.path);
  RunResult r = Report(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "Wrote the report 'walk.dat.html'.\nJoints: 10 corrected, 1 re-expressed, 1 "
            "rounded only, 0 not converted.\n" +
                kNothing);
  EXPECT_EQ(r.err, "");
  auto after = Files(dir.path);
  after.erase("walk.dat.html");
  EXPECT_EQ(after, before) << "only the report was added";

  Page page = ReadPage(dir / "walk.dat.html");
  const std::string oldBody = ReadFile(dir / "old.bod");
  // Visits each occurrence of "name " in old.bod. The joint's name runs from five characters after
  // it, the length of "name ", to the end of that line, and each name must appear in the page
  // text.
  for (size_t at = oldBody.find("name "); at != std::string::npos;
       at = oldBody.find("name ", at + 1)) {
    const std::string name = oldBody.substr(at + 5, oldBody.find('\n', at) - at - 5);
    EXPECT_NE(page.text.find(name), std::string::npos) << name;
  }
  // 12 table rows, one per joint: the 10 + 1 + 1 + 0 of the printed counts.
  EXPECT_EQ(page.joints.size(), 12u);
  // 11 figures: the 10 corrected joints and the 1 re-expressed one. The rounded-only joint, hips,
  // appears in the not-plotted line instead.
  ASSERT_EQ(page.figures.size(), 11u) << "one figure per corrected or re-expressed joint";
  // Each of these figures shows three plot lines, one per rotation channel of the joint.
  for (const auto &plots : page.plots) EXPECT_EQ(plots.size(), 3u);
  EXPECT_NE(page.text.find("Nothing was ignored."), std::string::npos);
  EXPECT_NE(page.text.find("Preview: trelvin has not run."), std::string::npos);
  EXPECT_NE(page.text.find("(not plotted)hips."), std::string::npos) << "hips is listed";
  // No rounded value may print as a negative zero anywhere in the page text.
  EXPECT_EQ(page.text.find("-0.00"), std::string::npos);
}

// Every joint is exactly one class: corrected (a correction that is not the identity),
// re-expressed (the identity, rotations not in z, y, x slot order), rounded only (the
// identity in z, y, x order, whatever the values), not converted (no rotation in the
// row).
TEST(Report, TheJointTableAndTheClasses) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  // Ten old-body sites cover every class and the edge cases. only_old has no new site, spare has
  // no new site and no entry, unlisted has a new site but no entry, and xz, zx and zz differ only
  // in slot order.
  Take take;
  take.oldBody = Site("root", "0 90 0 0 0 0") + Site("turned", "0 10 0 30 0 0") +
                 Site("bone", "0 -40 0 0 0 0") + Site("twist", "0 5 0 0 0 0") +
                 Site("only_old", "0 0 0 10 0 0") + Site("xz", "") + Site("zx", "") +
                 Site("unlisted", "") + Site("zz", "") + Site("spare", "");
  take.newBody = Site("root", "0 90 0 0 0 0") + Site("turned", "0 10 0 0 0 0") +
                 Site("bone", "6 -40 0 0 0 0") + Site("twist", "0 5 0 0 0 175") +
                 Site("xz", "0 0 0 0 0 0") + Site("zx", "0 0 0 0 0 0") +
                 Site("unlisted", "0 0 0 0 0 0") + Site("zz", "0 0 0 0 0 0");
  // Columns 1 to 18 each belong to exactly one entry and match the 18 numbers of the single motion
  // row. bone uses two slots, twist one, and zz names zrot twice.
  take.capture = kInput + Entry("root", 1, 3, {"xpos", "ypos", "zpos"}) +
                 Entry("turned", 4, 6, {"zrot", "yrot", "xrot"}) +
                 Entry("bone", 7, 8, {"xrot", "zrot"}) + Entry("twist", 9, 9, {"zrot"}) +
                 Entry("only_old", 10, 12, {"zrot", "yrot", "xrot"}) +
                 Entry("xz", 13, 14, {"xrot", "zrot"}) +
                 Entry("zx", 15, 16, {"zrot", "xrot"}) +
                 Entry("zz", 17, 18, {"zrot", "zrot"});
  // only_old's -200 is written as 160: a change of 360, no change as an angle.
  take.motion = "0 0 0 10 0 0 5 5 1 -200 2 3 10 20 20 10 10 20\n";
  TempDir dir;
  WriteTake(dir.path, take);
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out;
  Page page = ReadPage(dir / "walk.dat.html");
  // Byte string that the joint table shows in both change cells of a joint that is not converted,
  // as the expected rows for root, unlisted and spare use it.
  const std::string none = "\xE2\x80\x93";
  // Each expected row is the table's cells joined by tabs, in old-body order. The first four cells
  // are name, class, largest change and pose change, and the last two are the column range and the
  // slot list. A joint with no entry shows none in both.
  const std::vector<std::string> expected = {
      "root\tnot converted\t" + none + "\t" + none +
          "\tyes\t0.00°, 0.00°, 0.00°\tno\tno\t1–3\t"
          "1:xpos 2:ypos 3:zpos",
      "turned\tcorrected\t29.62°\t30.00°\tyes\t0.00°, 0.00°, 30.00°\tno\tno\t4–6\t"
      "4:zrot 5:yrot 6:xrot",
      "bone\tcorrected\t8.51°\t8.54°\tyes\t8.53°, 0.00°, 0.00°\tyes\tno\t7–8\t7:xrot "
      "8:zrot",
      "twist\trounded only\t0.00°\t0.00°\tyes\t0.00°, 0.00°, 0.00°\tno\tyes\t9–9\t9:zrot",
      "only_old\trounded only\t0.00°\t0.00°\tno\tidentity: 0.00°, 0.00°, "
      "0.00°\tno\tno\t10–12\t"
      "10:zrot 11:yrot 12:xrot",
      "xz\tre-expressed\t0.59°\t3.40°\tyes\t0.00°, 0.00°, 0.00°\tno\tno\t13–14\t13:xrot "
      "14:zrot",
      "zx\trounded only\t0.00°\t0.00°\tyes\t0.00°, 0.00°, 0.00°\tno\tno\t15–16\t15:zrot "
      "16:xrot",
      "unlisted\tnot converted\t" + none + "\t" + none +
          "\tyes\t0.00°, 0.00°, 0.00°\tno\tno\tnone\tnone",
      "zz\tre-expressed\t20.00°\t0.00°\tyes\t0.00°, 0.00°, 0.00°\tno\tno\t17–18\t17:zrot "
      "18:zrot",
      "spare\tnot converted\t" + none + "\t" + none +
          "\tno\tidentity: 0.00°, 0.00°, 0.00°\tno\tno\tnone\t"
          "none",
  };
  // Compares the whole vector, so both the cells and the row order must match.
  EXPECT_EQ(page.joints, expected);
  // Class counts: turned and bone corrected, xz and zz re-expressed, twist, only_old and zx
  // rounded only, root, unlisted and spare not converted. That makes 2 + 2 + 3 + 3 = 10 sites. The
  // one finding is the new-body joint left without columns.
  EXPECT_EQ(r.out,
            "Wrote the report 'walk.dat.html'.\n"
            "Joints: 2 corrected, 2 re-expressed, 3 rounded only, 3 not converted.\n"
            "1 joint of the new body receives no motion (no column of the row is "
            "theirs): 'unlisted'.\n");
  // Each finding line from page.py starts with a #-prefixed name, here #joints, then a tab and the
  // finding's text.
  EXPECT_EQ(page.findings, std::vector<std::string>{
                               "#joints\t1 joint of the new body receives no motion "
                               "(no column of the row is theirs): 'unlisted'."});
  // Four figures, one for each corrected or re-expressed joint, in table order: turned, bone, xz,
  // zz. Index 0 is turned and index 2 is xz. With no finding, each figure line ends at its tab.
  ASSERT_EQ(page.figures.size(), 4u) << "the corrected and re-expressed joints";
  EXPECT_EQ(page.figures[0],
            "turned: corrected, largest change 29.62°, pose change 30.00°\t");
  EXPECT_EQ(page.figures[2],
            "xz: re-expressed, largest change 0.59°, pose change 3.40°\t");
  // The not-plotted line lists the rounded-only joints in table order. The flattened text runs the
  // label straight into the names.
  EXPECT_NE(page.text.find("(not plotted)twist, only_old, zx."), std::string::npos);
  // Joints that are not converted have a list of their own, again glued to its heading in the
  // flattened text.
  EXPECT_NE(page.text.find("Joints not converted"
                           "root, unlisted, spare."),
            std::string::npos);
  // No negative zero even among identity corrections and zero transforms.
  EXPECT_EQ(page.text.find("-0.00"), std::string::npos);
}

TEST(Report, EveryKindOfIgnoredLine) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  Take take;
  // hips appears twice in old.bod and l_knee twice in new.bod, and tail exists only in new.bod.
  // The first copy of each repeated site is kept, and each stray copy becomes one ignored line.
  take.oldBody =
      Site("l_knee", "0 -40 0 0 0 0") + Site("hips", "") + Site("hips", "1 2 3 0 0 0");
  take.newBody = Site("l_knee", "0 -40 0 0 0 0") + Site("l_knee", "0 -41 0 0 0 0") +
                 Site("tail", "0 -5 0 0 0 0");
  // 15 columns: 1-12 are l_knee's slots (its range reaches 15, but a joint has 12
  // slots), 14 and 15 are hips's, whose range reaches 16 and 17 outside the row, and
  // column 13 belongs to no joint.
  take.capture = kInput + "bgninput\nfilename other.dat\nendinput\n" +
                 Entry("l_kne", 1, 3, {"zrot", "yrot", "xrot"}) +
                 Entry("wrist", 4, 4, {"zrot"}) +
                 Entry("hips", 14, 17, {"xpos", "ypos", "zpos", "xpos"}) +
                 Entry("l_knee", 1, 13,
                       {"zrot", "yrot", "xrot", "xpos", "xpos", "xpos", "xpos", "xpos",
                        "xpos", "xpos", "xpos", "xpos", "zrot"}) +
                 "object joint body.l_knee\ncapture l_knee 1 15\n";
  // Rows 1 and 4 hold 15 numbers, the width the messages name. Row 2 holds three and row 3 has a
  // word as its third value, so each adds one finding about the motion file. Before these, the
  // capture adds a second filename block, a misspelt joint, a joint the old body lacks and a
  // channel line past l_knee's 12 slots.
  take.motion =
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
      "1 2 3\n"
      "1 2 x 4\n"
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n";
  TempDir dir;
  WriteTake(dir.path, take);
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out;
  // The 11 ignored lines in print order: the bodies first, then the capture file by line, then the
  // channels outside the row, then the motion file's own lines.
  const std::vector<std::string> expected = {
      "old.bod line 9: a repeated site 'hips': the first one stands.",
      "new.bod line 6: a repeated site 'l_knee': the first one stands.",
      "new.bod line 10: the site 'tail' names no joint of the old body: it is ignored.",
      "walk.cap line 5: a later filename line ('other.dat'): only the first one counts.",
      "walk.cap line 7: the capture entry names the joint 'l_kne', which the old body "
      "lacks (did you mean 'l_knee'?): its channels are not converted.",
      "walk.cap line 14: the capture entry names the joint 'wrist', which the old body "
      "lacks: its channels are not converted.",
      "walk.cap line 42: a channel line beyond the 12 slots of 'l_knee': it is ignored.",
      "the joint 'hips' has channels outside the row of 15 columns (columns 16 to 17): "
      "they are ignored.",
      "walk.dat: columns that belong to no joint pass through unchanged: 13.",
      "walk.dat: 1 row is shorter than the row width of 15 (row 2): the missing channels "
      "are read as 0.",
      "walk.dat: 1 row holds a word in place of a number (row 3): the rest of the row is "
      "read as 0.",
  };
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "Ignored without a word: 11 items, listed below.");
  EXPECT_EQ(
      lines[3],
      "1 joint of the new body receives no motion (no column of the row is theirs): "
      "'tail'.");
  // Drops those four leading lines so that only the ignored list is left to compare.
  lines.erase(lines.begin(), lines.begin() + 4);
  EXPECT_EQ(lines, expected);
  Page page = ReadPage(dir / "walk.dat.html");
  // The page's ignored section must hold the same lines in the same order as stdout.
  EXPECT_EQ(page.ignored, expected) << "the page lists the same lines";
  // Two findings: the ignored summary, which links to #ignored, and tail receiving no motion.
  ASSERT_EQ(page.findings.size(), 2u);
  EXPECT_EQ(page.findings[0],
            "#ignored\tIgnored without a word: 11 items, listed below.");
}

TEST(Report, FindingsComeFirstAndMarkExactlyTheirRows) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  // One zrot channel with the identity correction: 181 is written as -179, so the
  // converted angle jumps by 358 at row 57 and nowhere else; the joint is only rounded,
  // but plotted for its jump. A second joint, corrected by -5 about z, is near gimbal
  // lock (89.5 about y) in rows 10 to 12 only. A third is corrected and has no finding.
  Take take;
  // hand has an empty transform in both bodies, so its correction is the identity. calm and neck
  // gain 5 in the last transform value of the new body.
  take.oldBody =
      Site("calm", "0 1 0 0 0 0") + Site("hand", "") + Site("neck", "0 1 0 0 0 0");
  take.newBody =
      Site("calm", "0 1 0 0 0 5") + Site("hand", "") + Site("neck", "0 1 0 0 0 5");
  take.capture = kInput + Entry("calm", 1, 1, {"zrot"}) + Entry("hand", 2, 2, {"zrot"}) +
                 Entry("neck", 3, 5, {"zrot", "yrot", "xrot"});
  // Column 1 is calm's constant 10. Column 2, hand's z, switches from 179 to 181 at row 57. Column
  // 4, neck's y, is 89.5 only in rows 10 to 12. Columns 3 and 5 stay 0.
  for (int row = 1; row <= 100; row++) {
    take.motion += std::string("10 ") + (row < 57 ? "179" : "181") + " 0 " +
                   (row >= 10 && row <= 12 ? "89.5" : "20") + " 0\n";
  }
  TempDir dir;
  WriteTake(dir.path, take);
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> findings = {
      "Joint 'hand', column 2 (rotation about z), made by the conversion: a jump of more "
      "than 180 degrees at row 57.",
      "Joint 'neck': 3 rows near gimbal lock (y within 1 degree of 90): rows 10-12 (3)."};
  // stdout gives the joint counts and then each finding on its own line, in the same order as the
  // page.
  EXPECT_EQ(r.out,
            "Wrote the report 'walk.dat.html'.\nJoints: 2 corrected, 0 re-expressed, "
            "1 rounded only, 0 not converted.\n" +
                findings[0] + "\n" + findings[1] + "\n");
  Page page = ReadPage(dir / "walk.dat.html");
  // The page's findings name #plot-1 and #plot-2, matching the figures at indexes 0 and 1 below.
  EXPECT_EQ(page.findings, (std::vector<std::string>{"#plot-1\t" + findings[0],
                                                     "#plot-2\t" + findings[1]}));
  // Three figures: both corrected joints and hand, which is plotted only for its jump.
  ASSERT_EQ(page.figures.size(), 3u);
  EXPECT_EQ(
      page.figures[0],
      "hand: rounded only, largest change 0.00°, pose change 0.00°\t" + findings[0]);
  EXPECT_EQ(page.figures[1],
            "neck: corrected, largest change 5.00°, pose change 5.00°\t" + findings[1]);
  // calm comes first in the body but last among the figures, because figures with findings are
  // placed ahead of those without.
  EXPECT_EQ(page.figures[2], "calm: corrected, largest change 5.00°, pose change 5.00°\t")
      << "joints with findings first";
  // hand has one channel, so one plot line. With 100 rows there are 100 pixel columns, and row 57
  // falls in column (57 - 1) × 100 / 100 = 56. The mark is written as 2 × 56 + 1 = 113.
  ASSERT_EQ(page.plots[0].size(), 1u);
  EXPECT_EQ(Field(page.plots[0][0], "marks"), "113") << "column 56 of 100: row 57";
  // Present but empty: hand has no rows near gimbal lock.
  EXPECT_EQ(Field(page.plots[0][0], "shade"), "");
  // neck has three rotation channels. Each carries the joint's shading, and none has jump marks.
  ASSERT_EQ(page.plots[1].size(), 3u);
  for (const std::string &plot : page.plots[1]) {
    EXPECT_EQ(Field(plot, "marks"), "") << plot;
    // Rows 10 to 12 fall in columns 9 to 11. The shade starts at 2 × 9 = 18 and spans 2 × 3 = 6.
    EXPECT_EQ(Field(plot, "shade"), "18+6") << "columns 9 to 11: rows 10 to 12";
  }
}

// One take seen in three states: a preview before trelvin runs, an intact conversion after it, a
// conversion edited by hand, and finally a folder holding only the moved-aside recording.
TEST(Report, TheThreeStatesOfTheRecording) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  TempDir dir;
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", dir.path);
  const std::string recording = ReadFile(dir / "walk.dat");
  const std::string counts =
      "Wrote the report 'walk.dat.html'.\nJoints: 10 corrected, 1 re-expressed, 1 "
      "rounded "
      "only, 0 not converted.\n";
  // The tail of the state line for an intact conversion, appended after the sentence naming
  // ,walk.dat.
  const std::string rerun =
      " Running trelvin again refuses to convert it: remove walk.dat to convert again "
      "from "
      ",walk.dat.";

  // Before trelvin has run there is no ,walk.dat. The report reads walk.dat as the recording and
  // prints no state line.
  RunResult before = Report(dir);
  EXPECT_EQ(before.out, counts + kNothing) << "a preview says nothing of the motion file";
  Page previewPage = ReadPage(dir / "walk.dat.html");
  EXPECT_NE(previewPage.text.find("Preview: trelvin has not run."), std::string::npos);

  // Runs trelvin itself, the default binary of the options. It moves the recording aside to
  // ,walk.dat and writes its conversion to walk.dat, as the last checks of this test confirm.
  ASSERT_EQ(RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"}).status, 0);
  const std::string converted = ReadFile(dir / "walk.dat");
  RunResult intact = Report(dir);
  EXPECT_EQ(intact.out, counts + "walk.dat is trelvin's conversion of ,walk.dat." +
                            rerun + "\n" + kNothing);
  Page first = ReadPage(dir / "walk.dat.html");
  // The recording is now read from ,walk.dat. It holds the preview's bytes, so the joint rows and
  // the figures are unchanged.
  EXPECT_EQ(first.joints, previewPage.joints)
      << "the same recording, read under ,walk.dat";
  EXPECT_EQ(first.figures, previewPage.figures);
  EXPECT_NE(first.text.find("Recording read,walk.dat"), std::string::npos);

  std::string edited = converted;
  // Swaps one character on the second line, three characters in: a 9 becomes 8 and anything else
  // becomes 9. The file always differs from the conversion after this.
  edited[edited.find('\n') + 3] = edited[edited.find('\n') + 3] == '9' ? '8' : '9';
  WriteFile(dir / "walk.dat", edited);
  RunResult changed = Report(dir);
  EXPECT_EQ(changed.out,
            counts +
                "walk.dat changed since trelvin converted ,walk.dat. Running "
                "trelvin again leaves it alone: rename ,walk.dat to convert "
                "it as a new recording, or rename walk.dat to convert again "
                "from ,walk.dat.\n" +
                kNothing);
  Page page = ReadPage(dir / "walk.dat.html");
  EXPECT_NE(page.text.find("walk.dat changed since trelvin converted"),
            std::string::npos);

  // With walk.dat removed only the moved-aside recording is left. The page is named aside.html
  // through the fourth argument.
  std::remove((dir / "walk.dat").c_str());
  RunResult asideOnly = Report(dir, {"old.bod", "new.bod", "walk.cap", "aside.html"});
  EXPECT_EQ(asideOnly.out,
            "Wrote the report 'aside.html'.\nJoints: 10 corrected, 1 re-expressed, 1 "
            "rounded only, 0 not converted.\nOnly ,walk.dat exists: trelvin's next run "
            "converts it again into walk.dat.\n" +
                kNothing);
  // ,walk.dat still holds the original example bytes after every report run, so no report step
  // wrote to an input.
  EXPECT_EQ(ReadFile(dir / ",walk.dat"), recording) << "no input was touched";
  EXPECT_FALSE(Exists(dir / "walk.dat"));
}

TEST(Report, FailuresNameTheFile) {
  // A take whose conversion (120 kB) outgrows a file size limit of 32 kB.
  const std::string oneChannel = kInput + Entry("a", 1, 1, {"zrot"});
  // 20000 one-number rows. Only the last case uses this, to make its conversion outgrow the size
  // limit.
  std::string longTake;
  for (int row = 0; row < 20000; row++) longTake += "1\n";
  // One failure per case. Each run must exit 1 with exactly this stdout and leave the folder as it
  // found it.
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string capture;  // replaces walk.cap when not empty
    std::string out;
    // When true, walk.dat is created as a directory in place of the motion file.
    bool motionIsDirectory = false;
    // The motion text written to walk.dat and, for a converted case, also to ,walk.dat.
    std::string motion = "1\n";
    // Passed to the run options as it is. Only the last case sets a limit, 32 << 10 bytes.
    long fileSizeLimit = -1;
    bool converted = false;  // the moved-aside file beside it: the conversion is compared
  } cases[] = {
      {"missing old body",
       {"none.bod", "new.bod", "walk.cap"},
       "",
       "File:\tCould not open the file 'none.bod'.\nCould not open the old body file "
       "'none.bod'.\nReason:\t@/none.bod: No such file or directory\n"},
      {"missing new body",
       {"old.bod", "none.bod", "walk.cap"},
       "",
       "File:\tCould not open the file 'none.bod'.\nCould not open the new body file "
       "'none.bod'.\nReason:\t@/none.bod: No such file or directory\n"},
      {"missing capture file",
       {"old.bod", "new.bod", "none.cap"},
       "",
       "File:\tCould not open the file 'none.cap'.\nCould not open the capture file "
       "'none.cap'.\nReason:\t@/none.cap: No such file or directory\n"},
      {"missing motion file",
       {"old.bod", "new.bod", "walk.cap"},
       "bgninput\nfilename gone.dat\nendinput\n",
       "File:\tCould not open the file 'gone.dat'.\nCould not open the motion file "
       "'gone.dat'.\nReason:\t@/gone.dat: No such file or directory\n"},
      {"no filename line",
       {"old.bod", "new.bod", "walk.cap"},
       "object joint body.a\n",
       "The capture file 'walk.cap' names no motion file.\n"},
      {"a report that cannot be written",
       {"old.bod", "new.bod", "walk.cap", "no/r.html"},
       "",
       "Could not write the report 'no/r.html'.\n"},
      {"facts that cannot be written, after the page",
       {"old.bod", "new.bod", "walk.cap", "r.html", "no/f.json"},
       "",
       "Could not write the report 'no/f.json'.\n"},
      {"a report over the motion file",
       {"old.bod", "new.bod", "walk.cap", "m.html"},
       "bgninput\nfilename m.html\nendinput\n",
       "The report 'm.html' would overwrite an input.\n"},
      {"facts over the moved-aside path",
       {"old.bod", "new.bod", "walk.cap", ",m.json"},
       "bgninput\nfilename m.json\nendinput\n",
       "The report ',m.json' would overwrite an input.\n"},
      {"too few arguments",
       {"old.bod", "new.bod"},
       "",
       "Usage: trelvin-report old.bod new.bod file.cap [report.html] [facts.json]\n"
       "       trelvin-report old.bod new.bod take1.cap take2.cap... [index.html] "
       "[index.json]\n"
       "       trelvin-report --help | --version\n"},
      {"a motion file that is a directory",
       {"old.bod", "new.bod", "walk.cap"},
       "",
       "The file 'walk.dat' is not a regular file; it is left alone.\n"
       "Reason:\t@/walk.dat: Is a directory\n",
       true},
      {"a write error on the temporary conversion",
       {"old.bod", "new.bod", "walk.cap"},
       oneChannel,
       "Could not write the conversion of ',walk.dat' to a temporary file.\n",
       false,
       longTake,
       32 << 10,
       true},
  };
  for (const Case &c : cases) {
    TempDir dir;
    // Each case has one site a in the old body and an empty new body. The fourth member is the
    // motion file's name, left empty when a directory is to take that name.
    WriteTake(dir.path, {Site("a", ""), "", c.capture.empty() ? kInput : c.capture,
                         c.motionIsDirectory ? "" : "walk.dat", c.motion});
    if (c.motionIsDirectory) std::filesystem::create_directory(dir / "walk.dat");
    // The moved-aside file holds the same rows, so the report treats walk.dat as a conversion. It
    // writes its own conversion to a temporary file to compare, and that write hits the limit.
    if (c.converted) WriteFile(dir / ",walk.dat", c.motion);
    // Snapshot after all inputs are in place, so that any file the failing run leaves behind shows
    // up.
    const auto before = Files(dir.path);
    RunOptions options;
    options.binary = TRELVIN_REPORT_BIN;
    options.fileSizeLimit = c.fileSizeLimit;
    RunResult r = RunTrelvin(dir.path, c.args, options);
    EXPECT_EQ(r.status, 1) << c.what;
    // The expected texts write the temporary folder as @, and InFolder puts the folder's path in
    // its place. The missing-file cases then end with the system's error text.
    EXPECT_EQ(r.out, testsupport::InFolder(c.out, dir.path)) << c.what;
    // A failure leaves no partial page, facts or temporary file.
    EXPECT_EQ(Files(dir.path), before) << c.what << ": nothing was left behind";
  }
}

// The page's size follows the plots' width, not the take's length, and long or
// unbroken lines are read in bounded blocks and counted as the conversion counts them.
TEST(Report, SizeIsBoundedAndRowsAreCountedAsTrelvinCounts) {
  TempDir shortTake, longTake;
  // Two generated takes that differ in their row count, 3000 against 12000. Their captures are
  // named take.cap.
  ASSERT_TRUE(TakeWrite(shortTake.path, 3000, 1, false));
  ASSERT_TRUE(TakeWrite(longTake.path, 12000, 1, false));
  RunOptions options;
  options.binary = TRELVIN_REPORT_BIN;
  const std::vector<std::string> args = {"old.bod", "new.bod", "take.cap"};
  ASSERT_EQ(RunTrelvin(shortTake.path, args, options).status, 0);
  ASSERT_EQ(RunTrelvin(longTake.path, args, options).status, 0);
  const double small = static_cast<double>(ReadFile(shortTake / "take.dat.html").size());
  const double large = static_cast<double>(ReadFile(longTake / "take.dat.html").size());
  // The longer page must stay under 5 MB in absolute terms.
  EXPECT_LT(large, 5e6);
  // Four times the rows may grow the page by less than 15 percent, because plots are drawn across
  // a fixed number of pixel columns.
  EXPECT_LT(large / small, 1.15)
      << small << " bytes for 3000 rows, " << large << " for 12000";

  TempDir dir;
  // Row 1 holds two numbers. Row 2 holds one number of 3 << 20 sevens, then 5. Row 3 holds 400000
  // ones on one line.
  std::string motion = "1 2\n" + std::string(3 << 20, '7') + " 5\n";
  for (int i = 0; i < 400000; i++) motion += "1 ";
  // An empty fourth line and a last row without a newline make five rows. The empty line is the
  // only row shorter than the width of 2.
  motion += "\n\n3 4";  // no newline after the last row
  WriteTake(dir.path, {Site("a", ""), "", kInput + Entry("a", 1, 2, {"zrot", "xrot"}),
                       "walk.dat", motion});
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out;
  // Checks the raw HTML of the facts table, so the row count must match the count the conversion
  // uses.
  EXPECT_NE(ReadFile(dir / "walk.dat.html").find("<th>Rows</th><td>5</td>"),
            std::string::npos);
  EXPECT_NE(r.out.find("1 row is shorter than the row width of 2 (row 4)"),
            std::string::npos)
      << r.out;
}

}  // namespace

namespace {

// The plots of takes of 1 to 5,000 rows, read back by the page checker, which also
// checks every plot's geometry (tests/report/page.py): a constant channel, a ramp from
// -400 to 400, a channel without a number, gimbal lock at row 1 and rows 10 to 12, and
// one jump in the middle.
TEST(Report, PlotGeometry) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  // Row counts chosen around the 800-column cap: below it, and at 5000 far above it. A single row
  // can hold neither a ramp nor a jump.
  for (int rows : {1, 7, 100, 5000}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Take take;
    // Every joint but `jump` is corrected by 5 degrees about z, so all are plotted.
    for (const char *name : {"flat", "ramp", "blank", "lock"}) {
      take.oldBody += Site(name, "0 1 0 0 0 0");
      take.newBody += Site(name, "0 1 0 0 0 5");
    }
    // jump is only in the old body, so its correction is the identity. It is plotted only because
    // of its jump.
    take.oldBody += Site("jump", "");
    take.capture = kInput + Entry("flat", 1, 1, {"xrot"}) +
                   Entry("ramp", 2, 2, {"xrot"}) + Entry("blank", 3, 3, {"xrot"}) +
                   Entry("lock", 4, 6, {"zrot", "yrot", "xrot"}) +
                   Entry("jump", 7, 7, {"zrot"});
    // Jump at the middle row, 1 + rows / 2: row 4 of 7, 51 of 100, 2501 of 5000.
    const int jumpRow = rows / 2 + 1;
    for (int row = 1; row <= rows; row++) {
      // Ramp from -400 at row 1 to +400 at the last row. A single row gets only -400, which is why
      // the grid's top is then only asked to reach -400.
      const double ramp = rows == 1 ? -400.0 : -400.0 + 800.0 * (row - 1) / (rows - 1);
      const bool locked = row == 1 || (row >= 10 && row <= 12);
      // Columns: 1 flat at 12.5, 2 the ramp, 3 the text nan, 4 to 6 lock's z, y and x with y at
      // 89.5 in the locked rows, 7 jump at 179 and then 181.
      take.motion += "12.5 " + std::to_string(ramp) + " nan 0 " +
                     (locked ? "89.5" : "20") + " 0 " +
                     (rows > 1 && row >= jumpRow ? "181" : "179") + "\n";
    }
    TempDir dir;
    WriteTake(dir.path, take);
    RunResult r = Report(dir);
    ASSERT_EQ(r.status, 0) << r.out;
    Page page = ReadPage(dir / "walk.dat.html");
    // With one row no jump can happen, so only four figures are drawn.
    ASSERT_EQ(page.figures.size(), rows > 1 ? 5u : 4u) << "jump is plotted for its jump";
    std::map<std::string, std::vector<std::string>> plots;
    // Figures are keyed by the name before the first colon, so the checks below do not depend on
    // figure order.
    for (size_t i = 0; i < page.figures.size(); i++)
      plots[page.figures[i].substr(0, page.figures[i].find(':'))] = page.plots[i];
    const int columns = std::min(rows, 800);  // pixel columns of the time axis
    // Maps row r to (r - 1) × columns / rows in integer arithmetic. With 5000 rows and 800
    // columns, row 12 falls in column 11 × 800 / 5000 = 1.
    auto column = [&](long long row) { return (row - 1) * columns / rows; };
    for (const auto &[name, channels] : plots) {
      for (const std::string &plot : channels) {
        EXPECT_EQ(Field(plot, "columns"), std::to_string(columns)) << name;
        const std::string labels = Field(plot, "rows");
        EXPECT_EQ(labels.substr(0, 1), "1") << name;
        // The last row label must reach at least half the row count, so the labels span the take.
        // (rows + 1) / 2 is 1 for a single row.
        EXPECT_GE(std::stoll(labels.substr(labels.rfind(',') + 1)), (rows + 1) / 2)
            << name << ": the labels span the take";
        if (name != "blank") {
          // Every channel that has numbers draws one stroke for the recorded series and one for
          // the converted series.
          EXPECT_EQ(Field(plot, "strokes"), "1,1") << name;
        }
      }
    }
    // nan in every row leaves both series without a single stroke.
    EXPECT_EQ(Field(plots["blank"][0], "strokes"), "0,0") << "nothing drawn";
    // The grid's first value is read as its top and its last as its bottom. Together they must
    // enclose the ramp's -400 to 400.
    const std::string ramp = Field(plots["ramp"][0], "grid");
    EXPECT_LE(std::stoi(ramp.substr(ramp.rfind(',') + 1)), -400) << ramp;
    EXPECT_GE(std::stoi(ramp.substr(0, ramp.find(','))), rows > 1 ? 400 : -400) << ramp;
    // A flat channel's plot has the zero field present but empty.
    for (const std::string &plot : plots["flat"]) EXPECT_EQ(Field(plot, "zero"), "");

    // Shading over the columns of the locked rows, on every channel of the joint.
    std::string shade;
    // Builds the expected shade by merging neighbouring locked columns into runs. Each run is
    // written as its start and width in the doubled units of the marks. With 100 rows this gives
    // 0+2,18+6, and with 5000 rows 0+4.
    for (long long c = 0; c < columns; c++) {
      auto locked = [&](long long col) {
        for (long long row : {1, 10, 11, 12})
          if (row <= rows && column(row) == col) return true;
        return false;
      };
      if (!locked(c)) continue;
      long long end = c;
      while (end + 1 < columns && locked(end + 1)) end++;
      shade += (shade.empty() ? "" : ",") + std::to_string(2 * c) + "+" +
               std::to_string(2 * (end - c + 1));
      // Jumps past the run just written, so a run is never emitted twice.
      c = end;
    }
    // All three of lock's channels must carry the same shading.
    for (const std::string &plot : plots["lock"]) EXPECT_EQ(Field(plot, "shade"), shade);
    if (rows > 1) {
      // The jump mark is at 2 × column + 1 of the jump row.
      EXPECT_EQ(Field(plots["jump"][0], "marks"),
                std::to_string(2 * column(jumpRow) + 1));
    }
  }
}

// A series is drawn as one stroke per stretch of columns with values: columns whose rows
// are all not numbers break it, wherever they fall.
TEST(Report, ASeriesBreaksWhereItsColumnsHaveNoValue) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  struct Case {
    const char *what;
    std::string motion;
    std::string strokes;  // subpaths of the recorded and the converted series
  } cases[] = {
      {"no gap", "10\n20\n30\n40\n", "1,1"},
      {"a gap in the middle", "10\n20\nnan\nnan\n30\n40\n", "2,2"},
      {"two gaps", "10\nnan\n20\n30\nnan\n40\n50\n", "3,3"},
      {"a gap at either end", "nan\n10\n20\nnan\n", "1,1"},
  };
  for (const Case &c : cases) {
    Take take;
    take.oldBody = Site("arm", "0 1 0 0 0 0");
    take.newBody = Site("arm", "0 1 0 0 0 5");
    take.capture = kInput + Entry("arm", 1, 1, {"xrot"});
    take.motion = c.motion;
    TempDir dir;
    WriteTake(dir.path, take);
    RunResult r = Report(dir);
    ASSERT_EQ(r.status, 0) << c.what << ": " << r.out;
    Page page = ReadPage(dir / "walk.dat.html");
    // arm has one rotation channel, so there is one figure with one plot line.
    ASSERT_EQ(page.plots.size(), 1u) << c.what;
    ASSERT_EQ(page.plots[0].size(), 1u) << c.what;
    // The two counts are the recorded series and the converted series, which break at the same
    // columns.
    EXPECT_EQ(Field(page.plots[0][0], "strokes"), c.strokes) << c.what;
  }
}

}  // namespace

namespace {

// Every count the report cuts at a limit, at the limit and one past it: the exact
// standard output lines, and the page's line where the page cuts too.
TEST(Report, CountsAtAndPastTheirLimits) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  struct Case {
    std::string what;
    Take take;
    std::vector<std::string> lines;          // lines that standard output holds, exactly
    size_t outLines;                         // standard output's line count
    std::string pageText;                    // text the page holds, or empty
    // By default each case also asserts that the page has no not-plotted line.
    std::string absentText = "Not plotted";  // text the page lacks
  };
  std::vector<Case> cases;
  // Comma list from from to to in steps of step. list(1, 8, 1) names rows 1 to 8, and list(1, 15,
  // 2) the odd columns 1 to 15.
  auto list = [](int from, int to, int step) {
    std::string text;
    for (int i = from; i <= to; i += step)
      text += (i == from ? "" : ", ") + std::to_string(i);
    return text;
  };
  const std::string found = "Ignored without a word: 1 item, listed below.";
  // 8 or 9 one-number rows and then one full row. At 8 every short row is named; the ninth becomes
  // "and 1 more". The four stdout lines are the path, the counts, the summary and the short-row
  // line.
  for (int shortRows : {8, 9}) {
    Take take{Site("a", ""), "", kInput + Entry("a", 1, 2, {"zrot", "xrot"}), "walk.dat",
              ""};
    for (int row = 0; row < shortRows; row++) take.motion += "1\n";
    take.motion += "1 2\n";
    cases.push_back({std::to_string(shortRows) + " short rows",
                     take,
                     {found, "walk.dat: " + std::to_string(shortRows) +
                                 " rows are shorter than the row width of 2 (rows " +
                                 list(1, 8, 1) + (shortRows > 8 ? " and 1 more" : "") +
                                 "): the missing channels are read as 0."},
                     4,
                     ""});
  }
  // With n joints on columns 2, 4, ..., 2n, the odd columns 1 to 2n - 1 form n separate ranges
  // that belong to no joint. The first 8 are named and a ninth becomes "and 1 more range".
  for (int ranges : {8, 9}) {
    // Joints own the even columns: each odd column is a range of its own.
    Take take{"", "", kInput, "walk.dat", ""};
    for (int j = 1; j <= ranges; j++) {
      const std::string name = "j" + std::to_string(j);
      take.oldBody += Site(name, "");
      take.capture += Entry(name, 2 * j, 2 * j, {"zrot"});
      take.motion += "0 0 ";
    }
    take.motion += "\n";
    cases.push_back({std::to_string(ranges) + " ranges of columns of no joint",
                     take,
                     {found,
                      "walk.dat: columns that belong to no joint pass through "
                      "unchanged: " +
                          list(1, 15, 2) + (ranges > 8 ? " and 1 more range" : "") + "."},
                     4,
                     ""});
  }
  for (int notes : {1000, 1001}) {
    // Rows without numbers: the row is 0 wide, so a number would be dropped (a finding).
    Take take{Site("a", ""), "", kInput, "walk.dat", "\n"};
    for (int i = 0; i < notes; i++) take.capture += "object joint body.b\n";
    Case c{
        std::to_string(notes) + " ignored lines",
        take,
        {"Ignored without a word: " + std::to_string(notes) + " items, listed below.",
         "walk.cap line 4: the capture entry names the joint 'b', which the old body "
         "lacks: its channels are not converted.",
         "walk.cap line 1003: the capture entry names the joint 'b', which the old body "
         "lacks: its channels are not converted."},
        static_cast<size_t>(notes) + 3,
        ""};
    // stdout names 1000 ignored lines and counts the rest in one more line. The expected line
    // count, notes + 3, thus covers 1003 lines for 1000 notes and 1004 for 1001.
    if (notes > 1000) {
      c.lines.push_back(
          "and 1 more ignored lines of the bodies and the capture file, not listed.");
    }
    cases.push_back(c);
  }
  // 2000 or 2001 old-body joints, none with an entry, so all are not converted. The page names
  // 2000 of them and counts the rest.
  for (int joints : {2000, 2001}) {
    Take take{"", "", kInput, "walk.dat", "\n"};
    for (int j = 0; j < joints; j++) take.oldBody += Site("j" + std::to_string(j), "");
    cases.push_back({std::to_string(joints) + " joints",
                     take,
                     {"Joints: 0 corrected, 0 re-expressed, 0 rounded only, " +
                      std::to_string(joints) + " not converted."},
                     3,
                     joints > 2000 ? "and 1 more joints." : "j1999not converted",
                     joints > 2000 ? "j2000not converted" : "more joints"});
  }
  for (int columns : {1000, 1001}) {
    // Joints of three rotations, corrected, and the last joint's one or two.
    Take take{"", "", kInput, "walk.dat", ""};
    // 334 joints of three columns give 1002, one more than needed. The first 333 hold 999 columns,
    // and the last owns the one or two that remain.
    const int joints = 334;
    for (int j = 0; j < joints; j++) {
      const std::string name = std::string("j") + std::to_string(j);
      take.oldBody += Site(name, "0 1 0 0 0 0");
      take.newBody += Site(name, "0 1 0 0 0 5");
      // For 1000 columns the last joint gets 1000 - 999 = 1 column, for 1001 it gets 2.
      const int count = j + 1 < joints ? 3 : columns - 3 * (joints - 1);
      const std::vector<std::string> all = {"zrot", "yrot", "xrot"};
      take.capture += Entry(name, 3 * j + 1, 3 * j + count,
                            std::vector<std::string>(all.begin(), all.begin() + count));
    }
    for (int i = 0; i < columns; i++) take.motion += "1 ";
    take.motion += "\n";
    // At 1001 rotation columns the page stops plotting at j333 and names it. At 1000 the page
    // holds no not-plotted line.
    cases.push_back(
        {std::to_string(columns) + " rotation columns",
         take,
         {"Joints: 334 corrected, 0 re-expressed, 0 rounded only, 0 not "
          "converted."},
         3,
         columns > 1000 ? "Not plotted, as the page would grow too large: j333." : "",
         columns > 1000 ? "j333corrected5" : "not traced"});
  }
  // 12 or 13 joints, each with one jump at row 2. stdout prints every finding, so it has 2 + jumps
  // lines, while the page keeps 12 findings and counts the thirteenth.
  for (int jumps : {12, 13}) {
    // One joint per finding, each with one jump: 179 written as is, 181 as -179.
    Take take{"", "", kInput, "walk.dat", ""};
    std::string first, second;
    for (int j = 1; j <= jumps; j++) {
      const std::string name = std::string("j") + std::to_string(j);
      take.oldBody += Site(name, "");
      take.capture += Entry(name, j, j, {"zrot"});
      first += "179 ";
      second += "181 ";
    }
    take.motion = first + "\n" + second + "\n";
    cases.push_back(
        {std::to_string(jumps) + " findings",
         take,
         {"Joint 'j" + std::to_string(jumps) + "', column " + std::to_string(jumps) +
          " (rotation about z), made by the conversion: a jump of more than 180 "
          "degrees at row 2."},
         2 + static_cast<size_t>(jumps),
         jumps > 12 ? "and 1 more: the figures of section 4 show each"
                    : "Joint 'j12', column 12",
         jumps > 12 ? "" : "and 1 more"});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteTake(dir.path, c.take);
    RunResult r = Report(dir);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    // The exact line count catches extra or missing lines. The listed lines may appear in any
    // position.
    EXPECT_EQ(lines.size(), c.outLines);
    for (const std::string &line : c.lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    Page page = ReadPage(dir / "walk.dat.html");
    if (!c.pageText.empty()) {
      EXPECT_NE(page.text.find(c.pageText), std::string::npos) << c.pageText;
    }
    if (!c.absentText.empty()) {
      EXPECT_EQ(page.text.find(c.absentText), std::string::npos) << c.absentText;
    }
    // Holds in every case, including those with more than 12 findings on stdout.
    EXPECT_LE(page.findings.size(), 12u) << "the page lists at most 12 findings";
  }
}

}  // namespace

namespace {

// The facts read back with Python's json module (tests/report/facts.py), which checks
// every field's type; names with quotes, backslashes and bytes that are not UTF-8.
TEST(Report, JsonFactsForPipelines) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the facts cannot be read back";
  // A joint name holding a quote, a backslash and bytes of which the last is not valid UTF-8. The
  // expected joint line shows what the JSON must turn it into.
  const std::string odd = "q\"b\\\xC3\xA9\xFF";
  Take take;
  // hand is only in the old body, and so is the odd name, which also has only a position channel.
  // neck is corrected. tail is only in the new body.
  take.oldBody = Site("hand", "") + Site("neck", "0 1 0 0 0 0") + Site(odd, "");
  take.newBody = Site("neck", "0 1 0 0 0 5") + Site("tail", "0 0 0 0 0 0");
  take.capture = kInput + Entry("hand", 1, 1, {"zrot"}) +
                 Entry("neck", 2, 4, {"zrot", "yrot", "xrot"}) +
                 Entry(odd, 5, 5, {"xpos"});
  // Column 1, hand's z, switches from 179 to 181 at row 7. Column 3, neck's y, is 89.5 in rows 10
  // to 12. Column 5 is the odd name's position.
  for (int row = 1; row <= 20; row++) {
    take.motion += std::string(row < 7 ? "179" : "181") + " 0 " +
                   (row >= 10 && row <= 12 ? "89.5" : "20") + " 0 1\n";
  }
  TempDir dir;
  WriteTake(dir.path, take);
  const auto before = Files(dir.path);
  // The only output argument ends in .json, so only the facts are written, and the first stdout
  // line names that file.
  RunResult r = Report(dir, {"old.bod", "new.bod", "walk.cap", "facts.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Wrote the report 'facts.json'.");
  auto after = Files(dir.path);
  after.erase("facts.json");
  // No page is added beside the facts.
  EXPECT_EQ(after, before) << "only the facts were written, no page";

  // facts.py prints one tab-separated line per fact, checking each field's type as it reads.
  const std::string command = "python3 " + std::string(TRELVIN_SOURCE_DIR) +
                              "/tests/report/facts.py '" + (dir / "facts.json") + "'";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, got);
  ASSERT_EQ(pclose(pipe), 0) << output;
  // The state is preview because trelvin has not run in this folder. The odd name comes back with
  // its quote and backslash escaped and its invalid byte replaced.
  const std::vector<std::string> expected = {
      "state\tpreview\tNone",
      "rows\t20\t5",
      "counts\t1\t0\t1\t1",
      "findingCounts\t1\t0\t3\t1\t0\t1",
      "joint\t'hand'\trounded only\tFalse\t0.0,0.0,0.0\t0.0\t1z:1:7\t",
      "joint\t'neck'\tcorrected\tTrue\t-5.0,0.0,0.0\t5.0\t\t3:10-12:10-12",
      "joint\t'q\"b\\\\é\xEF\xBF\xBD'\tnot converted\tFalse\t0.0,0.0,0.0\tNone\t\t",
      "finding\tJoint 'hand', column 1 (rotation about z), made by the conversion: a "
      "jump "
      "of more than 180 degrees at row 7.",
      "finding\tJoint 'neck': 3 rows near gimbal lock (y within 1 degree of 90): rows "
      "10-12 "
      "(3).",
      "finding\tIgnored without a word: 1 item, listed below.",
      "finding\t1 joint of the new body receives no motion (no column of the row is "
      "theirs): 'tail'.",
      "noMotion\t'tail'",
      "ignored\tnew.bod\t6\tnew.bod line 6: the site 'tail' names no joint of the old "
      "body: "
      "it is ignored.",
  };
  EXPECT_EQ(Lines(output), expected);
}

}  // namespace

namespace {

// The page stays under 5 MB however wide the take: 700 corrected joints with names of
// 200 characters and a jump in nearly every pixel column of every plot.
TEST(Report, SizeIsBoundedForManyJoints) {
  Take take;
  take.capture = kInput;
  const int joints = 700;
  for (int j = 0; j < joints; j++) {
    std::string name = "joint" + std::to_string(j);
    // Pads each name to 200 characters, so the names alone weigh on the page's size.
    name += std::string(200 - name.size(), 'x');
    take.oldBody += Site(name, "0 1 0 0 0 0");
    take.newBody += Site(name, "0 1 0 0 0 5");
    take.capture += Entry(name, 3 * j + 1, 3 * j + 3, {"zrot", "yrot", "xrot"});
  }
  // Fixed seed, so every run writes the same angles.
  unsigned state = 1;
  for (int row = 0; row < 2000; row++) {
    for (int c = 0; c < 3 * joints; c++) {
      // Unsigned arithmetic wraps modulo 2 to the 32, which is defined behaviour. Taking the bits
      // from 16 up and then % 400 - 200 gives values from -200 to 199.
      state = state * 1103515245u + 12345u;
      // Neighbouring rows differ at random by up to about 400 degrees, so nearly every pixel
      // column of every plot holds a jump.
      take.motion += std::to_string(static_cast<int>(state >> 16) % 400 - 200) + " ";
    }
    take.motion += "\n";
  }
  TempDir dir;
  WriteTake(dir.path, take);
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 1000);
  const size_t size = ReadFile(dir / "walk.dat.html").size();
  // 700 joints × 3 channels × 2000 rows must still give a page under 5 MB.
  EXPECT_LT(size, 5000000u);
  // More than 2 MB shows that the plots were drawn, not left out to stay small.
  EXPECT_GT(size, 2000000u) << "the plots are drawn";
}

}  // namespace

namespace {

// Reads a command's whole output like ReadPage but returns it raw. A popen failure returns a
// message that no expected output equals, so the caller's comparison fails.
std::string RunScript(const std::string &command) {
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(could not run " + command + ")";
  std::string output;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, got);
  // A nonzero exit fails the test, and the message includes the output for diagnosis.
  EXPECT_EQ(pclose(pipe), 0) << command << "\n" << output;
  return output;
}

TEST(Report, HelpAndVersion) {
  TempDir dir;
  for (const char *help : {"--help", "-h"}) {
    // The flag alone is a non-empty list, so Report passes it unchanged.
    RunResult r = Report(dir, {help});
    EXPECT_EQ(r.status, 0) << help;
    // rfind with a position of 0 finds only a match at the start, so this asserts the help text
    // begins with both usage lines.
    EXPECT_EQ(r.out.rfind("Usage: trelvin-report old.bod new.bod file.cap [report.html] "
                          "[facts.json]\n       trelvin-report old.bod new.bod take1.cap "
                          "take2.cap... [index.html] [index.json]\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("man trelvin-report"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("without doing it"), std::string::npos) << r.out;
  }
  for (const char *version : {"--version", "-V"}) {
    RunResult r = Report(dir, {version});
    EXPECT_EQ(r.status, 0) << version;
    // The version printed must be exactly the one this build was compiled with.
    EXPECT_EQ(r.out, std::string("trelvin-report ") + TRELVIN_VERSION + "\n");
  }
  // Help and version write nothing to the folder they run in.
  EXPECT_TRUE(Files(dir.path).empty()) << "nothing was written";
}

// Both outputs named: the page and the facts of one take in one run.
TEST(Report, PageAndJsonInOneRun) {
  TempDir dir;
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", dir.path);
  // Naming both outputs writes a page and facts for one take in one run.
  RunResult r = Report(dir, {"old.bod", "new.bod", "walk.cap", "r.html", "f.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Both outputs are named on their own lines, in argument order, before the counts.
  EXPECT_EQ(r.out.substr(0, r.out.find("Joints:")),
            "Wrote the report 'r.html'.\nWrote the report 'f.json'.\n");
  EXPECT_NE(ReadFile(dir / "r.html").find("<h1>What trelvin does to walk.dat</h1>"),
            std::string::npos);
  // The example's row width of 39 columns appears as a number in the facts.
  EXPECT_NE(ReadFile(dir / "f.json").find("\"rowWidth\": 39"), std::string::npos);
  // Two .html outputs for one take are refused with the usage text and status 1.
  RunResult twice = Report(dir, {"old.bod", "new.bod", "walk.cap", "a.html", "b.html"});
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.out.substr(0, 7), "Usage: ") << "two pages for one take";
}

// The joints' row of findings at the gimbal-lock edge: |y| of 89 is near, 88.99 is not.
TEST(Report, GimbalLockAtItsEdge) {
  // y values 89, -89, 88.99, 20 and 89. Rows 1, 2 and 5 are within 1 degree of ±90, so there are 3
  // rows: the run 1-2 and the single row 5.
  Take take{Site("a", ""), "", kInput + Entry("a", 1, 3, {"zrot", "yrot", "xrot"}),
            "walk.dat", "0 89 0\n0 -89 0\n0 88.99 0\n0 20 0\n0 89 0\n"};
  TempDir dir;
  WriteTake(dir.path, take);
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(
      r.out.find("Joint 'a': 3 rows near gimbal lock (y within 1 degree of 90): rows "
                 "1-2 (2), 5.\n"),
      std::string::npos)
      << r.out;
}

// Runs of rows near gimbal lock as a person lists them: single rows, runs with their
// length, and past 8 runs a count.
TEST(Report, GimbalRowsAsRowsAndRuns) {
  struct Case {
    std::vector<int> rows;
    std::string text;
  } cases[] = {
      {{586}, "1 row near gimbal lock (y within 1 degree of 90): row 586."},
      {{586, 700, 810},
       "3 rows near gimbal lock (y within 1 degree of 90): rows 586, 700, 810."},
      {{586, 587, 588, 589, 590},
       "5 rows near gimbal lock (y within 1 degree of 90): rows 586-590 (5)."},
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 91},
       "10 rows near gimbal lock (y within 1 degree of 90): rows 10, 20, 30, 40, 50, 60, "
       "70, 80 and 1 more run."},
  };
  for (const Case &c : cases) {
    Take take{Site("a", ""), "", kInput + Entry("a", 1, 3, {"zrot", "yrot", "xrot"}),
              "walk.dat", ""};
    // 1000 rows where y is 89.5 in the listed rows and 10 elsewhere.
    for (int row = 1; row <= 1000; row++) {
      const bool near = std::find(c.rows.begin(), c.rows.end(), row) != c.rows.end();
      take.motion += near ? "0 89.5 0\n" : "0 10 0\n";
    }
    TempDir dir;
    WriteTake(dir.path, take);
    RunResult r = Report(dir);
    ASSERT_EQ(r.status, 0) << r.out;
    // In the last case the first eight runs are single rows 10 to 80. The run 90-91 is the ninth
    // and is counted as "1 more run".
    EXPECT_NE(r.out.find("Joint 'a': " + c.text + "\n"), std::string::npos) << r.out;
  }
}

// A jump of a converted angle says whether the recording jumps there too: joint `wrap`
// (the identity) is recorded wrapping from 179 to -179 at row 50; joint `turned`
// (corrected by -5 about z) is recorded moving smoothly from -170 to -176 at row 80,
// which its correction carries past -180.
TEST(Report, JumpOriginAlreadyRecordedOrMadeByTheConversion) {
  Take take;
  take.oldBody = Site("wrap", "") + Site("turned", "0 1 0 0 0 0");
  take.newBody = Site("turned", "0 1 0 0 0 5");
  take.capture = kInput + Entry("wrap", 1, 1, {"zrot"}) + Entry("turned", 2, 2, {"zrot"});
  // Column 1 flips from 179 to -179 at row 50 in the recording itself. Column 2 moves from -170 to
  // -176 at row 80, which only the correction carries past -180.
  for (int row = 1; row <= 100; row++) {
    take.motion +=
        std::string(row < 50 ? "179 " : "-179 ") + (row < 80 ? "-170" : "-176") + "\n";
  }
  TempDir dir;
  WriteTake(dir.path, take);
  // Names the page and the facts, so both come from one run.
  RunResult r =
      Report(dir, {"old.bod", "new.bod", "walk.cap", "walk.dat.html", "f.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string already =
      "Joint 'wrap', column 1 (rotation about z), already in the recording: a jump of "
      "more "
      "than 180 degrees at row 50.";
  const std::string made =
      "Joint 'turned', column 2 (rotation about z), made by the conversion: a jump of "
      "more "
      "than 180 degrees at row 80.";
  // The recorded jump is printed before the one made by the conversion, in column order.
  EXPECT_NE(r.out.find(already + "\n" + made + "\n"), std::string::npos) << r.out;
  const std::string facts = ReadFile(dir / "f.json");
  // Checks the counts and their key order as written: jumpsMade, then jumpsRecorded.
  EXPECT_NE(facts.find("\"findingCounts\": {\"jumpsMade\": 1, \"jumpsRecorded\": 1,"),
            std::string::npos)
      << facts;
}

// A joint re-expressed only (the identity, slots x, y, z) whose y passes +-90: its
// curves change by much, its pose by rounding only; a corrected joint's pose changes by
// its correction.
TEST(Report, PoseChangeOfReExpressedAndCorrectedJoints) {
  Take take;
  take.oldBody = Site("xyz", "") + Site("turned", "0 10 0 0 0 0");
  take.newBody = Site("xyz", "0 0 0 0 0 0") + Site("turned", "0 10 0 30 0 0");
  take.capture = kInput + Entry("xyz", 1, 3, {"xrot", "yrot", "xrot"}) +
                 Entry("turned", 4, 6, {"zrot", "yrot", "xrot"});
  take.capture = kInput + Entry("xyz", 1, 3, {"xrot", "yrot", "zrot"}) +
                 Entry("turned", 4, 6, {"zrot", "yrot", "xrot"});
  // xyz's y climbs 0.3 per row from 60 to 119.7 and passes 90 at row 100. turned's three columns
  // stay at 10, 20 and 30.
  for (int row = 0; row < 200; row++) {
    const double y = 60.0 + row * 0.3;  // from 60 to past 110
    take.motion += std::to_string(10.0 + row) + " " + std::to_string(y) + " " +
                   std::to_string(-20.0 + row * 0.5) + " 10 20 30\n";
  }
  TempDir dir;
  WriteTake(dir.path, take);
  // Only the facts are written. The run itself needs no Python.
  RunResult r = Report(dir, {"old.bod", "new.bod", "walk.cap", "f.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Only reading the facts needs Python, so the skip comes after the run.
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed: the facts cannot be read";
  // Prints name, class, largest change and pose change per joint, separated by spaces, in the
  // facts' joint order.
  const std::string out = RunScript(
      "python3 -c 'import json,sys; f=json.load(open(sys.argv[1])); "
      "[print(j[\"name\"], j[\"class\"], j[\"largestChange\"], j[\"poseChange\"]) "
      "for j in f[\"joints\"]]' '" +
      (dir / "f.json") + "'");
  std::istringstream lines(out);
  std::string name, kind, more;
  double largest = 0, pose = 0;
  // Read with >>, so the name and the class must each be a single word: re-expressed and corrected
  // are.
  lines >> name >> kind >> largest >> pose;
  EXPECT_EQ(name + kind, "xyzre-expressed");
  EXPECT_GT(largest, 90.0) << "the curves change by much";
  EXPECT_LE(pose, 0.01) << "the pose by rounding only (two decimals)";
  lines >> name >> kind >> largest >> pose;
  EXPECT_EQ(name + kind, "turnedcorrected");
  // turned's pose change equals the angle its new body adds.
  EXPECT_NEAR(pose, 30.0, 0.01) << "the correction's angle";
}

// A joint that is rounded only, whose y passes 90 degrees, is written as another triple
// of the same rotation: its page says so beside the change of its angles, so that
// "rounded only" and a change near 180 degrees do not contradict each other.
TEST(Report, RoundedOnlyBesideALargeChangeOfTheAnglesSaysThePoseIsTheSame) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  Take take;
  take.oldBody = Site("hips", "") + Site("calm", "");
  take.newBody = Site("hips", "") + Site("calm", "");
  take.capture = kInput + Entry("hips", 1, 3, {"zrot", "yrot", "xrot"}) +
                 Entry("calm", 4, 6, {"zrot", "yrot", "xrot"});
  // hips's y goes from 80 to 99 and passes 90 at row 11. calm's columns stay 10, 20 and 30.
  for (int row = 0; row < 20; row++)
    take.motion += "10 " + std::to_string(80 + row) + " 20 10 20 30\n";
  TempDir dir;
  WriteTake(dir.path, take);
  ASSERT_EQ(Report(dir).status, 0);
  const Page page = ReadPage(dir / "walk.dat.html");
  ASSERT_EQ(page.joints.size(), 2u);
  // The first four cells: the joint, its class, its largest change and its pose change.
  auto cells = [](const std::string &row) {
    size_t at = 0;
    // Finds the fourth tab, or npos when the row has fewer, and keeps everything before it, so the
    // result is the first four cells.
    for (int k = 0; k < 4 && at != std::string::npos; k++) at = row.find('\t', at + 1);
    return row.substr(0, at);
  };
  // hips is still rounded only, yet its largest change of 180.00 carries the note that the pose is
  // the same, and its pose change is 0.00.
  EXPECT_EQ(cells(page.joints[0]),
            "hips\trounded only\t180.00\xC2\xB0 (same pose, other angles)\t0.00\xC2\xB0");
  EXPECT_EQ(cells(page.joints[1]), "calm\trounded only\t0.00\xC2\xB0\t0.00\xC2\xB0");
  ASSERT_FALSE(page.figures.empty());
  // The figure's heading repeats the same note.
  EXPECT_NE(
      page.figures[0].find("hips: rounded only, largest change 180.00\xC2\xB0 (same "
                           "pose, other angles), pose change 0.00\xC2\xB0"),
      std::string::npos)
      << page.figures[0];
}

// Rows with more numbers than the row width: the finding names the rows and the dropped
// columns, and trelvin's conversion is as without them.
TEST(Report, RowsLongerThanTheRowWidth) {
  TempDir dir, plain;
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", dir.path);
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", plain.path);
  std::string motion = ReadFile(dir / "walk.dat"), longer;
  std::istringstream rows(motion);
  std::string row;
  int n = 0;
  while (std::getline(rows, row)) longer += row + (++n % 5 == 2 ? " 7 8\n" : "\n");
  WriteFile(dir / "walk.dat", longer);
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string finding =
      "3 rows hold more numbers than the row width of 39 (rows 2, 7, 12): the conversion "
      "drops columns 40 to 41.";
  // The finding appears twice in stdout: once on its own and once as the motion file's ignored
  // line, prefixed by its name.
  EXPECT_NE(r.out.find("\n" + finding + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nwalk.dat: " + finding + "\n"), std::string::npos) << r.out;
  // A take with this finding no longer ends with the "nothing needs a look" line.
  EXPECT_EQ(r.out.find("Nothing needs a look"), std::string::npos);
  ASSERT_EQ(RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"}).status, 0);
  ASSERT_EQ(RunTrelvin(plain.path, {"old.bod", "new.bod", "walk.cap"}).status, 0);
  // trelvin's conversion of the longer file matches the conversion of the untouched copy, byte for
  // byte.
  EXPECT_EQ(ReadFile(dir / "walk.dat"), ReadFile(plain / "walk.dat"))
      << "the conversion drops the columns";
}

// Strings whose bytes look like UTF-8 and are not: overlong, a surrogate, past U+10FFFF.
TEST(Report, JsonOfBytesThatAreNotUtf8) {
  // Three malformed sequences separated by letters. The expected quoting gives one replacement
  // escape per byte: 3, 3 and 4.
  const std::string name =
      "u\xE0\x80\xAFs\xED\xA0\x80p\xF4\x90\x80\x80"
      "e";
  EXPECT_EQ(
      BoJsonQuote(name),
      "\"u\\ufffd\\ufffd\\ufffds\\ufffd\\ufffd\\ufffdp\\ufffd\\ufffd\\ufffd\\ufffde\"");
  EXPECT_EQ(BoJsonQuote("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC"),
            "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC\"")
      << "valid sequences of two, three and four bytes as they are";
  // A lead byte with nothing after it at the end of the string becomes one escape.
  EXPECT_EQ(BoJsonQuote("\xC3"), "\"\\ufffd\"") << "cut short";
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed: the facts cannot be read";
  Take take{Site(name, ""), "", kInput + Entry(name, 1, 1, {"zrot"}), "walk.dat", "1\n"};
  TempDir dir;
  WriteTake(dir.path, take);
  ASSERT_EQ(Report(dir, {"old.bod", "new.bod", "walk.cap", "f.json"}).status, 0);
  // ascii() prints the name that json.load decoded, escaping non-ASCII characters. Each escape
  // must therefore come back as the replacement character U+FFFD.
  EXPECT_EQ(
      RunScript("python3 -c 'import json,sys; "
                "print(ascii(json.load(open(sys.argv[1]))[\"joints\"][0][\"name\"]))' '" +
                (dir / "f.json") + "'"),
      "'u\\ufffd\\ufffd\\ufffds\\ufffd\\ufffd\\ufffdp\\ufffd\\ufffd\\ufffd\\ufffde'\n");
}

// Two new-body sites that the old body lacks: two entries in the JSON's ignored list.
TEST(Report, JsonListsEveryIgnoredLine) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed: the facts cannot be read";
  // Two sites that only new.bod has. The JSON names each with its file and the line of the site's
  // name, 2 and 5.
  Take take{Site("a", ""), Site("tail", "") + Site("wing", ""),
            kInput + Entry("a", 1, 1, {"zrot"}), "walk.dat", "1\n"};
  TempDir dir;
  WriteTake(dir.path, take);
  ASSERT_EQ(Report(dir, {"old.bod", "new.bod", "walk.cap", "f.json"}).status, 0);
  const std::string out = RunScript("python3 " + std::string(TRELVIN_SOURCE_DIR) +
                                    "/tests/report/facts.py '" + (dir / "f.json") + "'");
  // Both entries, in file order, with the same text as the ignored lines printed on stdout.
  EXPECT_NE(
      out.find("ignored\tnew.bod\t2\tnew.bod line 2: the site 'tail' names no joint "
               "of the old body: it is ignored.\n"
               "ignored\tnew.bod\t5\tnew.bod line 5: the site 'wing' names no joint "
               "of the old body: it is ignored.\n"),
      std::string::npos)
      << out;
}

// The closest-name hint: the closest of two near names; a name of 256 characters is
// still hinted, one of 257 is not.
TEST(Report, ClosestNameHint) {
  struct Case {
    std::string oldNames[2];
    std::string capture;
    std::string hint;  // empty for none
  } cases[] = {
      {{"hand", "head"}, "hean", "head"},
      {{"head", "hand"}, "hean", "head"},
      {{"head", "hand"}, "hend", "head"},
      {{"l_knee", "a"}, "l_kn", "l_knee"},    // two edits: still close
      {{"l_knee", "a"}, "l_k", ""},           // three: too far
      {{"l_knee", "a"}, "l_kmxe", "l_knee"},  // two substitutions: close
      {{"l_knee", "a"}, "l_kmxx", ""},        // three substitutions: too far
      {{std::string(255, 'h') + "x", "a"},
       std::string(255, 'h') + "y",
       std::string(255, 'h') + "x"},
      {{std::string(256, 'h') + "x", "a"}, std::string(256, 'h') + "y", ""},
  };
  // The first two cases show that head wins over hand in either body order. hend is one edit from
  // both head and hand, so the third case shows the name first in body order winning a tie.
  for (const Case &c : cases) {
    Take take{Site(c.oldNames[0], "") + Site(c.oldNames[1], ""), "",
              kInput + Entry(c.capture, 1, 1, {"zrot"}), "walk.dat", "1\n"};
    TempDir dir;
    WriteTake(dir.path, take);
    RunResult r = Report(dir);
    ASSERT_EQ(r.status, 0) << r.out;
    // The hint appears only when a close name exists. The 256-character cases check the length at
    // which hints stop.
    const std::string line = "the capture entry names the joint '" + c.capture +
                             "', which the old body lacks" +
                             (c.hint.empty() ? "" : " (did you mean '" + c.hint + "'?)") +
                             ": its channels are not converted.\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << c.capture.size() << "\n" << r.out;
  }
}

// The facts table of a page or an index: each row's label and value, in order.
std::vector<std::pair<std::string, std::string>> FactRows(const std::string &page) {
  std::vector<std::pair<std::string, std::string>> rows;
  const std::string row = "<tr><th>", cell = "</th><td>", end = "</td></tr>";
  // The facts table is found by its class. Rows are read only up to the first closing table tag
  // after it.
  const size_t table = page.find("<table class=\"facts\">");
  const size_t last = page.find("</table>", table);
  // Each row has the form <tr><th>label</th><td>value</td></tr>. The loop stops at the first row
  // starting at or past the table's end, including when find returns npos.
  for (size_t at = page.find(row, table); at < last; at = page.find(row, at)) {
    at += row.size();
    const size_t label = page.find(cell, at), value = page.find(end, label);
    rows.emplace_back(page.substr(at, label - at),
                      page.substr(label + cell.size(), value - label - cell.size()));
    // Continues from this value's end, so the next search starts past the current row's label.
    at = value;
  }
  return rows;
}

// The page's fixed parts: the six headings in order, the facts table's rows, the
// paragraph of a clean take, the Content-Security-Policy, and the row labels' classes.
TEST(Report, PageHeadingsFactsAndRowLabels) {
  TempDir dir;
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", dir.path);
  ASSERT_EQ(Report(dir).status, 0);
  const std::string page = ReadFile(dir / "walk.dat.html");
  // Each heading is searched from the previous match, so the headings must appear in this order. A
  // missing heading leaves the start where it was, so the rest are still checked.
  size_t at = 0;
  for (const char *heading :
       {"<h1>What trelvin does to walk.dat</h1>", "<h2>What needs a look</h2>",
        "<h2>1. The run in numbers</h2>", "<h2>2. Joints in hierarchy order</h2>",
        "<h2>3. What trelvin ignores without a word</h2>",
        "<h2>4. Rotations before and after</h2>"}) {
    const size_t found = page.find(heading, at);
    EXPECT_NE(found, std::string::npos) << heading << " in its place";
    if (found != std::string::npos) at = found;
  }
  // The example's facts in order: 12 rows, 39 columns and the same class counts as the first test.
  const std::vector<std::pair<std::string, std::string>> facts = {
      {"Old body", "old.bod"},        {"New body", "new.bod"},
      {"Capture file", "walk.cap"},   {"Motion file", "walk.dat"},
      {"Recording read", "walk.dat"}, {"Rows", "12"},
      {"Row width", "39 columns"},    {"Joints corrected", "10"},
      {"Joints re-expressed", "1"},   {"Joints rounded only", "1"},
      {"Joints not converted", "0"}};
  EXPECT_EQ(FactRows(page), facts);
  // The text of kNothing without its newline fills the paragraph shown for a take with nothing to
  // look at.
  EXPECT_NE(page.find("<p class=\"nothing\">" + kNothing.substr(0, kNothing.size() - 1) +
                      "</p>"),
            std::string::npos);
  // The page declares a policy that loads nothing from elsewhere and allows only inline styles.
  EXPECT_NE(
      page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                "'none'; style-src 'unsafe-inline'\">"),
      std::string::npos);
  // 12 rows: labels 1, 5 and 10 under every figure; the first and last marked.
  EXPECT_NE(page.find("<span class=\"row first\" style=\"left:"), std::string::npos);
  // The label 10 closes its container, so it is the last label drawn.
  EXPECT_NE(page.find("\">10</span></div>"), std::string::npos);
  const size_t last = page.find("<span class=\"row last\"");
  ASSERT_NE(last, std::string::npos);
  // The text after the last label's opening tag starts with 10: a take of 12 rows labels up to 10,
  // not 12.
  EXPECT_EQ(page.substr(page.find('>', last) + 1, 2), "10");

  TempDir one;
  // One site corrected by 5 and one motion row.
  WriteTake(one.path, {Site("a", "0 1 0 0 0 0"), Site("a", "0 1 0 0 0 5"),
                       kInput + Entry("a", 1, 1, {"zrot"}), "walk.dat", "1\n"});
  ASSERT_EQ(Report(one).status, 0);
  EXPECT_NE(ReadFile(one / "walk.dat.html").find("<span class=\"row first last\""),
            std::string::npos)
      << "a take of one row: its one label both first and last";
}

}  // namespace

namespace {

// The state line says what trelvin's rerun does, and trelvin does it. With the record of
// the conversion: the conversion is refused, also with other line ends; one converted
// with other bodies, or edited since, is left alone; a new recording is converted with
// the earlier moved-aside file kept under the next free number. Without a record, the
// content decides, and a file in the row format is left alone with ways forward that
// remove nothing.
TEST(Report, TheStateLineSaysWhatARerunDoes) {
  TempDir dir;
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", dir.path);
  // trelvin converts the example once. Each case below starts from a copy of that folder,
  // including the record file of the run.
  ASSERT_EQ(RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"}).status, 0);
  const std::string converted = ReadFile(dir / "walk.dat");
  // The value of field `field` (from 0) of row 3 replaced, in the row format.
  auto edit = [&converted](int field, const char *value) {
    size_t at = 0;
    // Steps past two newlines to the start of row 3, then past field tabs. Field 0 is a position
    // and field 3 a rotation channel.
    for (int row = 1; row < 3; row++) at = converted.find('\n', at) + 1;
    for (int f = 0; f < field; f++) at = converted.find('\t', at) + 1;
    const size_t end = converted.find('\t', at);
    return converted.substr(0, at) + value + converted.substr(end);
  };
  std::string crlf = converted;
  // Each newline becomes CR LF. The search resumes two past the replaced spot to step over the
  // inserted pair.
  for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
    crlf.replace(at, 1, "\r\n");
  const std::string refused =
      " Running trelvin again refuses to convert it: remove walk.dat "
      "to convert again from ,walk.dat.";
  const std::string ways =
      " Running trelvin again leaves it alone: rename ,walk.dat to convert it as a new "
      "recording, or rename walk.dat to convert again from ,walk.dat.";
  // A one-site new.bod whose transform differs from the one the first conversion used.
  const std::string otherBody = "bgnsite\nname hip\nxfm 0 0 0 0 25 0\nendsite\n";
  struct Case {
    const char *what;
    std::string motion;
    bool record;          // the record of the first run stays
    std::string newBody;  // new.bod replaced, when not empty
    std::string line;
    const char *json;  // the JSON's state
    // Whether trelvin's next run rewrites walk.dat and keeps the earlier ,walk.dat as
    // ,walk.dat.~1~.
    bool convertedAgain;
  } cases[] = {
      {"the conversion", converted, true, "",
       "walk.dat is trelvin's conversion of ,walk.dat." + refused, "converted", false},
      {"the conversion with Windows line ends", crlf, true, "",
       "walk.dat is trelvin's conversion of ,walk.dat." + refused, "converted", false},
      {"the conversion, new.bod edited since", converted, true, otherBody,
       "walk.dat is trelvin's conversion of ,walk.dat, made with other bodies or "
       "settings. Running trelvin again leaves it alone; trelvin --reconvert converts it "
       "again from ,walk.dat.",
       "converted with other bodies", false},
      {"a rotation channel edited", edit(3, "-11.11"), true, "",
       "walk.dat changed since trelvin converted ,walk.dat." + ways,
       "changed since conversion", false},
      {"a position edited", edit(0, "-11.11"), true, "",
       "walk.dat changed since trelvin converted ,walk.dat." + ways,
       "changed since conversion", false},
      {"a new recording", "1 2 3\n4 5 6\n", true, "",
       "walk.dat is a new recording since trelvin converted ,walk.dat. Running trelvin "
       "again keeps ,walk.dat as ,walk.dat.~1~ and converts walk.dat.",
       "new recording since conversion", true},
      {"no record, a rotation channel edited", edit(3, "-11.11"), false, "",
       "walk.dat is not trelvin's conversion of ,walk.dat with these bodies: they differ "
       "from row 3 on, in rotation channels only (converted with other bodies, or "
       "edited)." +
           ways,
       "edited", false},
      {"no record, a position edited", edit(0, "-11.11"), false, "",
       "walk.dat is not trelvin's conversion of ,walk.dat: they differ from row 3 on, "
       "and "
       "it is in trelvin's row format (edited, or a re-recording in that format)." +
           ways,
       "edited", false},
      {"no record, a new recording", "1 2 3\n4 5 6\n", false, "",
       "walk.dat is not trelvin's conversion of ,walk.dat: they differ from row 1 on. "
       "Running trelvin again takes it for a new recording: it keeps ,walk.dat as "
       ",walk.dat.~1~ and converts walk.dat.",
       "edited", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir take;
    // A fresh copy per case, so one case's rerun cannot affect another.
    std::filesystem::copy(dir.path, take.path);
    WriteFile(take / "walk.dat", c.motion);
    // With the record file removed, the report and trelvin must decide by content alone.
    if (!c.record) std::filesystem::remove(take / ".trelvin.walk.dat");
    if (!c.newBody.empty()) WriteFile(take / "new.bod", c.newBody);
    RunResult r = Report(take, {"old.bod", "new.bod", "walk.cap", "r.html", "r.json"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n" + c.line + "\n"), std::string::npos) << r.out;
    EXPECT_NE(
        ReadFile(take / "r.json").find("\"state\": \"" + std::string(c.json) + "\""),
        std::string::npos);
    // Read before the rerun, so a kept copy can be compared with the file it came from.
    const std::string aside = ReadFile(take / ",walk.dat");
    ASSERT_EQ(RunTrelvin(take.path, {"old.bod", "new.bod", "walk.cap"}).status, 0);
    // trelvin must do what the report said it would do: rewrite walk.dat only in the cases marked
    // converted again.
    EXPECT_EQ(ReadFile(take / "walk.dat") != c.motion, c.convertedAgain);
    EXPECT_EQ(Exists(take / ",walk.dat.~1~"), c.convertedAgain);
    if (c.convertedAgain) {
      EXPECT_EQ(ReadFile(take / ",walk.dat.~1~"), aside);
    }
  }
}

}  // namespace

namespace {

// Many takes in one call, made to land in every group of the index: each take's page
// and JSON beside its motion file, the index and its JSON, every take once, in its group
// and order, links that resolve, and the JSON in agreement with the page (index.py).
TEST(Report, IndexOfManyTakes) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed: the index cannot be read";
  TempDir dir;
  WriteFile(dir / "old.bod", Site("wrap", "") + Site("turned", "0 1 0 0 0 0"));
  WriteFile(dir / "new.bod", Site("turned", "0 1 0 0 0 5"));
  const std::string layout =
      Entry("wrap", 1, 1, {"zrot"}) + Entry("turned", 2, 2, {"zrot"});
  // Writes a capture beside the bodies that points at takes/name.dat, then writes that motion
  // file.
  auto take = [&](const std::string &name, const std::string &motion) {
    std::filesystem::create_directories(dir / "takes");
    WriteFile(dir / (name + ".cap"), takefiles::Input("takes/" + name + ".dat") + layout);
    WriteFile(dir / ("takes/" + name + ".dat"), motion);
  };
  std::string made, recorded, calm, longer;
  // 60 rows each. In made, column 2 moves from -170 to -176 at row 30. In recorded, column 1 flips
  // from 179 to -179 at row 30. calm is constant. longer has a third number on row 7.
  for (int row = 1; row <= 60; row++) {
    made += std::string("10 ") + (row < 30 ? "-170" : "-176") + "\n";
    recorded += std::string(row < 30 ? "179" : "-179") + " 10\n";
    calm += "10 20\n";
    longer += row == 7 ? "10 20 30\n" : "10 20\n";
  }
  take("made", made);
  take("recorded", recorded);
  take("calm", calm);
  take("still", calm);
  take("longer", longer);
  // dir.dat is a directory, so that take cannot be read.
  WriteFile(dir / "dir.cap", takefiles::Input("takes/dir.dat") + layout);
  std::filesystem::create_directory(dir / "takes/dir.dat");
  // Names calm.dat through a second spelling of its path. It is reported once, under calm.cap, and
  // twin.cap is listed as unread.
  WriteFile(dir / "twin.cap", takefiles::Input("takes/../takes/calm.dat") + layout);
  // still.cap is converted by trelvin first, so its take reads as a conversion rather than a
  // preview.
  ASSERT_EQ(RunTrelvin(dir.path, {"old.bod", "new.bod", "still.cap"}).status, 0);
  // Snapshot of the takes folder: only pages and JSON may be added to it.
  const auto before = Files(dir / "takes");

  RunResult r = Report(
      dir, {"old.bod", "new.bod", "made.cap", "calm.cap", "missing.cap", "recorded.cap",
            "twin.cap", "longer.cap", "dir.cap", "still.cap", "all.html"});
  // Status 1 because three takes could not be read, while the others are still reported.
  EXPECT_EQ(r.status, 1) << "takes could not be read\n" << r.out;
  EXPECT_NE(
      r.out.find("made.cap:\nWrote the report 'takes/made.dat.html'.\n"
                 "Wrote the report 'takes/made.dat.json'.\n"
                 "Joints: 1 corrected, 0 re-expressed, 1 rounded only, 0 not converted.\n"
                 "Needs a look: 1 jump made by the conversion (the page lists them).\n"
                 "calm.cap:\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(
      r.out.find("still.cap:\nWrote the report 'takes/still.dat.html'.\n"
                 "Wrote the report 'takes/still.dat.json'.\n"
                 "Joints: 1 corrected, 0 re-expressed, 1 rounded only, 0 not converted.\n"
                 "takes/still.dat is trelvin's conversion of takes/,still.dat. Running "
                 "trelvin again refuses to convert it: remove takes/still.dat to convert "
                 "again from takes/,still.dat.\n" +
                 kNothing),
      std::string::npos)
      << r.out;
  // 3 unread (missing, twin, dir), 3 needing a look (made, recorded, longer), 2 clean (calm,
  // still). Of those read, 4 are previews and 1, still, is a conversion.
  EXPECT_NE(
      r.out.find("\nWrote the index 'all.html'.\nWrote the index 'all.json'.\n"
                 "3 takes could not be read, 3 need a look, 2 have nothing to look at. "
                 "Of those read: 4 previews, 1 converted (and still trelvin's result), "
                 "0 changed since.\n"),
      std::string::npos)
      << r.out;
  auto after = Files(dir / "takes");
  // Every readable take adds exactly its page and its JSON beside its motion file.
  for (const char *name : {"made", "recorded", "calm", "longer", "still"}) {
    EXPECT_TRUE(after.erase(std::string(name) + ".dat.html")) << name;
    EXPECT_TRUE(after.erase(std::string(name) + ".dat.json")) << name;
  }
  EXPECT_EQ(after, before) << "no input changed";

  // index.py runs from the take folder, so the index's relative links resolve from there.
  const std::string out =
      RunScript("cd '" + dir.path + "' && python3 " + std::string(TRELVIN_SOURCE_DIR) +
                "/tests/report/index.py all.html all.json");
  // Groups in order: could not be read, need a look, nothing to look at. Within the first two
  // groups the order is that of the report, not of the arguments.
  const std::vector<std::string> expected = {
      "heading\tCould not be read (3)",
      "heading\tNeed a look (3)",
      "heading\tNothing to look at (2)",
      "summary\t3 takes could not be read, 3 need a look, 2 have nothing to look at. Of "
      "those "
      "read: 4 previews, 1 converted (and still trelvin's result), 0 changed since.",
      "take\tunread\tmissing.cap\t\t: Could not open the capture file 'missing.cap'. "
      "Reason: " +
          dir.path + "/missing.cap: No such file or directory",
      "take\tunread\ttwin.cap\t\t: it names the motion file 'takes/../takes/calm.dat', "
      "which "
      "'calm.cap' of this call names too: it is reported once, there",
      "take\tunread\tdir.cap\t\t: The file 'takes/dir.dat' is not a regular file; it is "
      "left alone. Reason: " +
          testsupport::InFolder("@/takes/dir.dat: Is a directory", dir.path),
      "take\tlook\tlonger.cap\ttakes/longer.dat.html\t\xE2\x80\x94 1 ignored item, 1 row "
      "with "
      "dropped columns.1 row holds more numbers than the row width of 2 (row 7): the "
      "conversion drops column 3.preview; 60 rows; "
      "Joints: "
      "1 corrected, 0 re-expressed, 1 rounded only, 0 not converted.",
      "take\tlook\tmade.cap\ttakes/made.dat.html\t\xE2\x80\x94 1 jump made by the "
      "conversion."
      "Joint 'turned', column 2 (rotation about z), made by the conversion: a jump of "
      "more "
      "than 180 degrees at row 30.preview; 60 rows; Joints: 1 corrected, 0 re-expressed, "
      "1 "
      "rounded only, 0 not converted.",
      "take\tlook\trecorded.cap\ttakes/recorded.dat.html\t\xE2\x80\x94 1 jump already in "
      "the "
      "recording.Joint 'wrap', column 1 (rotation about z), already in the recording: a "
      "jump "
      "of more than 180 degrees at row 30.preview; 60 rows; Joints: 1 corrected, 0 "
      "re-expressed, 1 rounded only, 0 not converted.",
      "take\tclean\tcalm.cap\ttakes/calm.dat.html\t",
      "take\tclean\tstill.cap\ttakes/still.dat.html\t",
  };
  EXPECT_EQ(Lines(out), expected);
}

// The index puts takes that lost data first, then takes with jumps the conversion made,
// then takes whose findings are only the recording's own; each part by the size of
// its finding, largest first, then in argument order. The parts are counted at the top.
TEST(Report, IndexPutsLostDataFirstThenJumpsMadeThenTheRecordingsOwn) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed: the index cannot be read";
  TempDir dir;
  WriteFile(dir / "old.bod", Site("wrap", "") + Site("turned", "0 1 0 0 0 0"));
  WriteFile(dir / "new.bod", Site("turned", "0 1 0 0 0 5"));
  const std::string layout =
      Entry("wrap", 1, 1, {"zrot"}) + Entry("turned", 2, 2, {"zrot"});
  // Builds 60 rows from a per-row function.
  auto rows = [](const std::function<std::string(int)> &row) {
    std::string text;
    for (int r = 1; r <= 60; r++) text += row(r) + "\n";
    return text;
  };
  struct Take {
    const char *name;
    std::string motion;
    std::string extra = "";  // more capture lines
  } takes[] = {
      {"recorded",
       rows([](int r) { return std::string(r < 30 ? "179" : "-179") + " 10"; })},
      {"ghost", rows([](int) { return std::string("10 20"); }),
       Entry("ghost", 1, 1, {"zrot"})},
      {"made",
       rows([](int r) { return std::string("10 ") + (r < 30 ? "-170" : "-176"); })},
      {"word", rows([](int r) { return std::string(r == 9 ? "10 x" : "10 20"); })},
      {"recorded2", rows([](int r) {
         // -179 in rows 30 to 44 gives two recorded jumps, at rows 30 and 45.
         return std::string(r < 30 || r >= 45 ? "179" : "-179") + " 10";
       })},
      {"short", rows([](int r) { return std::string(r % 20 == 0 ? "10" : "10 20"); })},
      {"made2", rows([](int r) {
         // Two jumps made by the conversion, at rows 30 and 45.
         return std::string("10 ") + (r < 30 || r >= 45 ? "-170" : "-176");
       })},
      {"empty", ""},
      {"calm", rows([](int) { return std::string("10 20"); })},
  };
  std::vector<std::string> args = {"old.bod", "new.bod"};
  for (const Take &take : takes) {
    const std::string name = take.name;
    WriteFile(dir / (name + ".cap"),
              takefiles::Input(name + ".dat") + layout + take.extra);
    WriteFile(dir / (name + ".dat"), take.motion);
    args.push_back(name + ".cap");
  }
  WriteFile(dir / "nomotion.cap",
            takefiles::Input("nomotion.dat") + Entry("wrap", 1, 1, {"zrot"}));
  // nomotion's capture has no entry for turned, so the new body's turned receives no motion.
  WriteFile(dir / "nomotion.dat", "10\n20\n");
  args.push_back("nomotion.cap");
  RunResult r = Report(dir, args);
  // Every take could be read, so the call succeeds.
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string out =
      RunScript("cd '" + dir.path + "' && python3 " + std::string(TRELVIN_SOURCE_DIR) +
                "/tests/report/index.py trelvin-report.html trelvin-report.json");
  std::vector<std::string> order;
  for (const std::string &line : Lines(out)) {
    // Keeps the text from after "take\t" up to ".cap\t", that is the group and the take's name.
    if (line.rfind("take\t", 0) == 0)
      order.push_back(line.substr(5, line.find(".cap\t") - 5));
  }
  // Lost data first (empty, short, word, nomotion), then jumps made (made2 before made, two
  // against one), then the recording's own (recorded2, recorded, ghost), then clean.
  const std::vector<std::string> expected = {
      "look\tempty", "look\tshort", "look\tword",      "look\tnomotion",
      "look\tmade2", "look\tmade",  "look\trecorded2", "look\trecorded",
      "look\tghost", "clean\tcalm"};
  EXPECT_EQ(order, expected) << out;
  EXPECT_EQ(out.find("error\t"), std::string::npos) << out;
  for (const char *shown :
       {"\tempty.dat.html\t\xE2\x80\x94 no rows.The recording has no rows.preview",
        "\tshort.dat.html\t\xE2\x80\x94 3 rows shorter than the row width, 1 ignored "
        "item.short.dat: 3 rows are shorter",
        "\tword.dat.html\t\xE2\x80\x94 1 row with a word in place of a number, 1 "
        "ignored item.word.dat: 1 row holds a word",
        "\tghost.dat.html\t\xE2\x80\x94 1 ignored item.Ignored without a word: 1 item, "
        "listed on its page.preview"})
    EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
  const std::string page = ReadFile(dir / "trelvin-report.html");
  // The raw page writes the apostrophe as its numeric HTML reference.
  EXPECT_NE(page.find("Lost data: 4; Jumps made by the conversion: 2; Only the "
                      "recording&#39;s own findings: 3."),
            std::string::npos);
}

// --against: the rotation of each joint as trelvin writes it with the first new body
// and with the second, compared joint by joint. The figures match an independent
// computation from trelvin's own two outputs (quaternions of the Z-Y-X angles, the angle
// between them); only the joints whose rest rotation changed show a change; the gate
// ends the call with status 2 above its limit and says how many takes are.
TEST(Report, AgainstComparesTwoRetargetsJointByJoint) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed: the facts cannot be read";
  TempDir dir;
  // The two new bodies differ only in turned's last transform value and tilted's fourth, so only
  // those two joints can change.
  const std::string old = Site("same", "0 1 0 10 0 0") + Site("turned", "0 1 0 0 20 0") +
                          Site("tilted", "1 0 0 0 0 30");
  const std::string first = Site("same", "0 1 0 15 5 0") +
                            Site("turned", "0 1 0 0 25 5") +
                            Site("tilted", "1 0 0 0 0 40");
  const std::string second = Site("same", "0 1 0 15 5 0") +
                             Site("turned", "0 1 0 0 25 17.5") +
                             Site("tilted", "1 0 0 4 0 40");
  std::string motion;
  // 240 smooth rows per joint. |y| stays at most 88, so no row comes near gimbal lock.
  for (int row = 0; row < 240; row++) {
    for (int j = 0; j < 3; j++) {
      const double t = row * 0.05 + j;
      motion += std::to_string(170.0 * std::sin(t)) + " " +
                std::to_string(88.0 * std::sin(1.3 * t)) + " " +
                std::to_string(175.0 * std::cos(0.7 * t)) + (j == 2 ? "\n" : " ");
    }
  }
  const std::string capture = kInput + Entry("same", 1, 3, {"zrot", "yrot", "xrot"}) +
                              Entry("turned", 4, 6, {"zrot", "yrot", "xrot"}) +
                              Entry("tilted", 7, 9, {"zrot", "yrot", "xrot"});
  // Three copies of the take: a is converted with the first body, b with the second, and c is
  // compared by the report.
  for (const char *folder : {"a", "b", "c"}) {
    std::filesystem::create_directory(dir / folder);
    const std::string at = dir / folder;
    WriteFile(at + "/old.bod", old);
    WriteFile(at + "/new.bod", folder[0] == 'b' ? second : first);
    WriteFile(at + "/new2.bod", second);
    WriteFile(at + "/walk.cap", capture);
    WriteFile(at + "/walk.dat", motion);
  }
  // trelvin's own two results, and the angles between them computed here.
  ASSERT_EQ(RunTrelvin(dir / "a", {"old.bod", "new.bod", "walk.cap"}).status, 0);
  // Produces the two outputs that the independent computation compares.
  ASSERT_EQ(RunTrelvin(dir / "b", {"old.bod", "new.bod", "walk.cap"}).status, 0);
  // For each row the quaternion of each output's Z-Y-X angles and the angle between them, 2·acos
  // of the absolute dot product clamped to 1. Per joint it prints the largest angle, the mean and
  // every row's angle.
  const std::string independent = RunScript(
      "python3 -c '\n"
      "import math, sys\n"
      "def q(z, y, x):\n"
      "  h = [math.radians(a) / 2 for a in (z, y, x)]\n"
      "  cz, sz, cy, sy, cx, sx = (math.cos(h[0]), math.sin(h[0]), math.cos(h[1]),\n"
      "                            math.sin(h[1]), math.cos(h[2]), math.sin(h[2]))\n"
      "  return (cz*cy*cx + sz*sy*sx, cz*cy*sx - sz*sy*cx, cz*sy*cx + sz*cy*sx,\n"
      "          sz*cy*cx - cz*sy*sx)\n"
      "a = [list(map(float, l.split())) for l in open(sys.argv[1])]\n"
      "b = [list(map(float, l.split())) for l in open(sys.argv[2])]\n"
      "for j, name in enumerate((\"same\", \"turned\", \"tilted\")):\n"
      "  turns = []\n"
      "  for ra, rb in zip(a, b):\n"
      "    p, r = q(*ra[3*j:3*j+3]), q(*rb[3*j:3*j+3])\n"
      "    d = min(1.0, abs(sum(u * v for u, v in zip(p, r))))\n"
      "    turns.append(math.degrees(2 * math.acos(d)))\n"
      "  m = max(turns)\n"
      "  print(name, \"%.2f\" % m, \"%.2f\" % (sum(turns) / len(turns)),\n"
      "        \" \".join(\"%.4f\" % t for t in turns))\n"
      "' '" +
      (dir / "a/walk.dat") + "' '" + (dir / "b/walk.dat") + "'");

  RunOptions options;
  options.binary = TRELVIN_REPORT_BIN;
  // A gate of 7.5 degrees with both outputs named. A take above it ends the call with status 2.
  RunResult r = RunTrelvin(dir / "c",
                           {"--against", "new2.bod", "--fail-above", "7.5", "old.bod",
                            "new.bod", "walk.cap", "c.html", "c.json"},
                           options);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("Joints that change: 2 (2 of them with another correction).\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n1 take changes by more than 7.50 degrees.\n"),
            std::string::npos)
      << r.out;
  // Joints sorted into the fixed order same, turned, tilted, to line them up with the independent
  // output.
  const std::string facts = RunScript(
      "python3 -c 'import json,sys; f=json.load(open(sys.argv[1])); "
      "[print(j[\"name\"], \"%.2f\" % j[\"largestChange\"], \"%.2f\" % "
      "j[\"meanChange\"], "
      "j[\"largestRow\"]) for j in sorted(f[\"joints\"], key=lambda j: "
      "[\"same\", \"turned\", \"tilted\"].index(j[\"name\"]))]' '" +
      (dir / "c/c.json") + "'");
  // Rows that tie within the rounding may name another row of the same largest angle:
  // the row named holds the largest angle, as computed here.
  std::istringstream want(independent), got(facts);
  for (int j = 0; j < 3; j++) {
    std::string name, otherName;
    double largest, mean, otherLargest, otherMean;
    long long otherRow;
    want >> name >> largest >> mean;
    std::vector<double> turns(240);
    for (double &turn : turns) want >> turn;
    got >> otherName >> otherLargest >> otherMean >> otherRow;
    EXPECT_EQ(otherName, name);
    // Equal within 0.011, about the two decimals the facts keep.
    EXPECT_NEAR(otherLargest, largest, 0.011) << name << "\n" << facts;
    EXPECT_NEAR(otherMean, mean, 0.011) << name << "\n" << facts;
    ASSERT_TRUE(otherRow >= 1 && otherRow <= 240) << name;
    // The reported row is accepted if the independent angle at that row equals the largest.
    EXPECT_NEAR(turns[static_cast<size_t>(otherRow - 1)], largest, 0.011) << name;
    // A change above 0.005 must hold exactly for the two edited joints.
    EXPECT_EQ(largest > 0.005, name != "same") << name << ": only edited joints change";
  }
  const auto before = Files(dir / "c");
  // A gate of 40 degrees: no take is above it, so status 0, and only d.html is added.
  RunResult under = RunTrelvin(dir / "c",
                               {"--against", "new2.bod", "--fail-above", "40", "old.bod",
                                "new.bod", "walk.cap", "d.html"},
                               options);
  EXPECT_EQ(under.status, 0) << under.out;
  EXPECT_NE(under.out.find("\nNo take changes by more than 40.00 degrees.\n"),
            std::string::npos)
      << under.out;
  auto after = Files(dir / "c");
  after.erase("d.html");
  EXPECT_EQ(after, before) << "no input changed";
}

// --against with many takes: each take's page and JSON beside its motion file, an index
// that ranks the takes by their largest change, and the gate counting the takes above.
TEST(Report, AgainstManyTakesRankedByTheirLargestChange) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed: the index cannot be read";
  TempDir dir;
  // same is identical in both new bodies, little's last value goes from 5 to 7, and much gains 30
  // in its fourth value.
  WriteFile(dir / "old.bod", Site("same", "") + Site("little", "") + Site("much", ""));
  WriteFile(dir / "new.bod", Site("same", "0 0 0 0 0 5") + Site("little", "0 0 0 0 0 5") +
                                 Site("much", "0 0 0 0 0 5"));
  WriteFile(dir / "new2.bod", Site("same", "0 0 0 0 0 5") +
                                  Site("little", "0 0 0 0 0 7") +
                                  Site("much", "0 0 0 30 0 5"));
  for (const char *joint : {"same", "little", "much"}) {
    const std::string name = joint;
    WriteFile(dir / (name + ".cap"), takefiles::Input(name + ".dat") +
                                         Entry(joint, 1, 3, {"zrot", "yrot", "xrot"}));
    WriteFile(dir / (name + ".dat"), "10 20 30\n-40 50 60\n");
  }
  // A second spelling of much.dat, so twin.cap cannot be read.
  WriteFile(dir / "twin.cap", takefiles::Input("./much.dat") +
                                  Entry("much", 1, 3, {"zrot", "yrot", "xrot"}));
  RunResult r = Report(
      dir, {"--against", "new2.bod", "--fail-above", "5", "old.bod", "new.bod",
            "same.cap", "little.cap", "much.cap", "none.cap", "twin.cap", "all.html"});
  // Status 1 even though a take is above the gate: an unread take decides the status.
  EXPECT_EQ(r.status, 1) << "a take could not be read\n" << r.out;
  EXPECT_NE(r.out.find("\nWrote the index 'all.html'.\nWrote the index 'all.json'.\n"
                       "2 takes could not be read, 2 change, 1 does not change.\n"
                       "1 take changes by more than 5.00 degrees.\n"),
            std::string::npos)
      << r.out;
  const std::string out =
      RunScript("cd '" + dir.path + "' && python3 " + std::string(TRELVIN_SOURCE_DIR) +
                "/tests/report/index.py all.html all.json");
  std::vector<std::string> takes;
  for (const std::string &line : Lines(out)) {
    if (line.rfind("error\t", 0) == 0) ADD_FAILURE() << line;
    if (line.rfind("take\t", 0) == 0)
      takes.push_back(line.substr(0, line.find(".cap\t")));
  }
  // Unread takes first, then changed takes by their largest change (much before little), then the
  // unchanged take.
  const std::vector<std::string> expected = {"take\tunread\tnone", "take\tunread\ttwin",
                                             "take\tlook\tmuch", "take\tlook\tlittle",
                                             "take\tclean\tsame"};
  EXPECT_EQ(takes, expected) << out;
  // Comparison outputs carry .compared before their extension.
  EXPECT_TRUE(Exists(dir / "much.dat.compared.html"));
  EXPECT_TRUE(Exists(dir / "much.dat.compared.json"));
  // A gate of 45 degrees with every take readable gives status 0.
  RunResult within =
      Report(dir, {"--against", "new2.bod", "--fail-above", "45", "old.bod", "new.bod",
                   "same.cap", "little.cap", "much.cap"});
  EXPECT_EQ(within.status, 0) << within.out;
}

// --out DIR: every page, JSON and the index under DIR, at each motion file's path
// relative to the current folder (a path outside it kept whole), and the take folders
// left as they were; one take's page goes there too, and so does a comparison's.
TEST(Report, OutPutsEveryOutputUnderOneFolder) {
  if (!HavePython()) GTEST_SKIP() << "python3 is not installed: the index cannot be read";
  TempDir dir, elsewhere;
  WriteFile(dir / "old.bod", Site("a", "0 1 0 0 0 0"));
  WriteFile(dir / "new.bod", Site("a", "0 1 0 0 0 5"));
  std::filesystem::create_directories(dir / "takes/day1");
  std::filesystem::create_directories(dir / "takes/day2");
  const std::string layout = Entry("a", 1, 1, {"zrot"});
  WriteFile(dir / "one.cap", takefiles::Input("takes/day1/walk.dat") + layout);
  WriteFile(dir / "takes/day1/walk.dat", "1\n2\n");
  WriteFile(dir / "two.cap", takefiles::Input("takes/day2/run.dat") + layout);
  WriteFile(dir / "takes/day2/run.dat", "3\n4\n");
  // A motion file in another temporary folder, outside the current folder.
  WriteFile(dir / "far.cap", takefiles::Input(elsewhere / "far.dat") + layout);
  WriteFile(elsewhere / "far.dat", "5\n6\n");
  const auto before = Files(dir / "takes/day1"), beforeTwo = Files(dir / "takes/day2"),
             beforeFar = Files(elsewhere.path);

  RunResult r = Report(
      dir, {"--out", "review", "old.bod", "new.bod", "one.cap", "two.cap", "far.cap"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The outside path is kept whole beneath review.
  const std::string far = "review" + elsewhere.path + "/far.dat";
  for (const std::string &path :
       {std::string("review/takes/day1/walk.dat.html"),
        std::string("review/takes/day2/run.dat.json"), far + ".html", far + ".json",
        std::string("review/trelvin-report.html"),
        std::string("review/trelvin-report.json")})
    EXPECT_TRUE(Exists(dir / path)) << path << "\n" << r.out;
  EXPECT_NE(r.out.find("Wrote the report 'review/takes/day1/walk.dat.html'.\n"),
            std::string::npos)
      << r.out;
  // The take folders gain nothing: every output went under review.
  EXPECT_EQ(Files(dir / "takes/day1"), before);
  EXPECT_EQ(Files(dir / "takes/day2"), beforeTwo);
  EXPECT_EQ(Files(elsewhere.path), beforeFar);
  const std::string out = RunScript(
      "cd '" + dir.path + "' && python3 " + std::string(TRELVIN_SOURCE_DIR) +
      "/tests/report/index.py review/trelvin-report.html review/trelvin-report.json");
  EXPECT_EQ(out.find("error\t"), std::string::npos) << out;
  EXPECT_NE(out.find("take\tclean\tone.cap\ttakes/day1/walk.dat.html\t"),
            std::string::npos)
      << out;

  // A single take also places its page under the --out folder, at its motion file's relative path.
  RunResult one = Report(dir, {"--out", "single", "old.bod", "new.bod", "two.cap"});
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_TRUE(Exists(dir / "single/takes/day2/run.dat.html")) << one.out;
  // A comparison of new.bod against itself goes there too, with the compared suffix.
  RunResult compared = Report(
      dir, {"--out", "single", "--against", "new.bod", "old.bod", "new.bod", "two.cap"});
  EXPECT_EQ(compared.status, 0) << compared.out;
  EXPECT_TRUE(Exists(dir / "single/takes/day2/run.dat.compared.html")) << compared.out;
  EXPECT_EQ(Files(dir / "takes/day2"), beforeTwo);
}

// The options of the comparison: --fail-above needs a number and --against.
TEST(Report, AgainstOptionsAreChecked) {
  TempDir dir;
  // Each error is followed by the usage's first line.
  const std::string usage =
      "Usage: trelvin-report old.bod new.bod file.cap [report.html] [facts.json]\n";
  struct Case {
    std::vector<std::string> args;
    std::string first;
  } cases[] = {
      {{"--fail-above", "5", "old.bod", "new.bod", "walk.cap"},
       "The option '--fail-above' needs '--against'.\n"},
      {{"--against", "new2.bod", "--fail-above", "five", "old.bod", "new.bod",
        "walk.cap"},
       "The option '--fail-above' needs a number of degrees, not 'five'.\n"},
      {{"--against", "new2.bod", "--fail-above", "-1", "old.bod", "new.bod", "walk.cap"},
       "The option '--fail-above' needs a number of degrees, not '-1'.\n"},
      {{"--against"}, "The option '--against' needs a value.\n"},
  };
  for (const Case &c : cases) {
    RunResult r = Report(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.first;
    // Compares only the error and the usage's first line, ignoring the rest of the usage.
    EXPECT_EQ(r.out.substr(0, c.first.size() + usage.size()), c.first + usage) << r.out;
  }
}

// A take's page or JSON is checked against the inputs of every take of the call: a
// motion file (or a moved-aside file) of another take named like it is refused with the
// take's line, and that file stays as it was.
TEST(Report, ATakesOutputsNeverNameAnotherTakesInput) {
  struct Case {
    const char *other;  // the other take's motion file
    const char *aside;  // its moved-aside file, or null
    const char *line;
  } cases[] = {
      {"walk.dat.html", nullptr, "The report 'walk.dat.html' would overwrite an input."},
      {"walk.dat.json", nullptr, "The report 'walk.dat.json' would overwrite an input."},
      {"x.html", ",x.html", "The report ',x.html' would overwrite an input."},
  };
  for (const Case &c : cases) {
    TempDir dir;
    WriteFile(dir / "old.bod", Site("a", "0 1 0 0 0 0"));
    WriteFile(dir / "new.bod", Site("a", "0 1 0 0 0 5"));
    // In the first two cases a's motion file is walk.dat. In the third it is ,x, whose page would
    // be ,x.html.
    const std::string first = c.aside == nullptr ? "walk.dat" : ",x";
    WriteFile(dir / "a.cap", takefiles::Input(first) + Entry("a", 1, 1, {"zrot"}));
    WriteFile(dir / first, "1\n2\n");
    WriteFile(dir / "b.cap", takefiles::Input(c.other) + Entry("a", 1, 1, {"zrot"}));
    // b's motion file itself, or only its moved-aside copy ,x.html, which a's page would
    // overwrite.
    WriteFile(dir / (c.aside == nullptr ? c.other : c.aside), "3\n4\n");
    const auto before = Files(dir.path);
    RunResult r = Report(dir, {"old.bod", "new.bod", "a.cap", "b.cap"});
    EXPECT_EQ(r.status, 1) << c.other << ": " << r.out;
    EXPECT_NE(r.out.find("a.cap:\n" + std::string(c.line) + "\n"), std::string::npos)
        << c.other << ": " << r.out;
    auto after = Files(dir.path);
    // Every file that existed before still holds its content.
    for (const auto &[name, content] : before)
      EXPECT_EQ(after[name], content) << c.other << ": " << name << " was written";
  }
}

// Two takes whose pages would be one file (here two spellings of a folder, through a
// symbolic link, of takes that have only their moved-aside files) get pages of their own.
TEST(Report, TwoTakesWhosePagesWouldShareANameAreToldApart) {
  TempDir dir;
  WriteFile(dir / "old.bod", Site("a", "0 1 0 0 0 0"));
  WriteFile(dir / "new.bod", Site("a", "0 1 0 0 0 5"));
  std::filesystem::create_directory(dir / "y");
  // x is a symbolic link to y, so x/walk.dat and y/walk.dat name one file, of which only the
  // moved-aside copy exists.
  std::filesystem::create_directory_symlink("y", dir / "x");
  WriteFile(dir / "y/,walk.dat", "1\n2\n");
  WriteFile(dir / "a.cap", takefiles::Input("x/walk.dat") + Entry("a", 1, 1, {"zrot"}));
  WriteFile(dir / "b.cap", takefiles::Input("y/walk.dat") + Entry("a", 1, 1, {"zrot"}));
  RunResult r = Report(dir, {"old.bod", "new.bod", "a.cap", "b.cap"});
  EXPECT_EQ(r.status, 0) << r.out;
  // a's page keeps the plain name.
  EXPECT_NE(r.out.find("a.cap:\nWrote the report 'x/walk.dat.html'.\n"
                       "Wrote the report 'x/walk.dat.json'.\n"),
            std::string::npos)
      << r.out;
  // b's page would land on the same file, so it takes the number 2.
  EXPECT_NE(r.out.find("b.cap:\nWrote the report 'y/walk.dat.2.html'.\n"
                       "Wrote the report 'y/walk.dat.2.json'.\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(Exists(dir / "y/walk.dat.html"));
  EXPECT_TRUE(Exists(dir / "y/walk.dat.2.html"));
}

// A take whose worker dies (here at a file size limit, writing its conversion) is listed
// with its reason; the others complete; the call exits with 1.
TEST(Report, IndexListsATakeWhoseWorkerDied) {
  TempDir dir;
  WriteFile(dir / "old.bod", Site("a", "0 1 0 0 0 0"));
  WriteFile(dir / "new.bod", Site("a", "0 1 0 0 0 5"));
  std::string big;
  for (int row = 0; row < 40000; row++) big += "1\n";
  WriteFile(dir / "big.cap", takefiles::Input("big.dat") + Entry("a", 1, 1, {"zrot"}));
  WriteFile(dir / "big.dat", big);
  WriteFile(dir / ",big.dat", big);  // converted: its conversion is written to compare
  WriteFile(dir / "small.cap",
            takefiles::Input("small.dat") + Entry("a", 1, 1, {"zrot"}));
  WriteFile(dir / "small.dat", "1\n2\n");
  RunOptions options;
  options.binary = TRELVIN_REPORT_BIN;
  // 200 KiB limit. big's moved-aside copy makes its take a conversion, whose comparison file
  // outgrows the limit.
  options.fileSizeLimit = 200 << 10;
  options.killAtFileSizeLimit = true;
  RunResult r =
      RunTrelvin(dir.path, {"old.bod", "new.bod", "big.cap", "small.cap"}, options);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Exists(dir / "small.dat.html")) << "the other take completes";
  // The dead worker leaves no page behind.
  EXPECT_FALSE(Exists(dir / "big.dat.html"));
  const std::string index = ReadFile(dir / "trelvin-report.html");
  // The index names the signal number that ended the worker.
  EXPECT_NE(index.find("<b>big.cap</b>: its worker was ended by signal " +
                       std::to_string(SIGXFSZ)),
            std::string::npos)
      << index.substr(index.find("<section"));
  EXPECT_NE(
      r.out.find("1 take could not be read, 0 need a look, 1 has nothing to look at."),
      std::string::npos)
      << r.out;
}

// The index's fixed parts: its facts table, the sentence of each group that is empty
// and of no other, and links to takes in a folder whose name has a space, URL-escaped.
TEST(Report, IndexFactsEmptyGroupsAndEscapedLinks) {
  TempDir dir;
  WriteFile(dir / "old.bod", Site("wrap", "") + Site("turned", "0 1 0 0 0 0"));
  WriteFile(dir / "new.bod", Site("turned", "0 1 0 0 0 5"));
  std::filesystem::create_directory(dir / "day 3");
  // 40 rows each. calm has no finding. made's column 2 moves from -170 to -176 at row 20, a jump
  // made by the conversion.
  std::string calm, made;  // nothing to look at; a jump made by the conversion
  for (int row = 1; row <= 40; row++) {
    calm += "10 20\n";
    made += std::string("10 ") + (row < 20 ? "-170" : "-176") + "\n";
  }
  // calm and quiet share one motion text, but their files differ.
  for (const auto &[name, motion] :
       {std::pair{"calm", calm}, std::pair{"quiet", calm}, std::pair{"made", made}}) {
    const std::string take = name;
    WriteFile(dir / (take + ".cap"), takefiles::Input("day 3/" + take + ".dat") +
                                         Entry("wrap", 1, 1, {"zrot"}) +
                                         Entry("turned", 2, 2, {"zrot"}));
    WriteFile(dir / ("day 3/" + take + ".dat"), motion);
  }
  const std::string everyRead = "<p>Every take could be read.</p>",
                    noLook = "<p>No take needs a look.</p>",
                    allLook = "<p>Every take that could be read needs a look.</p>";
  struct Case {
    std::vector<std::string> captures;
    bool everyRead, noLook, allLook;
    std::vector<std::pair<std::string, std::string>> facts;
    const char *link;  // an href the index holds
  } cases[] = {
      {{"calm.cap", "quiet.cap"},
       true,
       true,
       false,
       {{"Old body", "old.bod"}, {"New body", "new.bod"}, {"Takes", "2"}, {"Rows", "80"}},
       "href=\"day%203/calm.dat.html\""},
      {{"calm.cap", "made.cap"},
       true,
       false,
       false,
       {{"Old body", "old.bod"}, {"New body", "new.bod"}, {"Takes", "2"}, {"Rows", "80"}},
       "href=\"day%203/made.dat.html\""},
      {{"made.cap", "missing.cap"},
       false,
       false,
       true,
       {{"Old body", "old.bod"}, {"New body", "new.bod"}, {"Takes", "2"}, {"Rows", "40"}},
       "href=\"day%203/made.dat.html\""},
  };
  // Cases: both takes clean, one clean and one needing a look, one needing a look and one
  // unreadable. Rows counts only takes that were read.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.captures.back());
    std::vector<std::string> args = {"old.bod", "new.bod"};
    args.insert(args.end(), c.captures.begin(), c.captures.end());
    RunResult r = Report(dir, args);
    // Status follows whether every take could be read.
    EXPECT_EQ(r.status, c.everyRead ? 0 : 1) << r.out;
    const std::string index = ReadFile(dir / "trelvin-report.html");
    EXPECT_EQ(FactRows(index), c.facts);
    EXPECT_EQ(index.find(everyRead) != std::string::npos, c.everyRead);
    EXPECT_EQ(index.find(noLook) != std::string::npos, c.noLook);
    EXPECT_EQ(index.find(allLook) != std::string::npos, c.allLook);
    // The space in "day 3" is URL-escaped in each link.
    EXPECT_NE(index.find(c.link), std::string::npos)
        << index.substr(index.find("<section"));
  }
}

// A worker that dies after it sent its take's summary: the take is not listed as read;
// the index says it could not be read and why, and the call fails.
TEST(Report, IndexListsATakeWhoseWorkerDiedAfterItsSummary) {
  TempDir dir;
  WriteFile(dir / "old.bod", Site("a", "0 1 0 0 0 0"));
  WriteFile(dir / "new.bod", Site("a", "0 1 0 0 0 5"));
  for (const char *name : {"one", "two"}) {
    const std::string take = name;
    WriteFile(dir / (take + ".cap"),
              takefiles::Input(take + ".dat") + Entry("a", 1, 1, {"zrot"}));
    WriteFile(dir / (take + ".dat"), "1\n2\n");
  }
  RunOptions options;
  options.binary = TRELVIN_REPORT_BIN;
  // Prefix words set TRELVIN_KILL_AT_EXIT=1 for the run, which makes each worker end by SIGKILL
  // after its summary.
  options.prefix = testsupport::ShimWords("TRELVIN_KILL_AT_EXIT=1");
  RunResult r =
      RunTrelvin(dir.path, {"old.bod", "new.bod", "one.cap", "two.cap"}, options);
  EXPECT_EQ(r.status, 1) << r.out;
  // one's page was reported written before its worker was killed.
  EXPECT_NE(r.out.find("Wrote the report 'one.dat.html'.\n"), std::string::npos)
      << "the worker got as far as its summary\n"
      << r.out;
  // Both takes count as unread despite their summaries.
  EXPECT_NE(
      r.out.find("2 takes could not be read, 0 need a look, 0 have nothing to look at."),
      std::string::npos)
      << r.out;
  const std::string index = ReadFile(dir / "trelvin-report.html");
  for (const char *take : {"one", "two"})
    EXPECT_NE(
        index.find("<b>" + std::string(take) +
                   ".cap</b>: its worker was ended by signal " + std::to_string(SIGKILL)),
        std::string::npos)
        << take << "\n"
        << index.substr(index.find("<section"));
}

// An index that cannot be written fails the call and says which.
TEST(Report, AnIndexThatCannotBeWrittenIsNamed) {
  TempDir dir;
  WriteFile(dir / "old.bod", Site("a", "0 1 0 0 0 0"));
  WriteFile(dir / "new.bod", Site("a", "0 1 0 0 0 5"));
  for (const char *name : {"one", "two"}) {
    const std::string take = name;
    WriteFile(dir / (take + ".cap"),
              takefiles::Input(take + ".dat") + Entry("a", 1, 1, {"zrot"}));
    WriteFile(dir / (take + ".dat"), "1\n2\n");
  }
  // The index's page, then its JSON, each in a folder that does not exist.
  for (const char *index : {"no/index.html", "no/index.json"}) {
    RunOptions options;
    options.binary = TRELVIN_REPORT_BIN;
    RunResult r = RunTrelvin(
        dir.path, {"old.bod", "new.bod", "one.cap", "two.cap", index}, options);
    EXPECT_EQ(r.status, 1) << index << ": " << r.out;
    EXPECT_NE(r.out.find("Could not write the index '" + std::string(index) + "'.\n"),
              std::string::npos)
        << index << ": " << r.out;
  }
}

}  // namespace

namespace {

// Ctrl-C during a many-takes call: every worker ends, the call ends by the signal, no
// index is written, and the only files added are whole pages and JSON of takes that
// completed (each parses to its end).
TEST(Report, IndexInterruptedLeavesNothingHalfWritten) {
  TempDir dir;
  WriteFile(dir / "old.bod", Site("a", "0 1 0 0 0 0"));
  WriteFile(dir / "new.bod", Site("a", "0 1 0 0 0 5"));
  std::string motion;
  // 60000 rows per take and 100 takes, so the call is still running when the signal comes.
  for (int row = 0; row < 60000; row++) motion += std::to_string(row % 360) + "\n";
  std::vector<std::string> args = testsupport::ProgramWords(TRELVIN_REPORT_BIN);
  args.push_back("old.bod");
  args.push_back("new.bod");
  for (int k = 0; k < 100; k++) {
    const std::string name = "t" + std::to_string(k);
    WriteFile(dir / (name + ".cap"),
              takefiles::Input(name + ".dat") + Entry("a", 1, 1, {"zrot"}));
    WriteFile(dir / (name + ".dat"), motion);
    args.push_back(name + ".cap");
  }
  const auto before = Files(dir.path);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child runs the binary in the take folder. 127 marks a child that could not get there.
    if (chdir(dir.path.c_str()) != 0) _exit(127);
    testsupport::DefaultStopSignals();
    // stdout goes to /dev/null, so the parent need not read a pipe while it waits.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit ends a child whose exec failed without running the parent's exit handlers or flushing
    // its buffers a second time.
    _exit(127);
  }
  // Waits half a second, then sends SIGINT as Ctrl-C would.
  usleep(500 * 1000);
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The call must end by the signal itself, not with an exit status.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_FALSE(Exists(dir / "trelvin-report.html"));
  EXPECT_FALSE(Exists(dir / "trelvin-report.json"));
  auto after = Files(dir.path);
  int pages = 0;
  for (const auto &[name, text] : before) after.erase(name);
  for (const auto &[name, text] : after) {
    // Only names ending in .dat.html or .dat.json may be new.
    const bool page = name.size() > 9 && name.substr(name.size() - 9) == ".dat.html";
    const bool json = name.size() > 9 && name.substr(name.size() - 9) == ".dat.json";
    EXPECT_TRUE(page || json) << name << " is no take's output";
    if (page) {
      pages++;
      // A whole page ends with its closing html tag and a newline.
      EXPECT_EQ(text.substr(text.size() - 8), "</html>\n") << name << " is whole";
    }
    if (json) {
      // A whole JSON file ends with its closing brace and a newline.
      EXPECT_EQ(text.substr(text.size() - 2), "}\n") << name << " is whole";
    }
  }
  // Fewer than 100 pages shows the signal came before the end of the call.
  EXPECT_LT(pages, 100) << "the call was stopped before its end";
}

}  // namespace

namespace {

// A motion file (or moved-aside file) that is no regular file is no recording: the
// report says so with the reason, status 1, writes nothing and never waits on a FIFO.
TEST(Report, AMotionFileThatIsNoRegularFileIsRefused) {
  for (const char *name : {"walk.dat", ",walk.dat"}) {
    TempDir dir;
    WriteFile(dir / "old.bod", Site("hip", "0 0 0 10 0 0"));
    WriteFile(dir / "new.bod", Site("hip", "0 0 0 0 0 0"));
    WriteFile(dir / "walk.cap", kInput + takefiles::Entry("hip", 1, 1, {"xrot"}));
    // For the moved-aside case walk.dat is a regular file and ,walk.dat is the pipe.
    if (std::string(name) == ",walk.dat") WriteFile(dir / "walk.dat", "1\n");
    ASSERT_EQ(mkfifo((dir / name).c_str(), 0666), 0);
    const std::map<std::string, std::string> before = Files(dir.path);
    RunOptions options;
    options.binary = TRELVIN_REPORT_BIN;
    // A timeout, so a run that opened the pipe and waited would end instead of hanging.
    options.timeoutSeconds = 10;
    RunResult r = RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"}, options);
    EXPECT_EQ(r.out, "The file '" + std::string(name) +
                         "' is not a regular file; it is left alone.\n" +
                         testsupport::ReasonLine(dir.path, name, "Is a named pipe"))
        << name;
    EXPECT_EQ(r.status, 1) << name;
    // Files never reads the pipe, so the snapshots compare without blocking.
    EXPECT_EQ(Files(dir.path), before) << name;
  }
}

}  // namespace
