// BoMotion: the motion file conversion. Every row of the moved-aside motion file is read,
// every joint's rotation channels are composed onto the joint's correction matrix and
// written back as Z-Y-X Euler angles, and the row is written with two decimals per value.
#ifndef TRELVIN_BOMOTION_H
#define TRELVIN_BOMOTION_H

#include "BoFileIO.h"
#include "BoKernel.h"
#include "BoSkeleton.h"

// The largest row width the conversion accepts.
constexpr int BO_MOTION_MAX_CHANNELS = 1000000;

// The size of the blocks the conversion reads and writes: small enough to stay in the
// processor's second-level cache and to cost a short take few fresh pages, large enough
// that a read or write call is rare.
constexpr int BO_MOTION_BLOCK_SIZE = 1 << 16;

typedef enum _BoMotionResult {
  BoMotionDone,        // every row converted and written
  BoMotionReadError,   // a read of `in` failed; the "File I/O" warning has been printed
  BoMotionWriteError,  // a write to `out` failed (nothing printed)
  BoMotionNoRow        // totalChannels too large or the row could not be allocated
} BoMotionResult;

// The per-row work of a conversion, fixed before the first row: for each joint with a
// rotation channel inside columns 1..totalChannels, its correction matrix and those
// channels in slot order.
typedef struct _BoMotionPlan BoMotionPlan;

// The plan for `hierarchy` and a row of totalChannels channels (0 or more), computing its
// sines, cosines and arctangents with `path` (which the processor must offer); null if
// memory runs out.
BoMotionPlan *BoMotionPlanCreate(const BoHierarchy *hierarchy, int totalChannels,
                                 BoKernelPath path);

// Corrects one row in place: channels[1..totalChannels], joint by joint in hierarchy
// order, each joint's rotation channels replaced by the Z-Y-X angles of the rotation
// they compose onto its correction matrix, bit for bit as GbXformRotateDeg and
// BbXfChangeRotOrder give them, whatever the plan's path. The plan holds the row's
// working values: one plan serves one thread at a time.
void BoMotionPlanCorrect(const BoMotionPlan *self, float *channels);

void BoMotionPlanDelete(BoMotionPlan *self);

// A motion file read row by row exactly as the conversion reads it: one row per line
// (and one for a last line without a newline), channels 1 to totalChannels the first
// totalChannels numbers of the line as "%f" reads them, the rest 0. Memory stays flat
// whatever the input: a line's numbers are taken as they stream past, the rest of a full
// row's line is skipped unread into memory, and a number token of any length is read
// holding only its first digits.
typedef struct _BoMotionRows BoMotionRows;

typedef enum _BoMotionRowResult {
  BoMotionRowRead,  // a row is in the channels
  BoMotionRowEnd,   // no more rows
  BoMotionRowError  // a read failed (nothing printed); the rows before it were given
} BoMotionRowResult;

// What a row's line held: how many numbers were taken (at most totalChannels), and
// whether a token that is no number ended the row before it was full.
typedef struct _BoMotionRowInfo {
  int numbers;
  bool refused;
} BoMotionRowInfo;

// Rows of `stream` from its current position, for a row of totalChannels channels (below
// 0 counts as 0); null if memory runs out. The stream is not closed by the record.
BoMotionRows *BoMotionRowsCreate(FILE *stream, int totalChannels);

// Reads the next row into channels[1..totalChannels] (and *info, when not null).
BoMotionRowResult BoMotionRowsNext(BoMotionRows *self, float *channels,
                                   BoMotionRowInfo *info);

// The rows read so far.
int BoMotionRowsCount(const BoMotionRows *self);

void BoMotionRowsDelete(BoMotionRows *self);

// Converts every line of in->stream into one line of out->stream: channels 1 to
// totalChannels (the first totalChannels numbers of the line, read as "%f" reads them;
// channels a line lacks are 0) are corrected joint by joint in hierarchy order and each
// is written as "% 4.2f\t", then "\n". A totalChannels below 0 counts as 0. Only columns
// 1..totalChannels and a joint's BO_JOINT_SLOTS slots take part; slots whose code is not a
// rotation pass through. Rows are read with BoMotionRows, in flat memory. On a read error
// the complete lines that arrived before it are converted and in->line is their count.
// `out` is flushed but not closed.
BoMotionResult BoMotionConvert(const BoHierarchy *hierarchy, int totalChannels,
                               BbFileInfo *in, BbFileInfo *out);

// BoMotionConvert with the sines, cosines and arctangents computed by `path`, which the
// processor must offer (BoMotionConvert takes BoKernelBest()); the output is the same.
BoMotionResult BoMotionConvertUsing(const BoHierarchy *hierarchy, int totalChannels,
                                    BoKernelPath path, BbFileInfo *in, BbFileInfo *out);

#endif
