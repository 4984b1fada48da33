// BoReport: what a retargeting run does to a take, gathered for a report. The three
// inputs are read by the run's own readers (BoRun), the recording is converted by the
// run's own conversion into an anonymous temporary file, and the two are read side by
// side (BoReportTake). Nothing in the inputs' directories is renamed, written or
// removed; the only file made is the report, written by BoReportPage.
//
// The recording is the motion file before trelvin has run, and the moved-aside file
// after it; when both exist, the motion file is compared with the conversion.
#ifndef TRELVIN_BOREPORT_H
#define TRELVIN_BOREPORT_H

#include <string>
#include <vector>

#include "BbVector.h"
#include "BoReportTake.h"
#include "BoRun.h"

// Where the take stands.
typedef enum _BoReportState {
  BoReportPreview,        // no moved-aside file: the motion file is the recording
  BoReportConverted,      // both exist, and the motion file is the conversion
  BoReportEdited,         // both exist, and the motion file differs from the conversion
  BoReportMovedAsideOnly  // only the moved-aside file: trelvin's rerun would convert it
} BoReportState;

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
} BoReportJoint;

typedef struct _BoReport {
  BoRun run;
  std::string oldBody, newBody, capture;  // the inputs as given
  std::string recording;                  // the path of the recording
  std::string reportPath;
  BoReportState state = BoReportPreview;
  long long differingRow = 0;  // BoReportEdited: the first row that differs, from 1
  std::vector<BoReportJoint> joints;
  std::vector<std::string> ignored;  // what the run skips without a word, a line each
  BoReportTake take;
  int corrected = 0;  // joints whose rotation values the conversion changes
} BoReport;

// The bins of rows a plot is drawn with, at most.
constexpr int BO_REPORT_BINS = 800;

// The whole program, `trelvin-report old new capture [report]`: reads the inputs,
// converts the recording in memory, writes the report (to `report`, or when null beside
// the motion file with ".html" appended) and prints the report's path, the joint counts,
// the state of the motion file and every ignored line. Returns 0 when the report was
// written and 1 when an input could not be opened or read or the report could not be
// written, after a line that names the file. BoReportRelease must follow.
int BoReportWrite(BoReport *self, const char *oldBody, const char *newBody,
                  const char *capture, const char *report);

// The line about the motion file on disk: whether it is trelvin's conversion of the
// moved-aside file, and what running trelvin again would do. Empty for a preview.
std::string BoReportStateLine(const BoReport *self);

// Gives back everything the report made; may be called more than once.
void BoReportRelease(BoReport *self);

#endif
