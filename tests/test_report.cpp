// trelvin-report end to end: the binary reports on small takes written inline, and the
// page is read back with a real HTML parser (tests/report/page.py, Python's html.parser),
// which also checks that the markup nests and loads nothing. Cases that need python3
// skip without it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// The capture text that takes here begin with, built by takefiles::Input for walk.dat; cases that
// need another motion file write their own bgninput block in its place instead of appending to it.
const std::string kInput = takefiles::Input("walk.dat");

// With no arguments the binary gets the three usual inputs and no report name, so the page lands
// in walk.dat.html, the name the tests read back; passing args replaces all three, which is how a
// report or facts path is added.
RunResult Report(const TempDir &dir, std::vector<std::string> args = {}) {
  RunOptions options;
  options.binary = TRELVIN_REPORT_BIN;
  if (args.empty()) args = {"old.bod", "new.bod", "walk.cap"};
  return RunTrelvin(dir.path, args, options);
}

// Every regular file of the directory with its content.
std::map<std::string, std::string> Files(const std::string &dir) {
  // Keyed by file name, so comparing a snapshot taken before a run with one taken after it catches
  // any file added, removed or rewritten; only the directory's top level is listed.
  std::map<std::string, std::string> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // A directory or other non-regular entry gets a marker instead of content, so a case that
    // makes walk.dat a directory still compares equal before and after.
    files[name] =
        entry.is_regular_file() ? ReadFile(entry.path().string()) : "(not a file)";
  }
  return files;
}

// Runs an empty python3 program through the shell with all output discarded; an exit status of 0
// is the only sign that python3 is usable.
bool HavePython() {
  return std::system("python3 -c '' >/dev/null 2>&1") == 0;
}

// What page.py read from the page: its lines by kind.
struct Page {
  // Each vector collects the rest of every page.py line of that kind, in the order page.py printed
  // them.
  std::vector<std::string> errors, findings, joints, ignored, figures;
  // Parallel to figures: index i holds the plot lines printed after the i-th figure line and
  // before the next one.
  std::vector<std::vector<std::string>> plots;  // per figure, its channels' plot lines
  std::string text;
};

// Runs page.py on the page and sorts its tab-separated output by the leading kind; a page.py that
// exits non-zero, or reports any error line, fails the calling test, but the parsed Page is still
// returned.
Page ReadPage(const std::string &path) {
  Page page;
  const std::string command = "python3 " + std::string(TRELVIN_SOURCE_DIR) +
                              "/tests/report/page.py '" + path + "'";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "could not run " << command;
    return page;
  }
  std::string output;
  // The output is read in 64 KiB blocks until fread returns 0, so output of any length is
  // collected before pclose.
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, got);
  // pclose yields page.py's exit status, so a page that fails its markup or geometry checks fails
  // here even when every line parsed.
  EXPECT_EQ(pclose(pipe), 0) << command;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // A line with no tab gives npos, and npos + 1 wraps to 0, so kind and rest both become the
    // whole line and match no kind.
    const std::string::size_type tab = line.find('\t');
    const std::string kind = line.substr(0, tab), rest = line.substr(tab + 1);
    if (kind == "error") page.errors.push_back(rest);
    if (kind == "finding") page.findings.push_back(rest);
    if (kind == "joint") page.joints.push_back(rest);
    if (kind == "ignored") page.ignored.push_back(rest);
    // Each figure line opens an empty plot list, so the plot lines that follow it attach to that
    // figure; a plot line seen before any figure is dropped.
    if (kind == "figure") {
      page.figures.push_back(rest);
      page.plots.emplace_back();
    }
    if (kind == "plot" && !page.plots.empty()) page.plots.back().push_back(rest);
    // Only the last text line is kept; page.py is expected to print the page's text once.
    if (kind == "text") page.text = rest;
  }
  // The streamed message reads errors.front(), which runs only when the expectation fails, that
  // is, when the list is non-empty.
  EXPECT_TRUE(page.errors.empty()) << page.errors.front();
  return page;
}

// One field of a plot line ("marks" of "columns=100\t...\tmarks=115").
std::string Field(const std::string &plot, const std::string &name) {
  // Looks up name= only where it starts the line or follows a tab, so "marks" never matches inside
  // a longer key that ends in marks.
  const std::string key = name + "=";
  std::string::size_type at = plot.find(key);
  // Each rejected match resumes the search one character further on until a match at a field
  // boundary or npos.
  while (at != std::string::npos && at != 0 && plot[at - 1] != '\t')
    at = plot.find(key, at + 1);
  // An absent field yields "(no name)" rather than "", so a test expecting an empty value fails
  // when the field is missing altogether.
  if (at == std::string::npos) return "(no " + name + ")";
  at += key.size();
  // For the last field find returns npos, and npos - at still runs substr to the end;
  // "columns=100\tmarks=115" with "marks" yields "115".
  return plot.substr(at, plot.find('\t', at) - at);
}

// The closing stdout line of a run with no findings, appended to the expected output of the runs
// on the shipped example.
const std::string kNothing =
    "Nothing needs a look: no jumps of more than 180 degrees, no rows near gimbal lock, "
    "nothing ignored, and every joint of the new body receives motion.\n";

