// BoReport: what a retargeting run does to a take, gathered for a report. The three
// inputs are read by the run's own readers (BoRun) into the readers' record
// (BoRunInputs), which moves no file; the recording is converted row by row by the
// run's own plan as it is read, and the two are traced side by side (BoReportTake).
// Nothing in the inputs' directories is renamed, written or removed; the only file
// made is the report, written by BoReportPage.
//
// The recording is the motion file before trelvin has run, and the moved-aside file
// after it; when both exist, the motion file is compared with the conversion.
#ifndef TRELVIN_BOREPORT_H
#define TRELVIN_BOREPORT_H

#include <set>
#include <string>
#include <vector>

#include "BbVector.h"
#include "BoReportTake.h"
#include "BoRun.h"

// Where the take stands.
typedef enum _BoReportState {
  BoReportPreview,         // no moved-aside file: the motion file is the recording
  BoReportConverted,       // both exist, and the motion file is the conversion
  BoReportEdited,          // both exist, and the motion file differs from the conversion
  BoReportMovedAsideOnly,  // only the moved-aside file: trelvin's rerun would convert it
  // From the record of trelvin's conversion (BoRecord), where there is one:
  BoReportOtherBodies,   // the recorded conversion, made with other bodies or settings
  BoReportChangedSince,  // the motion file changed since trelvin converted it
  BoReportNewRecording   // the motion file is a new recording since the conversion
} BoReportState;

// The number of states.
constexpr int BO_REPORT_STATES = 7;

// What the conversion does to a joint; every joint is exactly one of these.
typedef enum _BoReportClass {
  BoReportCorrected,    // its correction matrix is not the identity
  BoReportReExpressed,  // identity, but its rotations are not in z, y, x slot order
  BoReportRoundedOnly,  // identity and z, y, x slots: only the two decimals change
  BoReportNotConverted  // no rotation channel inside the row
} BoReportClass;

// One joint of the run, in hierarchy order.
typedef struct _BoReportJoint {
  const BoJoint *joint = nullptr;
  bool inNewBody = false;      // the new body gave its rest values
  BbVector correction = {};    // the correction matrix as Z-Y-X angles: about z, y, x
  bool directionTurn = false;  // the turn of the bone's direction applied
  bool twistLimit = false;     // the twist limit applied
  int rotations = 0;           // rotation channels inside the row
  int traced = 0;              // those of them traced for the plots
  bool changed = false;        // the conversion changes some of its rotation values
  BoReportClass kind = BoReportNotConverted;
  bool inRow = false;          // some channel of it lies inside the row
  double largestChange = 0.0;  // of its traced rotation channels, in degrees
  double poseChange = 0.0;  // the largest angle between recorded and converted rotation
  bool plotted = false;     // section 4 draws it
} BoReportJoint;

// A line of the inputs that trelvin skips without a word, or a fact about the row
// layout or the rows: `line` is 0 where it names no single line.
typedef struct _BoReportIgnored {
  std::string file;
  long long line = 0;
  std::string text;  // the whole line as printed
} BoReportIgnored;

// Something that needs an animator's eye.
typedef enum _BoReportFindingKind {
  BoReportJumps,           // a rotation channel's converted angle jumps by more than 180
                           // where the recording does not: made by the conversion
  BoReportRecordedJumps,   // such jumps where the recording jumps too
  BoReportGimbal,          // a joint's rows near gimbal lock
  BoReportIgnoredLines,    // lines of the inputs that are ignored
  BoReportDroppedColumns,  // rows with more numbers than the row width
  BoReportNoMotion         // joints of the new body that receive no motion
} BoReportFindingKind;

// The kinds of findings.
constexpr int BO_REPORT_FINDING_KINDS = 6;

typedef struct _BoReportFinding {
  BoReportFindingKind kind;
  int joint = -1;    // the joint's index, or -1
  int column = -1;   // the traced column's index in take.columns, or -1
  std::string text;  // the finding as one line of plain text
} BoReportFinding;

// What the settings did, as one labelled line ("Name map", "Root scaled", ...).
typedef struct _BoReportSetting {
  std::string label;
  std::string text;
} BoReportSetting;

