// BoReportCompare: two retargets of one take compared joint by joint, for
// `trelvin-report --against new2.bod old.bod new.bod CAPTURE...`. The old body is read
// with each new body into a hierarchy of its own (once per call); each take's recording
// is read once, every row converted in memory with both (the conversion's own plans),
// and per joint the two converted rotations, as their text reads back, are compared:
// the angle of the rotation that takes the first to the second (the rotation angle of
// R1^T R2, so that two triples of one rotation, +180 and -180, differ by none). Per joint
// the largest angle, its row, the mean over the rows and the largest per bin of rows;
// and whether the two new bodies give it other corrections. The page ranks the joints
// by their largest change and draws the angle over the rows for the few that change
// most; the JSON has every figure. No input is renamed, written or removed.
//
// Many capture files go through workers (BoBatch), as for the report, and an index
// ranks the takes by their largest change.
#ifndef TRELVIN_BOREPORTCOMPARE_H
#define TRELVIN_BOREPORTCOMPARE_H

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "BoRun.h"

// A change of the pose at most this large, in degrees, is none: the two decimals of the
// written angles cannot tell it from the rounding.
constexpr double BO_REPORT_COMPARE_NONE = 0.005;

// How many joints the page draws, at most.
constexpr int BO_REPORT_COMPARE_FIGURES = 6;

// One joint of the comparison, in hierarchy order.
typedef struct _BoReportCompareJoint {
  const BoJoint *joint = nullptr;  // of the first hierarchy
  bool correctionChanged = false;  // the new bodies give it other correction matrices
  int zyxColumns[3] = {0, 0, 0};   // the columns its angles about z, y, x are written to
  long long rows = 0;              // rows where both rotations are finite
  double largest = 0.0;            // the largest angle, in degrees
  long long largestRow = 0;        // its row, from 1; 0 for none
  double sum = 0.0;                // the angles summed in row order
  std::vector<float> bins;         // per bin of rows, the largest angle (NaN: none)
} BoReportCompareJoint;

typedef struct _BoReportComparison {
  BoRunInputs first, second;  // the old body with the new body, and with the other one
  std::string oldBody, newBody, againstBody, capture;  // as given
  std::string recording, pagePath, jsonPath;
  std::set<std::string> callInputs;  // the keys of every input of the call
  std::string outDir;                // --out (BoReportOutputStem), empty for none
  long long rows = 0;
  int bins = 0;
  std::vector<BoReportCompareJoint> joints;
} BoReportComparison;

// Reads the old body with each new body. Returns 0, or 1 after the lines that name the
// body file that could not be opened or read.
int BoReportCompareReadBodies(BoReportComparison *self, const char *oldBody,
                              const char *newBody, const char *againstBody);

// Reads the capture file (with each hierarchy) and the recording, and compares the two
// conversions row by row. The outputs are `page` and `json`; `besideMotion` puts those
// that are null beside the motion file (walk.dat.compared.html and .json); with neither
// the page goes there. Returns 0, or 1 after the line that names the failure (an output
// that would overwrite an input of the call is one); writes nothing.
int BoReportCompareReadTake(BoReportComparison *self, const char *capture,
                            const char *page, const char *json, bool besideMotion);

// Writes the page and the JSON, each that has a path, with SIGINT, SIGTERM and SIGHUP
// held back until they are whole; a file that could not be written is removed. Returns 0,
// or 1 after the line that names it.
int BoReportCompareWriteOutputs(const BoReportComparison *self);

// The joint with the largest change, or -1 when no joint was compared.
int BoReportCompareLargestJoint(const BoReportComparison *self);

// The joints in the order the page ranks them: largest change first, then hierarchy
// order.
std::vector<size_t> BoReportCompareRanked(const BoReportComparison *self);

// The lines on standard output: the outputs written, how many joints change (and by
// their correction), and the largest change with its joint and row.
void BoReportComparePrint(const BoReportComparison *self);

// Gives back everything the comparison holds; may be called more than once.
void BoReportCompareRelease(BoReportComparison *self);

// The whole call: one take, or many with an index (`page` and `json` its names then).
// `limit` is --fail-above's, negative for none: then the line that says how many takes
// change by more than it. `outDir` is --out's, empty for none. Returns 1 when a body, or
// any take, could not be read or an output not written; else 2 when a take changes by
// more than `limit`; else 0.
int BoReportCompareCall(const char *oldBody, const char *newBody, const char *againstBody,
                        const std::vector<std::string> &captures, const char *page,
                        const char *json, double limit, const std::string &outDir);

#endif