// The stdout lines after the report's path and the joint counts.
std::vector<std::string> Lines(const std::string &out) {
  // Every line of out is returned, none skipped; callers that want only the lines after the
  // report's path and the joint counts drop them themselves.
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The shipped example, converted as a preview: stdout, the page's joint table and its figures are
// checked, and the directory gains only the page.
TEST(Report, TheExampleNamesEveryJointAndLeavesItsDirectoryAlone) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  TempDir dir;
  // Copies the example's files into the fresh directory, so the run never touches the source tree.
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", dir.path);
  const auto before = Files(dir.path);
  RunResult r = Report(dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "Wrote the report 'walk.dat.html'.\nJoints: 10 corrected, 1 re-expressed, 1 "
            "rounded only, 0 not converted.\n" +
                kNothing);
  EXPECT_EQ(r.err, "");
  auto after = Files(dir.path);
  // The page is the one file expected to be new; dropping it before the comparison turns any other
  // added or changed file into a failure.
  after.erase("walk.dat.html");
  EXPECT_EQ(after, before) << "only the report was added";

  Page page = ReadPage(dir / "walk.dat.html");
  const std::string oldBody = ReadFile(dir / "old.bod");
  // Walks every "name " in the old body and takes the rest of that line (the +5 skips "name "), so
  // each joint name of the body must appear somewhere in the page text.
  for (size_t at = oldBody.find("name "); at != std::string::npos;
       at = oldBody.find("name ", at + 1)) {
    const std::string name = oldBody.substr(at + 5, oldBody.find('\n', at) - at - 5);
    EXPECT_NE(page.text.find(name), std::string::npos) << name;
  }
  // Twelve rows, one per joint: the 10 corrected, 1 re-expressed and 1 rounded only that stdout
  // counts.
  EXPECT_EQ(page.joints.size(), 12u);
  // Eleven figures, the 10 corrected joints plus the 1 re-expressed one; the rounded-only joint is
  // not plotted.
  ASSERT_EQ(page.figures.size(), 11u) << "one figure per corrected or re-expressed joint";
  // Each figure carries three plot lines, one per channel.
  for (const auto &plots : page.plots) EXPECT_EQ(plots.size(), 3u);
  EXPECT_NE(page.text.find("Nothing was ignored."), std::string::npos);
  EXPECT_NE(page.text.find("Preview: trelvin has not run."), std::string::npos);
  EXPECT_NE(page.text.find("(not plotted)hips."), std::string::npos) << "hips is listed";
  // No negative zero is printed anywhere on the page.
  EXPECT_EQ(page.text.find("-0.00"), std::string::npos);
}

