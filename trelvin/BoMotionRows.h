// BoMotionRows: the rows of a motion file, read and written as the conversion reads and
// writes them, in blocks and in flat memory.
#ifndef TRELVIN_BOMOTIONROWS_H
#define TRELVIN_BOMOTIONROWS_H

#include <stdio.h>

// The size of the blocks the conversion reads and writes: small enough to stay in the
// processor's second-level cache and to cost a short take few fresh pages, large enough
// that a read or write call is rare.
constexpr int BO_MOTION_BLOCK_SIZE = 1 << 16;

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

// What a take's rows lose in the conversion, counted as the conversion reads them: rows
// with numbers past the row width (their last columns dropped), rows where a word
// stands in place of a number, rows with fewer numbers than the row width (the rest
// taken as 0). A word after the row's last channel loses nothing.
typedef struct _BoMotionLoss {
  bool counted = false;     // the rows were counted, to the end
  long long rows = 0;       // rows (lines, and a last line without a newline)
  long long longRows = 0;   // rows with numbers past the row width, which are dropped
  long long wordRows = 0;   // rows where a word stands before the row width is reached
  long long shortRows = 0;  // rows with fewer numbers than the row width and no word
  long long firstRow = 0;   // the first row that loses something, counting from 1
} BoMotionLoss;

// Counts the row just read, by its info, for a row width of `width` read by rows made
// for one channel more (BoMotionRowsCreate(stream, width + 1)), so that a number past
// the width shows.
void BoMotionLossCount(BoMotionLoss *self, const BoMotionRowInfo *info, int width);

// Rows of `stream` from its current position, for a row of totalChannels channels (below
// 0 counts as 0); null if memory runs out. The stream is not closed by the record.
BoMotionRows *BoMotionRowsCreate(FILE *stream, int totalChannels);

// Reads the next row into channels[1..totalChannels] (and *info, when not null).
BoMotionRowResult BoMotionRowsNext(BoMotionRows *self, float *channels,
                                   BoMotionRowInfo *info);

// The rows read so far.
int BoMotionRowsCount(const BoMotionRows *self);

// Releases the reader; a null one is accepted.
void BoMotionRowsDelete(BoMotionRows *self);

// Rows written to a stream as the conversion writes them: each of channels
// 1..totalChannels as "% 4.2f\t" (BoMotionFormatFloat), then "\n", gathered in blocks of
// BO_MOTION_BLOCK_SIZE.
typedef struct _BoMotionRowWriter BoMotionRowWriter;

// A writer to `stream`, which the record does not close; null if memory runs out.
BoMotionRowWriter *BoMotionRowWriterCreate(FILE *stream);

// Adds channels[1..totalChannels] as one line, writing out each block that fills.
void BoMotionRowWriterPut(BoMotionRowWriter *self, const float *channels,
                          int totalChannels);

// Writes out what is gathered (the stream itself is not flushed). Returns false when
// any write of the writer has failed; after a failure nothing more is written.
bool BoMotionRowWriterFlush(BoMotionRowWriter *self);

// Releases the writer without writing what it gathered; a null one is accepted.
void BoMotionRowWriterDelete(BoMotionRowWriter *self);

#endif
