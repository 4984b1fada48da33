// BoBatch: the takes of one call, run side by side, each in a child process of its own
// (a worker), as many at once as the batch's workers. A worker is a fork of the caller
// made after what all takes share (the two bodies) has been read; it does one take and
// exits. Its standard output goes to the parent through a pipe, and the parent prints
// each take's lines when the take has ended, grouped and in the order of the takes, a
// group that has lines led by a line naming its take ("take05.cap:") when there is more
// than one take. A worker may also send the parent a result of its own (any bytes)
// through a second pipe. On a terminal the parent shows how many takes are done
// (BoProgress).
//
// A worker shares the caller's memory until it writes to it, and then copies the page it
// writes. A caller that frees many small records just before the batch leaves holes all
// over its heap; every worker's allocations land in them, and it copies a page for each.
// Keep such records until the batch has ended (trelvin-report keeps its plan).
//
// Signals: the stopping signals (BoStop.h) that reach the parent while workers run are
// passed on to every worker; the parent starts no more takes, waits for each worker to
// end (each puts its own take back), and then ends by the same signal. SIGPIPE is
// ignored in the parent: a closed standard output stops no take, and the batch's status
// tells that lines were lost. A worker starts with the signal handling the caller had
// before BoBatchStart.
//
// A worker that cannot be started (the process or descriptor limit) is started later,
// when another has ended. With none running, a caller that can run a take itself
// (parentRuns) gets it in the parent: BoBatchNext returns it with inParent set, the
// take's lines are gathered as a worker's are, and BoBatchExit returns. Otherwise the
// batch tries again after pauses of a few seconds in all, and only then does the take
// fail with "Could not start the work on '%s': %s.".
//
// Use, with no callbacks: the loop body runs in the worker, and the loop ends in the
// parent once every take has ended.
//
//   BoBatch batch;
//   BoBatchStart(&batch, names, workers, "trelvin");
//   int take;
//   while ((take = BoBatchNext(&batch)) >= 0) {  // in a worker, for takes[take]
//     ...the take, its lines on standard output...
//     BoBatchSend(&batch, data, size);            // optional
//     BoBatchExit(&batch, status);                // ends the worker
//   }
//   ...the parent: every batch.takes[k] has ended...
//   BoBatchRelease(&batch);
#ifndef TRELVIN_BOBATCH_H
#define TRELVIN_BOBATCH_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "BoProgress.h"

typedef struct _BoBatchTake {
  std::string name;      // the take's name as given (its capture file)
  pid_t pid = -1;        // its worker while it runs
  int outFd = -1;        // the worker's standard output, read by the parent
  int resultFd = -1;     // the worker's result pipe, read by the parent
  bool started = false;  // a worker was made for it
  bool ended = false;    // its worker has ended and both pipes are read to their end
  std::string output;    // what it printed on standard output
  std::string result;    // what it sent with BoBatchSend
  int status = 0;        // its exit status; 128 + the signal when a signal ended it
  int signal = 0;        // the signal that ended its worker, 0 when it exited
} BoBatchTake;

typedef struct _BoBatch {
  std::vector<BoBatchTake> takes;
  int workers = 1;           // the most workers at once
  std::string label;         // the progress line's label ("trelvin: 12 of 40 takes")
  bool echo = true;          // print each take's lines in order as it ends
  int running = 0;           // workers alive now
  std::vector<int> live;     // the takes whose workers are alive, in the order started
  int nextTake = 0;          // the first take not started
  int endedCount = 0;        // takes ended
  int printed = 0;           // takes whose lines have been printed, in order
  int take = -1;             // in a worker: its take; -1 in the parent
  int sendFd = -1;           // in a worker: the result pipe's end to write
  int stopSignal = 0;        // the signal that stopped the batch, 0 if none
  bool full = false;         // no worker could be started: none until one has ended
  long retryPause = 0;       // with none running, the next pause before a retry (ns)
  bool lostOutput = false;   // lines could not be written to standard output
  bool parentRuns = false;   // the caller runs a take in the parent when no worker can
                             // start and none runs (see inParent)
  bool inParent = false;     // the take BoBatchNext returned runs in the parent: the
                             // caller must not rely on a worker's copy of its state
  int savedOut = -1;         // in the parent's take: standard output, set aside
  int gatherOut = -1;        // in the parent's take: the file its lines go to
  bool syncResults = false;  // each take's result is the path of a file it wrote: the
                             // batch flushes their folders to disk once each when it
                             // ends, by its last take or by a stopping signal
  BoProgress progress;
} BoBatch;

// The processors this process may run on (its CPU affinity), at least 1.
int BoBatchProcessors();

// Prepares a batch of one take per name with at most `workers` at once (at least 1) and
// installs the parent's signal handling. `label` leads the progress line.
void BoBatchStart(BoBatch *self, const std::vector<std::string> &names, int workers,
                  const char *label);

// In the parent: starts workers while takes are left and workers are free, and waits for
// workers to end, printing the lines of ended takes in order. Returns in a new worker the
// index of its take (>= 0); returns in the parent -1 once every take has ended (and the
// results' folders are flushed, with syncResults). After a stopping signal it passes the
// signal on, waits for every worker, flushes the folders of the takes that ended (with
// syncResults) and ends the process by that signal: it does not return.
int BoBatchNext(BoBatch *self);

// In a worker (or the parent's take): sends `size` bytes of `data` to the parent,
// appended to the take's result. Returns false when they could not all be sent.
bool BoBatchSend(BoBatch *self, const void *data, size_t size);

// In a worker: flushes standard output and ends the worker with `status`, running no
// exit handlers and no destructors (the parent's state is the parent's to release). In
// the parent's take (inParent): takes its lines and status as a worker's, gives standard
// output back and returns, for the loop to go on.
void BoBatchExit(BoBatch *self, int status);

// The highest status among the takes; at least 1 when lines were lost (lostOutput).
int BoBatchStatus(const BoBatch *self);

// Puts the parent's signal handling back and closes what the batch holds. May be called
// on a batch that was never started, and more than once.
void BoBatchRelease(BoBatch *self);

#endif