// Every joint is exactly one class: corrected (a correction that is not the identity),
// re-expressed (the identity, rotations not in z, y, x slot order), rounded only (the
// identity in z, y, x order, whatever the values), not converted (no rotation in the row).
TEST(Report, TheJointTableAndTheClasses) {
  // Ten old-body sites chosen so each class appears: positions only, a real correction, two-slot
  // and one-slot rotations, identities in z-x and x-z order, a repeated axis, and joints without
  // motion.
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  Take take;
  take.oldBody = Site("root", "0 90 0 0 0 0") + Site("turned", "0 10 0 30 0 0") +
                 Site("bone", "0 -40 0 0 0 0") + Site("twist", "0 5 0 0 0 0") +
                 Site("only_old", "0 0 0 10 0 0") + Site("xz", "") + Site("zx", "") +
                 Site("unlisted", "") + Site("zz", "") + Site("spare", "");
  // only_old and spare are missing here, so their table rows show "no" and an identity correction;
  // unlisted has a site but no capture entry, hence its "none" ranges.
  take.newBody = Site("root", "0 90 0 0 0 0") + Site("turned", "0 10 0 0 0 0") +
                 Site("bone", "6 -40 0 0 0 0") + Site("twist", "0 5 0 0 0 175") +
                 Site("xz", "0 0 0 0 0 0") + Site("zx", "0 0 0 0 0 0") +
                 Site("unlisted", "0 0 0 0 0 0") + Site("zz", "0 0 0 0 0 0");
  // Columns 1 to 18 in entry order: root 1-3, turned 4-6, bone 7-8, twist 9, only_old 10-12, xz
  // 13-14, zx 15-16, zz 17-18; no column is unowned.
  take.capture = kInput + Entry("root", 1, 3, {"xpos", "ypos", "zpos"}) +
                 Entry("turned", 4, 6, {"zrot", "yrot", "xrot"}) +
                 Entry("bone", 7, 8, {"xrot", "zrot"}) + Entry("twist", 9, 9, {"zrot"}) +
                 Entry("only_old", 10, 12, {"zrot", "yrot", "xrot"}) +
                 Entry("xz", 13, 14, {"xrot", "zrot"}) + Entry("zx", 15, 16, {"zrot", "xrot"}) +
                 Entry("zz", 17, 18, {"zrot", "zrot"});
  // only_old's -200 is written as 160: a change of 360, no change as an angle.
  take.motion = "0 0 0 10 0 0 5 5 1 -200 2 3 10 20 20 10 10 20\n";
  TempDir dir;
  WriteTake(dir.path, take);
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out;
  Page page = ReadPage(dir / "walk.dat.html");
  // The byte string the table prints in the two change columns of joints that are not converted.
  const std::string none = "\xE2\x80\x93";
  const std::vector<std::string> expected = {
      "root\tnot converted\t" + none + "\t" + none + "\tyes\t0.00°, 0.00°, 0.00°\tno\tno\t1–3\t"
      "1:xpos 2:ypos 3:zpos",
      "turned\tcorrected\t29.62°\t30.00°\tyes\t0.00°, 0.00°, 30.00°\tno\tno\t4–6\t"
      "4:zrot 5:yrot 6:xrot",
      "bone\tcorrected\t8.51°\t8.54°\tyes\t8.53°, 0.00°, 0.00°\tyes\tno\t7–8\t7:xrot 8:zrot",
      "twist\trounded only\t0.00°\t0.00°\tyes\t0.00°, 0.00°, 0.00°\tno\tyes\t9–9\t9:zrot",
      "only_old\trounded only\t0.00°\t0.00°\tno\tidentity: 0.00°, 0.00°, 0.00°\tno\tno\t10–12\t"
      "10:zrot 11:yrot 12:xrot",
      "xz\tre-expressed\t0.59°\t3.40°\tyes\t0.00°, 0.00°, 0.00°\tno\tno\t13–14\t13:xrot 14:zrot",
      "zx\trounded only\t0.00°\t0.00°\tyes\t0.00°, 0.00°, 0.00°\tno\tno\t15–16\t15:zrot 16:xrot",
      "unlisted\tnot converted\t" + none + "\t" + none + "\tyes\t0.00°, 0.00°, 0.00°\tno\tno\tnone\tnone",
      "zz\tre-expressed\t20.00°\t0.00°\tyes\t0.00°, 0.00°, 0.00°\tno\tno\t17–18\t17:zrot 18:zrot",
      "spare\tnot converted\t" + none + "\t" + none + "\tno\tidentity: 0.00°, 0.00°, 0.00°\tno\tno\tnone\t"
      "none",
  };
  // Each expected row is the ten cells of one joint, in the old body's order, joined by tabs.
  EXPECT_EQ(page.joints, expected);
  // Ten joints in all: turned and bone corrected, xz and zz re-expressed, twist, only_old and zx
  // rounded only, and root, unlisted and spare not converted.
  EXPECT_EQ(r.out,
            "Wrote the report 'walk.dat.html'.\n"
            "Joints: 2 corrected, 2 re-expressed, 3 rounded only, 3 not converted.\n"
            "1 joint of the new body receives no motion (no column of the row is "
            "theirs): 'unlisted'.\n");
  EXPECT_EQ(page.findings,
            std::vector<std::string>{"#joints\t1 joint of the new body receives no motion "
                                     "(no column of the row is theirs): 'unlisted'."});
  // Figures come in table order among the plotted joints: turned, bone, xz, zz.
  ASSERT_EQ(page.figures.size(), 4u) << "the corrected and re-expressed joints";
  EXPECT_EQ(page.figures[0], "turned: corrected, largest change 29.62°, pose change 30.00°\t");
  EXPECT_EQ(page.figures[2], "xz: re-expressed, largest change 0.59°, pose change 3.40°\t");
  // The page's text concatenates element texts without separators, so the heading and the list of
  // rounded-only joints run together.
  EXPECT_NE(page.text.find("(not plotted)twist, only_old, zx."), std::string::npos);
  // The two adjacent literals join into one string, mirroring the concatenated heading and list in
  // the page text.
  EXPECT_NE(page.text.find("Joints not converted" "root, unlisted, spare."), std::string::npos);
  EXPECT_EQ(page.text.find("-0.00"), std::string::npos);
}

// Every kind of ignored input, each once, and the stdout and the page list them in the same order
// with the same words.
TEST(Report, EveryKindOfIgnoredLine) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  Take take;
  // hips is defined twice in the old body and l_knee twice in the new one; tail exists only in the
  // new body, so it is both ignored and left without motion.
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
  // Rows of 15 columns, except row 2 with only three numbers and row 3 with a word in its third
  // column.
  take.motion =
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n"
      "1 2 3\n"
      "1 2 x 4\n"
      "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n";
  TempDir dir;
  WriteTake(dir.path, take);
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out;
  // The eleven ignored items, body lines first, then capture lines, then the joint outside the row
  // and the motion file's findings.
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
  // lines[0] and lines[1] are the report's path and the joint counts; the header and the no-motion
  // finding follow.
  EXPECT_EQ(lines[2], "Ignored without a word: 11 items, listed below.");
  EXPECT_EQ(lines[3],
            "1 joint of the new body receives no motion (no column of the row is theirs): "
            "'tail'.");
  // Dropping those four leaves exactly the eleven listed items.
  lines.erase(lines.begin(), lines.begin() + 4);
  EXPECT_EQ(lines, expected);
  Page page = ReadPage(dir / "walk.dat.html");
  EXPECT_EQ(page.ignored, expected) << "the page lists the same lines";
  // Two findings: the ignored header and the new-body joint tail, which gets no motion.
  ASSERT_EQ(page.findings.size(), 2u);
  EXPECT_EQ(page.findings[0], "#ignored\tIgnored without a word: 11 items, listed below.");
}

