// BoReportTake: a recorded take and its conversion read side by side, row by row, and
// reduced to what a report draws: for every traced rotation column, the recorded and the
// converted angle as one minimum/maximum pair per bin of rows, the rows where the
// converted angle jumps by more than 180 degrees (told apart by whether the recording
// jumps at that row too), per joint the bins and row ranges where its converted angle
// about y lies within 1 degree of +-90, or of an odd multiple of 90 for continuous angles
// (gimbal lock), and per joint the largest angle between the recorded and the converted
// rotation (the pose change). It also counts the recording's rows that are shorter than
// the row width, hold a word in place of a number, or hold more numbers than the row
// width (whose last columns the conversion drops).
//
// The conversion is either read from a file (BoReportTakeRead) or made row by row as
// the recording is read (BoReportTakeConvert, what the report runs: one reading of the
// recording), with the same traces. Memory does not grow with the take: files are read
// with the conversion's row reader in blocks of bounded size, whatever their line
// lengths, and what is kept is fixed by the bin count and the traced columns before the
// first row. Rows are counted
// as the conversion counts them: one per newline, and one for a last line without one.
#ifndef TRELVIN_BOREPORTTAKE_H
#define TRELVIN_BOREPORTTAKE_H

#include <cstdio>
#include <string>
#include <vector>

#include "BoMotionAdjust.h"
#include "BoMotionPlan.h"

// How many rows of a kind are listed by number; the rest are only counted.
constexpr int BO_REPORT_TAKE_LISTED_ROWS = 8;

// Rows counted and the first BO_REPORT_TAKE_LISTED_ROWS of them, counting from 1.
typedef struct _BoReportTakeRows {
  long long count = 0;
  std::vector<long long> first;
} BoReportTakeRows;

// One traced column: a rotation channel of a joint.
typedef struct _BoReportTakeColumn {
  int column = 0;  // counting from 1
  int joint = 0;   // index of the joint's trace in BoReportTake::joints
  char axis = 'x';
  // Per bin; a bin without a finite value has min > max.
  std::vector<float> recordedMin, recordedMax, convertedMin, convertedMax;
  std::vector<unsigned char> jump;  // 1 where a jump row falls into the bin
  BoReportTakeRows jumps;           // rows whose converted angle jumps by > 180
  BoReportTakeRows madeJumps;       // those of them where the recording does not jump
  BoReportTakeRows recordedJumps;   // those where it jumps too (BoReportTakeRead)
  bool changed = false;             // a converted value differs from the recorded one
  double largestChange = 0.0;       // of |converted - recorded| wrapped into +-180
} BoReportTakeColumn;

// How many runs of consecutive rows are listed; the rest are only counted.
constexpr int BO_REPORT_TAKE_LISTED_RANGES = 8;

// One run of consecutive rows, first to last, counting from 1.
typedef struct _BoReportTakeRange {
  long long first = 0, last = 0;
} BoReportTakeRange;

// One joint's trace: its gimbal-lock bins, read from its first converted column about
// y, and its rotations. The recorded rotation is its rotation channels composed in slot
// order, as the conversion composes them; the converted one the angles written back,
// composed about z, y, x, as the conversion reads them out.
typedef struct _BoReportTakeJoint {
  int yColumn = 0;                            // 0 when the joint has no rotation about y
  std::vector<unsigned char> gimbal;          // per bin: 1 where |y| >= 89 in some row
  long long gimbalRows = 0;                   // rows where |y| >= 89
  long long gimbalFirst = 0, gimbalLast = 0;  // the first and last of them, from 1
  std::vector<BoReportTakeRange> gimbalRanges;  // the first listed runs of them
  long long gimbalRangeCount = 0;               // every run of them
  // Set up by the caller: the rotation channels inside the row in slot order, and the
  // column written back with the angle about z, y and x (0 for none). Without slots
  // the joint's pose is not traced.
  std::vector<int> slotColumns;
  std::vector<char> slotAxes;
  int zyxColumns[3] = {0, 0, 0};
  double poseChange = 0.0;  // the largest angle between recorded and converted, degrees
} BoReportTakeJoint;

