// BoProgress: a sign of life on long work, one line on standard error redrawn in place
// ("walk.dat: 37%", "trelvin: 12 of 40 takes"). Drawn only where standard error is a
// terminal and only once the work has lasted a second; at most ten times a second; erased
// when the work ends, so nothing of it stays on the screen or reaches a file or a pipe.
// Standard output is never touched.
//
// Whether a process may draw at all is the one piece of state this module keeps for the
// whole process: a batch's workers are silenced (BoProgressSilence), so that only the
// batch draws.
#ifndef TRELVIN_BOPROGRESS_H
#define TRELVIN_BOPROGRESS_H

typedef struct _BoProgress {
  bool on = false;      // this process draws, and standard error is a terminal
  bool shown = false;   // a line is on the terminal now
  long long start = 0;  // when the work started, in ms of the monotonic clock
  long long next = 0;   // the earliest time of the next drawing, in ms
} BoProgress;

// Starts the clock of a piece of work.
void BoProgressStart(BoProgress *self);

// Whether the line should be drawn now: on, the work older than a second, and the last
// drawing at least a tenth of a second ago. Cheap enough to ask every few thousand rows.
bool BoProgressDue(BoProgress *self);

// Draws `line` in place of the last one (a carriage return, the text, the rest of the
// terminal line cleared). Call when BoProgressDue said so.
void BoProgressDraw(BoProgress *self, const char *line);

// Erases the line, if one is shown (before other output, or when the work ends); a later
// drawing brings it back. May be called more than once.
void BoProgressEnd(BoProgress *self);

// The whole percent of `size` that `done` is, rounded down: 0 for a negative `done`
// (an offset that could not be told), 100 from `size` on. Requires size > 0.
int BoProgressPercent(long long done, long long size);

// From now on this process draws nothing (a worker of a batch, whose parent draws).
void BoProgressSilence();

#endif