typedef struct _BoReport {
  BoRunInputs inputs;  // what the run's readers found in the three inputs, and the
                       // settings they and the conversion follow (inputs.settings)
  std::string oldBody, newBody, capture;  // the inputs as given
  std::string recording;                  // the path of the recording
  std::string pagePath;                   // the page, or empty for none
  std::string jsonPath;                   // the JSON facts, or empty for none
  // The keys (BoReportPathKeys) of every input of a call of many takes: the bodies, and
  // every take's capture, motion and moved-aside files. No output may name one either.
  std::set<std::string> callInputs;
  // --out: the folder the outputs go to, under the motion file's relative path (see
  // BoReportOutputStem); empty for beside the motion file.
  std::string outDir;
  BoReportState state = BoReportPreview;
  long long differingRow = 0;  // BoReportEdited: the first row that differs, from 1
  std::vector<BoReportJoint> joints;
  std::vector<BoReportIgnored> ignored;  // what the run skips without a word
  std::vector<BoReportFinding> findings;
  std::vector<std::string> noMotion;  // new-body joints that receive no motion
  BoReportTake take;
  std::string lostRows;  // the line about short or word rows, the first of them, if any
  bool rotationsOnly = false;  // BoReportEdited: trelvin still takes it for a conversion
  bool recorded = false;       // BoReportConverted: so says the record of the conversion,
                               // whatever the motion file's line ends
  bool rowFormat = false;      // BoReportEdited: in trelvin's row format, so trelvin's
                               // rerun leaves it alone
  int keptNumber = 0;          // BoReportEdited: the next free number of ",walk.dat.~N~"
  int classes[4] = {0, 0, 0, 0};  // joints per BoReportClass
  // What each kind of finding counts: rows for jumps, gimbal lock and dropped columns,
  // items for ignored lines, joints for no motion.
  long long counts[BO_REPORT_FINDING_KINDS] = {0, 0, 0, 0, 0, 0};
  std::vector<BoReportSetting> settings;  // what the settings did, none without them
} BoReport;

// The one finding line when nothing needs a look.
constexpr const char *BO_REPORT_NOTHING_FOUND =
    "Nothing needs a look: no jumps of more than 180 degrees, no rows near gimbal lock, "
    "nothing ignored, and every joint of the new body receives motion.";

// The bins of rows a plot is drawn with, at most.
constexpr int BO_REPORT_BINS = 800;

// The report of one take, `trelvin-report old new capture [page.html] [facts.json]`:
// BoReportReadBodies, BoReportReadTake, BoReportWriteOutputs and BoReportPrint in turn.
// The page goes to `page`, the facts to `json`; when both are null, the page goes
// beside the motion file with ".html" appended. Returns 0 when the report was written
// and 1 when an input could not be opened or read or the report could not be written,
// after a line that names the file. BoReportRelease must follow.
int BoReportWrite(BoReport *self, const char *oldBody, const char *newBody,
                  const char *capture, const char *page, const char *json);

// Reads both bodies, once for every take of a call, with the settings in
// self->inputs.settings. Returns 0, or 1 after the line that names the body file that
// could not be opened or read, or the lines that say what is wrong with the settings.
int BoReportReadBodies(BoReport *self, const char *oldBody, const char *newBody);

// Reads the capture file (after BoReportReadBodies, once per record), finds the
// recording, converts it into a temporary file, reads both side by side and gathers
// every fact and finding. The outputs are `page` and `json` (either may be null);
// `besideMotion` names the motion file's path with ".html" and ".json" appended for
// those that are null. Returns 0, or 1 after a line that names the failure (an output
// that would overwrite an input is one); writes nothing.
int BoReportReadTake(BoReport *self, const char *capture, const char *page,
                     const char *json, bool besideMotion);

// Writes the page and the JSON facts, each that has a path; a file that could not be
// written is removed. SIGINT, SIGTERM and SIGHUP are held back while it writes, so they
// end the process only once the outputs are whole. Returns 0, or 1 after the line that
// names it.
int BoReportWriteOutputs(const BoReport *self);

// Prints the report on standard output: a line per output written, the joint counts,
// what the settings did (a line each, "label: text"), the state line, the findings and
// every ignored line.
void BoReportPrint(const BoReport *self);

// The line about the motion file on disk: whether it is trelvin's conversion of the
// moved-aside file, and what running trelvin again would do (refuse a converted take;
// keep the earlier moved-aside file under a numbered name and convert a new recording;
// convert the moved-aside file when it stands alone). Empty for a preview.
std::string BoReportStateLine(const BoReport *self);

// The class's name as the page and the JSON give it: "corrected", "re-expressed",
// "rounded only", "not converted".
const char *BoReportClassName(BoReportClass kind);

// `value` with `decimals` decimals as a person reads it: a zero is never negative.
std::string BoReportFixed(double value, int decimals);

// Where a take's outputs go, without their ".html" or ".json": beside the motion file
// (the motion file's path) when `outDir` is empty, else under `outDir` at the motion
// file's path relative to the current folder; a path outside it (absolute, or going up
// with "..") is kept whole under `outDir` without its leading '/'.
std::string BoReportOutputStem(const std::string &motion, const std::string &outDir);

// Makes the folders an output under --out needs. Returns false when it cannot.
bool BoReportMakeFolders(const std::string &path);

// The recording of a take: the moved-aside file where it exists (trelvin has run), else
// the motion file.
std::string BoReportRecordingOf(const BoRunInputs *inputs);

// The names `path` is known by, to tell whether two paths name one file: its device
// and inode when it exists ("dev:ino"), and always its folder's real path joined with
// its base name (the folder as given when it does not exist).
std::vector<std::string> BoReportPathKeys(const std::string &path);

// Gives back everything the report made; may be called more than once.
void BoReportRelease(BoReport *self);

#endif
