// BoReportIndex: many takes of one call, `trelvin-report old new CAPTURE... [index.html]
// [index.json]`. The bodies are read once; each take is then reported by a worker of its
// own (BoBatch), which writes the take's page and JSON facts beside its motion file, as
// for one take, prints a few lines (its outputs, its joint counts, the state line and
// its findings counted by kind) and sends the parent a summary of its facts. The
// parent gathers the summaries into an index page and its JSON: what could not be read,
// what needs a look (in parts, BoReportLookPart), what has nothing to look at. A take
// whose worker failed or crashed is listed as could not be read, with its reason.
//
// A motion file is reported once per call: a later capture file naming the motion file
// of an earlier one is listed as could not be read, naming the earlier one. No input is
// renamed, written or removed, and no output may name an input of any take of the call
// (a take whose page or JSON would is refused with the one-take line). Two takes whose
// outputs would be one file are told apart: the later writes walk.dat.2.html.
#ifndef TRELVIN_BOREPORTINDEX_H
#define TRELVIN_BOREPORTINDEX_H

#include <cstdio>
#include <string>
#include <vector>

#include "BoReport.h"

// The index page's name when none is given, in the current folder; its JSON is the same
// name with ".json" in place of ".html".
#define BO_REPORT_INDEX_DEFAULT "trelvin-report.html"

// One take as the index shows it.
typedef struct _BoReportSummary {
  std::string capture;  // as given
  bool read = false;    // its report was written
  std::string reason;   // when not: why, in one line
  std::string motionFile, page, json;
  BoReportState state = BoReportPreview;
  long long rows = 0;
  int classes[4] = {0, 0, 0, 0};
  long long counts[BO_REPORT_FINDING_KINDS] = {0, 0, 0, 0, 0, 0};
  long long shortRows = 0;   // rows shorter than the row width
  long long wordRows = 0;    // rows with a word in place of a number
  int findings = 0;          // finding lines
  std::string firstFinding;  // the one that puts the take in its part of the index
} BoReportSummary;

// The summary of a report that BoReportReadTake gathered.
BoReportSummary BoReportSummarize(const BoReport *report);

// A value for a line of a worker's summary ("key<TAB>value"): backslash, tab and newline
// escaped; and back.
std::string BoReportSummaryEscape(const std::string &text);
std::string BoReportSummaryUnescape(const std::string &text);

// The summary as bytes for the worker's result, and back; Decode returns false for
// bytes that are not a whole summary.
std::string BoReportSummaryEncode(const BoReportSummary *summary);
bool BoReportSummaryDecode(const std::string &data, BoReportSummary *summary);

// The takes' groups on the index, in the order the page shows them.
typedef enum _BoReportGroup { BoReportUnread, BoReportLook, BoReportClean } BoReportGroup;

BoReportGroup BoReportSummaryGroup(const BoReportSummary *summary);

// The parts of "need a look", in the order the index shows them: takes that lost data
// (rows longer or shorter than the row width or with a word, joints without motion, no
// rows at all), then takes with jumps the conversion made, then takes whose only
// findings are the recording's own (its jumps, rows near gimbal lock, ignored lines).
typedef enum _BoReportLookPart {
  BoReportLostData,
  BoReportJumpsMade,
  BoReportRecordingOnly
} BoReportLookPart;

constexpr int BO_REPORT_LOOKS = 3;

// The part of "need a look" of a take in BoReportLook; meaningless for the other groups.
BoReportLookPart BoReportSummaryLook(const BoReportSummary *summary);

typedef struct _BoReportIndex {
  std::string oldBody, newBody;        // as given
  std::string page, json;              // the index's own paths
  std::vector<BoReportSummary> takes;  // in the order of the arguments
} BoReportIndex;

// The takes of one group in the order the page lists them: could not be read and
// nothing to look at in argument order; need a look part by part (BoReportLookPart), each
// part by the size of what put the take there, largest first (rows and joints lost;
// jumps made; every finding counted), then by argument order.
std::vector<size_t> BoReportIndexGroup(const BoReportIndex *index, BoReportGroup group);

// The sentence at the top of the index: how many takes could not be read, need a look,
// have nothing to look at, and in which state they are.
std::string BoReportIndexSentence(const BoReportIndex *index);

// `path` relative to the folder of the index page, for a link.
std::string BoReportIndexLink(const BoReportIndex *index, const std::string &path);

// The index page and its JSON. Return false when a write fails.
bool BoReportIndexPageWrite(const BoReportIndex *index, FILE *out);
bool BoReportIndexJsonWrite(const BoReportIndex *index, FILE *out);

// The whole many-takes call: returns 1 when a body, or any take, could not be read or
// an output could not be written, else 0.
// `outDir` (--out) puts the takes' outputs and the default index under that folder
// (BoReportOutputStem); empty for beside the motion files and the current folder.
int BoReportIndexWrite(const char *oldBody, const char *newBody,
                       const std::vector<std::string> &captures, const char *page,
                       const char *json, const std::string &outDir,
                       const BoSettings *settings = nullptr);

#endif