// Two findings, one jump and one lock, each checked on stdout, in the page's findings list, on its
// figure's caption and as plot marks or shading.
TEST(Report, FindingsComeFirstAndMarkExactlyTheirRows) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  // One zrot channel with the identity correction: 181 is written as -179, so the
  // converted angle jumps by 358 at row 57 and nowhere else; the joint is only rounded,
  // but plotted for its jump. A second joint, corrected by -5 about z, is near gimbal
  // lock (89.5 about y) in rows 10 to 12 only. A third is corrected and has no finding.
  Take take;
  take.oldBody = Site("calm", "0 1 0 0 0 0") + Site("hand", "") + Site("neck", "0 1 0 0 0 0");
  take.newBody = Site("calm", "0 1 0 0 0 5") + Site("hand", "") + Site("neck", "0 1 0 0 0 5");
  take.capture = kInput + Entry("calm", 1, 1, {"zrot"}) + Entry("hand", 2, 2, {"zrot"}) +
                 Entry("neck", 3, 5, {"zrot", "yrot", "xrot"});
  // Row layout: calm in column 1, hand in column 2 (179 until row 56, 181 from row 57), neck in 3
  // to 5 with 89.5 about y in rows 10 to 12 only.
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
  EXPECT_EQ(r.out, "Wrote the report 'walk.dat.html'.\nJoints: 2 corrected, 0 re-expressed, "
                   "1 rounded only, 0 not converted.\n" +
                       findings[0] + "\n" + findings[1] + "\n");
  Page page = ReadPage(dir / "walk.dat.html");
  EXPECT_EQ(page.findings, (std::vector<std::string>{"#plot-1\t" + findings[0],
                                                     "#plot-2\t" + findings[1]}));
  ASSERT_EQ(page.figures.size(), 3u);
  // Figures with findings come first, in the order of their findings, so hand precedes neck
  // although neck is corrected.
  EXPECT_EQ(page.figures[0], "hand: rounded only, largest change 0.00°, pose change 0.00°\t" + findings[0]);
  EXPECT_EQ(page.figures[1], "neck: corrected, largest change 5.00°, pose change 5.00°\t" + findings[1]);
  EXPECT_EQ(page.figures[2], "calm: corrected, largest change 5.00°, pose change 5.00°\t")
      << "joints with findings first";
  ASSERT_EQ(page.plots[0].size(), 1u);
  // 100 rows map to 100 pixel columns, so row 57 is column 56 and the mark is 2 * 56 + 1 = 113.
  EXPECT_EQ(Field(page.plots[0][0], "marks"), "113") << "column 56 of 100: row 57";
  EXPECT_EQ(Field(page.plots[0][0], "shade"), "");
  ASSERT_EQ(page.plots[1].size(), 3u);
  for (const std::string &plot : page.plots[1]) {
    EXPECT_EQ(Field(plot, "marks"), "") << plot;
    // Locked rows 10 to 12 are columns 9 to 11: start 2 * 9 = 18, width 2 * 3 = 6.
    EXPECT_EQ(Field(plot, "shade"), "18+6") << "columns 9 to 11: rows 10 to 12";
  }
}

// The report reads the take before trelvin runs, after it runs, after the converted file is
// edited, and when only the moved-aside recording is left.
TEST(Report, TheThreeStatesOfTheRecording) {
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  TempDir dir;
  std::filesystem::copy(std::string(TRELVIN_SOURCE_DIR) + "/examples", dir.path);
  const std::string recording = ReadFile(dir / "walk.dat");
  const std::string counts =
      "Wrote the report 'walk.dat.html'.\nJoints: 10 corrected, 1 re-expressed, 1 rounded "
      "only, 0 not converted.\n";
  const std::string rerun =
      " Running trelvin again refuses to convert it: remove walk.dat to convert again from "
      ",walk.dat.";

  RunResult before = Report(dir);
  EXPECT_EQ(before.out, counts + kNothing) << "a preview says nothing of the motion file";
  Page previewPage = ReadPage(dir / "walk.dat.html");
  EXPECT_NE(previewPage.text.find("Preview: trelvin has not run."), std::string::npos);

  // The real conversion leaves walk.dat converted and keeps the recording as ,walk.dat, which the
  // later reports compare against.
  ASSERT_EQ(RunTrelvin(dir.path, {"old.bod", "new.bod", "walk.cap"}).status, 0);
  const std::string converted = ReadFile(dir / "walk.dat");
  RunResult intact = Report(dir);
  EXPECT_EQ(intact.out,
            counts + "walk.dat is trelvin's conversion of ,walk.dat." + rerun + "\n" +
                kNothing);
  Page first = ReadPage(dir / "walk.dat.html");
  // The report reads the recording from ,walk.dat once it exists, so its joint table and figures
  // match the preview's.
  EXPECT_EQ(first.joints, previewPage.joints)
      << "the same recording, read under ,walk.dat";
  EXPECT_EQ(first.figures, previewPage.figures);
  EXPECT_NE(first.text.find("Recording read,walk.dat"), std::string::npos);

  std::string edited = converted;
  // The byte three characters into row 2 is swapped between 9 and 8, so it changes whatever its
  // value, and the report finds a difference from row 2 on.
  edited[edited.find('\n') + 3] = edited[edited.find('\n') + 3] == '9' ? '8' : '9';
  WriteFile(dir / "walk.dat", edited);
  RunResult changed = Report(dir);
  EXPECT_EQ(changed.out,
            counts +
                "walk.dat is not trelvin's conversion of ,walk.dat: they differ "
                "from row 2 on. Running trelvin again takes it for a new recording: it "
                "keeps ,walk.dat as ,walk.dat.~1~ and converts walk.dat.\n" +
                kNothing);
  Page page = ReadPage(dir / "walk.dat.html");
  EXPECT_NE(page.text.find("they differ from row 2 on"), std::string::npos);

  // With walk.dat gone only ,walk.dat remains, the fourth state; the report goes to aside.html so
  // no walk.dat.html is written.
  std::remove((dir / "walk.dat").c_str());
  RunResult asideOnly = Report(dir, {"old.bod", "new.bod", "walk.cap", "aside.html"});
  EXPECT_EQ(asideOnly.out,
            "Wrote the report 'aside.html'.\nJoints: 10 corrected, 1 re-expressed, 1 "
            "rounded only, 0 not converted.\nOnly ,walk.dat exists: trelvin's next run "
            "converts it again into walk.dat.\n" +
                kNothing);
  // The moved-aside file still holds the recording byte for byte, and no run recreated walk.dat.
  EXPECT_EQ(ReadFile(dir / ",walk.dat"), recording) << "no input was touched";
  EXPECT_FALSE(Exists(dir / "walk.dat"));
}