typedef struct _BoReportTake {
  int bins = 0;            // bins of rows, each a pixel column of a plot
  long long rows = 0;      // rows of the take, as the conversion counts them
  long long rowsRead = 0;  // rows the last read took in
  int totalChannels = 0;   // the row width
  std::vector<BoReportTakeColumn> columns;
  std::vector<BoReportTakeJoint> joints;
  BoReportTakeRows shortRows;  // fewer numbers than the row width
  BoReportTakeRows wordRows;   // a word before the row width was reached
  BoReportTakeRows longRows;   // more numbers than the row width
  int droppedLast = 0;         // the last column seen past the row width, 0 for none
  bool droppedMore = false;    // some row went on past BO_REPORT_TAKE_EXTRA_COLUMNS more
} BoReportTake;

// Numbers past the row width that are read (to name the columns the conversion drops);
// a row with more is only marked.
constexpr int BO_REPORT_TAKE_EXTRA_COLUMNS = 1000;

// A rotation in double precision, rows and columns 0 to 2 of the library's matrix.
typedef struct _BoReportRotation {
  double m[3][3];
} BoReportRotation;

// The identity.
BoReportRotation BoReportRotationIdentity(void);

// Composes a turn about `axis` ('x', 'y' or 'z') onto *self as GbXformRotateDeg does
// (M <- W x M, W the library's work matrix), given the turn's sine and cosine as
// BoKernelSineCosine gives them; the products are kept in double, unrounded.
void BoReportRotationTurn(BoReportRotation *self, float sine, float cosine, char axis);

// The cosine and the sine of the angle of the rotation a^T b, times two: the trace of
// a^T b less one, and the length of its skew part. The angle is atan2(sine, cosine).
void BoReportRotationBetween(const BoReportRotation *a, const BoReportRotation *b,
                             double *cosine, double *sine);

// The angle of the rotation a^T b, in degrees, from 0 to 180.
double BoReportRotationAngle(const BoReportRotation *a, const BoReportRotation *b);

// Sets the take up for `rows` rows (as the conversion counted them), at most `bins`
// bins, a row of totalChannels channels and `joints` joint traces; columns and
// yColumn are then added by the caller before BoReportTakeRead. Bins are never more
// than rows.
void BoReportTakeSetUp(BoReportTake *self, long long rows, int bins, int totalChannels,
                       int joints);

// Reads `recording` and `converted` from their current positions to their ends, row by
// row in step, into the traced columns, the gimbal bins and the row counts. Every row of
// the recording is read as the conversion reads it (numbers as "%f" reads them, up to
// the row width), and on past it to count the columns the conversion drops. A jump of a
// converted angle is the recording's too when at that row one of the joint's recorded
// angles changes by more than 180 degrees or its recorded rotation turns by more than
// 90. Returns false when a read fails.
bool BoReportTakeRead(BoReportTake *self, FILE *recording, FILE *converted);

// How a converting read ended.
typedef enum _BoReportTakeResult {
  BoReportTakeDone,
  BoReportTakeReadError,   // reading the recording failed (nothing printed)
  BoReportTakeWriteError,  // writing the conversion failed
  BoReportTakeNoMemory     // the readers or the writer could not be made
} BoReportTakeResult;

// Reads `recording` from its current position to its end as BoReportTakeRead does,
// converting each row on the way as trelvin converts it (the row's first totalChannels
// numbers corrected by `plan`, then changed by `adjust`, the settings' pass, when not
// null; the plan then keeps its readings for the pass) and tracing the conversion as read
// back from its text: the same traces as BoReportTakeRead gives for the recording and
// trelvin's output. When `converted` is not null the conversion is written there, byte
// for byte as trelvin writes it. `plan` must be made for the take's hierarchy and row
// width.
BoReportTakeResult BoReportTakeConvert(BoReportTake *self, FILE *recording,
                                       BoMotionPlan *plan, BoMotionAdjust *adjust,
                                       FILE *converted);

// The rows of `stream` from its current position to its end, as the conversion counts
// them: one per newline, and one for a last line without one. Leaves the stream at its
// end; -1 when a read fails.
long long BoReportTakeCountRows(FILE *stream);

// `value` as trelvin writes it ("% 4.2f") and the row reader reads it back, bit for bit.
float BoReportTakeAsWritten(float value);

// The bin of a row counting from 0.
int BoReportTakeBin(const BoReportTake *self, long long row);

// The bin of a row counting from 0, of `rows` rows in `bins` bins.
int BoReportTakeBinOf(long long row, long long rows, int bins);

#endif