// Every failure exits with status 1, prints the exact message naming the file at fault, and leaves
// the directory as it found it.
TEST(Report, FailuresNameTheFile) {
  // A take whose conversion (120 kB) outgrows a file size limit of 32 kB.
  const std::string oneChannel = kInput + Entry("a", 1, 1, {"zrot"});
  std::string longTake;
  // 20000 rows of "1\n": a 40000-byte motion file on one channel.
  for (int row = 0; row < 20000; row++) longTake += "1\n";
  struct Case {
    const char *what;
    std::vector<std::string> args;
    std::string capture;  // replaces walk.cap when not empty
    std::string out;
    bool motionIsDirectory = false;
    std::string motion = "1\n";
    // The cases that don't set it keep -1; only the write-error case sets a limit.
    long fileSizeLimit = -1;
  } cases[] = {
      {"missing old body",
       {"none.bod", "new.bod", "walk.cap"},
       "",
       "File:\tCould not open the file 'none.bod'.\nCould not open the old body file "
       "'none.bod'.\n"},
      {"missing new body",
       {"old.bod", "none.bod", "walk.cap"},
       "",
       "File:\tCould not open the file 'none.bod'.\nCould not open the new body file "
       "'none.bod'.\n"},
      {"missing capture file",
       {"old.bod", "new.bod", "none.cap"},
       "",
       "File:\tCould not open the file 'none.cap'.\nCould not open the capture file "
       "'none.cap'.\n"},
      {"missing motion file",
       {"old.bod", "new.bod", "walk.cap"},
       "bgninput\nfilename gone.dat\nendinput\n",
       "File:\tCould not open the file 'gone.dat'.\nCould not open the motion file "
       "'gone.dat'.\n"},
      {"no filename line",
       {"old.bod", "new.bod", "walk.cap"},
       "object joint body.a\n",
       "The capture file 'walk.cap' names no motion file.\n"},
      {"a report that cannot be written",
       {"old.bod", "new.bod", "walk.cap", "no/r.html"},
       "",
       "Could not write the report 'no/r.html'.\n"},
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
       "File I/O:\tAn error occured while reading line 1 of the file 'walk'.\n",
       true},
      {"a write error on the temporary conversion",
       {"old.bod", "new.bod", "walk.cap"},
       oneChannel,
       "Could not write the conversion of 'walk.dat' to a temporary file.\n",
       false,
       longTake,
       32 << 10},
  };
  for (const Case &c : cases) {
    TempDir dir;
    // A one-site take; the directory case passes an empty motion file name where the others pass
    // walk.dat, then makes walk.dat a directory.
    WriteTake(dir.path, {Site("a", ""), "", c.capture.empty() ? kInput : c.capture,
                         c.motionIsDirectory ? "" : "walk.dat", c.motion});
    if (c.motionIsDirectory) std::filesystem::create_directory(dir / "walk.dat");
    // Taken after the inputs are written, so the comparison after the run catches any report,
    // temporary file or moved-aside file left behind.
    const auto before = Files(dir.path);
    RunOptions options;
    options.binary = TRELVIN_REPORT_BIN;
    options.fileSizeLimit = c.fileSizeLimit;
    RunResult r = RunTrelvin(dir.path, c.args, options);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(Files(dir.path), before) << c.what << ": nothing was left behind";
  }
}

// The page's size follows the plots' width, not the take's length, and long or
// unbroken lines are read in bounded blocks and counted as the conversion counts them.
TEST(Report, SizeIsBoundedAndRowsAreCountedAsTrelvinCounts) {
  TempDir shortTake, longTake;
  ASSERT_TRUE(TakeWrite(shortTake.path, 3000, 1, false));
  ASSERT_TRUE(TakeWrite(longTake.path, 12000, 1, false));
  RunOptions options;
  options.binary = TRELVIN_REPORT_BIN;
  const std::vector<std::string> args = {"old.bod", "new.bod", "take.cap"};
  ASSERT_EQ(RunTrelvin(shortTake.path, args, options).status, 0);
  ASSERT_EQ(RunTrelvin(longTake.path, args, options).status, 0);
  const double small = static_cast<double>(ReadFile(shortTake / "take.dat.html").size());
  const double large = static_cast<double>(ReadFile(longTake / "take.dat.html").size());
  EXPECT_LT(large, 5e6);
  // Four times the rows may grow the page by less than 15 percent.
  EXPECT_LT(large / small, 1.15)
      << small << " bytes for 3000 rows, " << large << " for 12000";

  TempDir dir;
  // Five rows: "1 2"; a 3 MiB run of 7s then 5; 400000 copies of "1 "; an empty row; "3 4" with no
  // final newline, so the report's Rows cell reads 5 and only the empty row 4 is short.
  std::string motion = "1 2\n" + std::string(3 << 20, '7') + " 5\n";
  for (int i = 0; i < 400000; i++) motion += "1 ";
  motion += "\n\n3 4";  // no newline after the last row
  WriteTake(dir.path, {Site("a", ""), "", kInput + Entry("a", 1, 2, {"zrot", "xrot"}),
                       "walk.dat", motion});
  RunResult r = Report(dir);
  ASSERT_EQ(r.status, 0) << r.out;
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
  for (int rows : {1, 7, 100, 5000}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    Take take;
    // Every joint but `jump` is corrected by 5 degrees about z, so all are plotted.
    for (const char *name : {"flat", "ramp", "blank", "lock"}) {
      take.oldBody += Site(name, "0 1 0 0 0 0");
      take.newBody += Site(name, "0 1 0 0 0 5");
    }
    take.oldBody += Site("jump", "");
    take.capture = kInput + Entry("flat", 1, 1, {"xrot"}) + Entry("ramp", 2, 2, {"xrot"}) +
                   Entry("blank", 3, 3, {"xrot"}) +
                   Entry("lock", 4, 6, {"zrot", "yrot", "xrot"}) +
                   Entry("jump", 7, 7, {"zrot"});
    // The jump lands in the middle row: 7 rows give row 4, 100 give row 51.
    const int jumpRow = rows / 2 + 1;
    for (int row = 1; row <= rows; row++) {
      // A single row takes -400 outright instead of dividing by rows - 1, which would be zero.
      const double ramp = rows == 1 ? -400.0 : -400.0 + 800.0 * (row - 1) / (rows - 1);
      const bool locked = row == 1 || (row >= 10 && row <= 12);
      // Columns: flat 12.5, ramp, blank nan, lock's three rotations, and jump's 179 before jumpRow
      // and 181 from it.
      take.motion += "12.5 " + std::to_string(ramp) + " nan 0 " +
                     (locked ? "89.5" : "20") + " 0 " +
                     (rows > 1 && row >= jumpRow ? "181" : "179") + "\n";
    }
    TempDir dir;
    WriteTake(dir.path, take);
    RunResult r = Report(dir);
    ASSERT_EQ(r.status, 0) << r.out;
    Page page = ReadPage(dir / "walk.dat.html");
    // jump has no correction and is plotted only for its jump, which one row cannot hold, so one
    // row gives four figures.
    ASSERT_EQ(page.figures.size(), rows > 1 ? 5u : 4u) << "jump is plotted for its jump";
    std::map<std::string, std::vector<std::string>> plots;
    // Figures are keyed by the joint name before the caption's first colon, so checks need not
    // depend on figure order.
    for (size_t i = 0; i < page.figures.size(); i++)
      plots[page.figures[i].substr(0, page.figures[i].find(':'))] = page.plots[i];
    const int columns = std::min(rows, 800);  // pixel columns of the time axis
    // Row to pixel column in integer arithmetic: with 5000 rows over 800 columns, row 10 maps to 9
    // * 800 / 5000 = 1.
    auto column = [&](long long row) { return (row - 1) * columns / rows; };
    for (const auto &[name, channels] : plots) {
      for (const std::string &plot : channels) {
        EXPECT_EQ(Field(plot, "columns"), std::to_string(columns)) << name;
        const std::string labels = Field(plot, "rows");
        EXPECT_EQ(labels.substr(0, 1), "1") << name;
        // The last row label must reach at least half the take, so the labels span it.
        EXPECT_GE(std::stoll(labels.substr(labels.rfind(',') + 1)), (rows + 1) / 2)
            << name << ": the labels span the take";
        if (name != "blank") {
          EXPECT_EQ(Field(plot, "strokes"), "1,1") << name;
        }
      }
    }
    EXPECT_EQ(Field(plots["blank"][0], "strokes"), "0,0") << "nothing drawn";
    const std::string ramp = Field(plots["ramp"][0], "grid");
    // The ramp's grid runs from top to bottom: the last value at or below -400, the first at or
    // above 400, or -400 for one row.
    EXPECT_LE(std::stoi(ramp.substr(ramp.rfind(',') + 1)), -400) << ramp;
    EXPECT_GE(std::stoi(ramp.substr(0, ramp.find(','))), rows > 1 ? 400 : -400) << ramp;
    for (const std::string &plot : plots["flat"]) EXPECT_EQ(Field(plot, "zero"), "");

    // Shading over the columns of the locked rows, on every channel of the joint.
    std::string shade;
    // Builds the expected shading as runs of adjacent locked columns, each written as 2 * start +
    // 2 * width; 100 rows give "0+2,18+6", 5000 rows put rows 1 and 10 to 12 in columns 0 and 1
    // and give "0+4".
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
      // Resumes after the run just written so each run is emitted once.
      c = end;
    }
    for (const std::string &plot : plots["lock"]) EXPECT_EQ(Field(plot, "shade"), shade);
    if (rows > 1) {
      // A jump marks the odd pixel at the middle of its column: 100 rows, row 51, column 50, mark
      // 101.
      EXPECT_EQ(Field(plots["jump"][0], "marks"), std::to_string(2 * column(jumpRow) + 1));
    }
  }
}

}  // namespace

namespace {

// Every count the report cuts at a limit, at the limit and one past it: the exact
// standard output lines, and the page's line where the page cuts too.
TEST(Report, CountsAtAndPastTheirLimits) {
  // Each limit is hit exactly and passed by one; the case records stdout's exact lines and count,
  // and text the page must hold or lack.
  if (!HavePython())
    GTEST_SKIP() << "python3 is not installed: the page cannot be parsed";
  struct Case {
    std::string what;
    Take take;
    std::vector<std::string> lines;  // lines that standard output holds, exactly
    size_t outLines;                 // standard output's line count
    std::string pageText;            // text the page holds, or empty
    std::string absentText = "Not plotted";  // text the page lacks
  };
  std::vector<Case> cases;
  // Joins from, from + step, ... up to to with commas; list(1, 15, 2) gives the eight odd columns
  // 1 to 15.
  auto list = [](int from, int to, int step) {
    std::string text;
    for (int i = from; i <= to; i += step) text += (i == from ? "" : ", ") + std::to_string(i);
    return text;
  };
  const std::string found = "Ignored without a word: 1 item, listed below.";
  // Eight short rows are all listed; the ninth becomes "and 1 more".
  for (int shortRows : {8, 9}) {
    Take take{Site("a", ""), "", kInput + Entry("a", 1, 2, {"zrot", "xrot"}), "walk.dat", ""};
    for (int row = 0; row < shortRows; row++) take.motion += "1\n";
    take.motion += "1 2\n";
    cases.push_back({std::to_string(shortRows) + " short rows", take,
                     {found, "walk.dat: " + std::to_string(shortRows) +
                                 " rows are shorter than the row width of 2 (rows " +
                                 list(1, 8, 1) + (shortRows > 8 ? " and 1 more" : "") +
                                 "): the missing channels are read as 0."},
                     4, ""});
  }
  // Joint j owns column 2j, so each odd column from 1 to 2 * ranges - 1 stands alone; nine ranges
  // list eight and add one.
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
    cases.push_back({std::to_string(ranges) + " ranges of columns of no joint", take,
                     {found, "walk.dat: columns that belong to no joint pass through "
                             "unchanged: " +
                                 list(1, 15, 2) + (ranges > 8 ? " and 1 more ranges" : "") +
                                 "."},
                     4, ""});
  }
  for (int notes : {1000, 1001}) {
    // Rows without numbers: the row is 0 wide, so a number would be dropped (a finding).
    Take take{Site("a", ""), "", kInput, "walk.dat", "\n"};
    for (int i = 0; i < notes; i++) take.capture += "object joint body.b\n";
    Case c{std::to_string(notes) + " ignored lines", take,
           {"Ignored without a word: " + std::to_string(notes) + " items, listed below.",
            "walk.cap line 4: the capture entry names the joint 'b', which the old body "
            "lacks: its channels are not converted.",
            "walk.cap line 1003: the capture entry names the joint 'b', which the old body "
            "lacks: its channels are not converted."},
           static_cast<size_t>(notes) + 3, ""};
    // The item past the limit is not listed but summed up in one closing line.
    if (notes > 1000) {
      c.lines.push_back(
          "and 1 more ignored lines of the bodies and the capture file, not listed.");
    }
    cases.push_back(c);
  }
  // The page lists 2000 joints; past that the last listed is j1999 and the rest is summed up.
  for (int joints : {2000, 2001}) {
    Take take{"", "", kInput, "walk.dat", "\n"};
    for (int j = 0; j < joints; j++) take.oldBody += Site("j" + std::to_string(j), "");
    cases.push_back({std::to_string(joints) + " joints", take,
                     {"Joints: 0 corrected, 0 re-expressed, 0 rounded only, " +
                      std::to_string(joints) + " not converted."},
                     3, joints > 2000 ? "and 1 more joints." : "j1999not converted",
                     joints > 2000 ? "j2000not converted" : "more joints"});
  }
  for (int columns : {1000, 1001}) {
    // Joints of three rotations, corrected, and the last joint's one or two.
    Take take{"", "", kInput, "walk.dat", ""};
    // 333 joints of three rotations fill columns 1 to 999, so the last joint takes 1 column at
    // 1000 and 2 at 1001.
    const int joints = 334;
    for (int j = 0; j < joints; j++) {
      const std::string name = std::string("j") + std::to_string(j);
      take.oldBody += Site(name, "0 1 0 0 0 0");
      take.newBody += Site(name, "0 1 0 0 0 5");
      // count is 3 for all but the last joint, which gets columns - 999.
      const int count = j + 1 < joints ? 3 : columns - 3 * (joints - 1);
      const std::vector<std::string> all = {"zrot", "yrot", "xrot"};
      take.capture += Entry(name, 3 * j + 1, 3 * j + count,
                            std::vector<std::string>(all.begin(), all.begin() + count));
    }
    for (int i = 0; i < columns; i++) take.motion += "1 ";
    take.motion += "\n";
    cases.push_back({std::to_string(columns) + " rotation columns", take,
                     {"Joints: 334 corrected, 0 re-expressed, 0 rounded only, 0 not "
                      "converted."},
                     3,
                     columns > 1000 ? "Not plotted, as the page would grow too large: j333."
                                    : "",
                     columns > 1000 ? "j333corrected5" : "not traced"});
  }
  // Every finding reaches stdout, but the page lists at most 12; the 13th becomes "and 1 more".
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
    // Two rows: 179 in every column, then 181, which comes out as -179, giving each joint one jump
    // at row 2.
    take.motion = first + "\n" + second + "\n";
    cases.push_back({std::to_string(jumps) + " findings", take,
                     {"Joint 'j" + std::to_string(jumps) + "', column " +
                      std::to_string(jumps) +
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
  // A name with a quote, a backslash, valid multibyte UTF-8 and one byte that is not UTF-8, to
  // check JSON escaping and byte handling.
  const std::string odd = "q\"b\\\xC3\xA9\xFF";
  Take take;
  take.oldBody = Site("hand", "") + Site("neck", "0 1 0 0 0 0") + Site(odd, "");
  take.newBody = Site("neck", "0 1 0 0 0 5") + Site("tail", "0 0 0 0 0 0");
  take.capture = kInput + Entry("hand", 1, 1, {"zrot"}) +
                 Entry("neck", 2, 4, {"zrot", "yrot", "xrot"}) + Entry(odd, 5, 5, {"xpos"});
  // Twenty rows: hand's column jumps from 179 to 181 at row 7, neck is near lock in rows 10 to 12,
  // and the odd name's column holds 1.
  for (int row = 1; row <= 20; row++) {
    take.motion += std::string(row < 7 ? "179" : "181") + " 0 " +
                   (row >= 10 && row <= 12 ? "89.5" : "20") + " 0 1\n";
  }
  TempDir dir;
  WriteTake(dir.path, take);
  const auto before = Files(dir.path);
  // A fourth argument ending in .json writes the facts instead of a page, so facts.json is the
  // only new file.
  RunResult r = Report(dir, {"old.bod", "new.bod", "walk.cap", "facts.json"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Wrote the report 'facts.json'.");
  auto after = Files(dir.path);
  after.erase("facts.json");
  EXPECT_EQ(after, before) << "only the facts were written, no page";

  const std::string command = "python3 " + std::string(TRELVIN_SOURCE_DIR) +
                              "/tests/report/facts.py '" + (dir / "facts.json") + "'";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ASSERT_EQ(pclose(pipe), 0) << output;
  // The lines facts.py prints, one per fact; its repr doubles the backslash and the stray byte
  // comes back replaced.
  const std::vector<std::string> expected = {
      "state\tpreview\tNone",
      "rows\t20\t5",
      "counts\t1\t0\t1\t1",
      "joint\t'hand'\trounded only\tFalse\t0.0,0.0,0.0\t0.0\t1z:1:7\t",
      "joint\t'neck'\tcorrected\tTrue\t-5.0,0.0,0.0\t5.0\t\t3:10-12",
      "joint\t'q\"b\\\\é\xEF\xBF\xBD'\tnot converted\tFalse\t0.0,0.0,0.0\tNone\t\t",
      "finding\tJoint 'hand', column 1 (rotation about z), made by the conversion: a jump "
      "of more than 180 degrees at row 7.",
      "finding\tJoint 'neck': 3 rows near gimbal lock (y within 1 degree of 90): rows 10-12 "
      "(3).",
      "finding\tIgnored without a word: 1 item, listed below.",
      "finding\t1 joint of the new body receives no motion (no column of the row is "
      "theirs): 'tail'.",
      "noMotion\t'tail'",
      "ignored\tnew.bod\t6\tnew.bod line 6: the site 'tail' names no joint of the old body: "
      "it is ignored.",
  };
  EXPECT_EQ(Lines(output), expected);
}

}  // namespace

namespace {

// The page stays under 5 MB however wide the take: 700 corrected joints with names of
// 200 characters and a jump in nearly every pixel column of every plot.
TEST(Report, SizeIsBoundedForManyJoints) {
  // Stress on width: 2100 rotation columns and 2000 rows with jumps almost everywhere, the page
  // still under 5 MB.
  Take take;
  take.capture = kInput;
  const int joints = 700;
  for (int j = 0; j < joints; j++) {
    std::string name = "joint" + std::to_string(j);
    // Every name padded with x to 200 characters, so long names count toward the page size.
    name += std::string(200 - name.size(), 'x');
    take.oldBody += Site(name, "0 1 0 0 0 0");
    take.newBody += Site(name, "0 1 0 0 0 5");
    take.capture += Entry(name, 3 * j + 1, 3 * j + 3, {"zrot", "yrot", "xrot"});
  }
  unsigned state = 1;
  for (int row = 0; row < 2000; row++) {
    for (int c = 0; c < 3 * joints; c++) {
      // A fixed linear congruential sequence from seed 1, so every run writes the same take.
      state = state * 1103515245u + 12345u;
      // state >> 16 lies in 0 to 65535, so the value lies in -200 to 199; steps between rows often
      // exceed 180, giving jumps.
      take.motion += std::to_string(static_cast<int>(state >> 16) % 400 - 200) + " ";
    }
    take.motion += "\n";
  }
  TempDir dir;
  WriteTake(dir.path, take);
  RunResult r = Report(dir);
  // Only the first 1000 characters of stdout go into a failure message, which could otherwise be
  // huge.
  ASSERT_EQ(r.status, 0) << r.out.substr(0, 1000);
  const size_t size = ReadFile(dir / "walk.dat.html").size();
  EXPECT_LT(size, 5000000u);
  // The lower bound shows the plots were drawn, not dropped to stay small.
  EXPECT_GT(size, 2000000u) << "the plots are drawn";
}

}  // namespace
