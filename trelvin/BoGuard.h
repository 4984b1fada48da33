// BoGuard: what keeps a motion file whole while a run rewrites it: one run per
// motion file at a time, an output of the run's own, a folder put back when a signal
// stops the run, and a result on disk before the run says it is done.
//
// The lock is a flock(2) on the files themselves, never on a file of its own: a run
// locks the recording before it moves it (the motion file, or the moved-aside file
// when it converts again from that) and its output from the moment it creates it, and
// holds both until it ends. Whatever name another run finds the motion file under, the
// file there is locked while a run works on it; the system drops the locks however the
// process ends, so a killed run never blocks the next.
//
// Signals: while a run may have moved the recording or written its output, the stopping
// signals (BoStop.h: SIGINT, SIGTERM, SIGHUP, SIGQUIT; each unless ignored when the run
// started) put back what the run changed (BoGuardPutBack, as the run's release does),
// then end the process with the signal's default action. SIGXFSZ is ignored meanwhile,
// so that a write past the file-size limit fails as a full disk does. The handler reads
// only the flags that the run keeps current with BoGuardNote, inside
// BoGuardHold/BoGuardLet, and calls only unlink, link, rename, renameat2, lstat, raise
// and sigprocmask. Running out of memory (BoGuardCatchOutOfMemory) puts back the same
// way.
//
// Names: the run's output is ".,walk.dat.trelvin-K3x9Qa", the mark telling it from any
// file of a user's; only such a file, regular, the user's own and locked by no run, is
// ever removed as what a killed run left. No rename of the guard's puts a file over one
// that appeared meanwhile (BoGuardRenameNoReplace), but the move aside, which replaces
// the moved-aside name only once its file is kept under a number.
//
// Global state: the handler's flags and names here; the batch's stopping signal
// (BoBatch) and the progress line's terminal (BoProgress) are the others, besides the
// library's search lists.
#ifndef TRELVIN_BOGUARD_H
#define TRELVIN_BOGUARD_H

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "BoRun.h"

typedef enum _BoGuardLockResult {
  BoGuardLocked,   // self->lockFd holds the recording's lock
  BoGuardBusy,     // another run holds it: nothing may be moved or written
  BoGuardUnlocked  // nothing to lock (no file under either name, one that cannot be
                   // opened, a file system without locks): the run goes on without it
} BoGuardLockResult;

// Locks the file the run will read: the motion file self->fileName, or when there is
// none, the moved-aside file self->newMove. Checks after locking that the name still
// leads to the locked file (another run may have moved it meanwhile) and tries again if
// not. Moves and writes nothing.
BoGuardLockResult BoGuardLockMotion(BoRun *self);

// Removes what killed runs left of their output beside the motion file. Only for a run
// that holds the lock. The names come from self->listing when it lists the motion
// file's folder, else from reading the folder.
void BoGuardRemoveStalePartials(const BoRun *self);

// A folder's names that may be what killed runs left there (those that start with ".,"),
// read once for the many takes of a call: each take reading the folder again cost more
// than its arithmetic in a folder of a thousand takes, and grew with the folder. A name
// that appears after the reading belongs to a run still at work then; if that run is
// killed later, the next run of its take finds what it left.
typedef struct _BoGuardFolder {
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<std::string> names;
} BoGuardFolder;

typedef struct _BoGuardListing {
  std::vector<BoGuardFolder> folders;
} BoGuardListing;

// Reads the folder that holds `path` into self->folders, unless it is there already
// (the same folder under any name). A folder that cannot be read is left out, and each
// run reads it itself.
void BoGuardListFolderOf(BoGuardListing *self, const std::string &path);

// Creates the run's own output file under a new hidden name beside the motion file
// (".,walk.dat.trelvin-K3x9Qa"), with the mode a new file gets, and sets self->partial.
// The run locks it when it opens it for writing (BoRun), before anything is written.
// Returns false with errno set when it cannot be created.
bool BoGuardCreatePartial(BoRun *self);

// Keeps an earlier moved-aside file that the move is about to replace under a name of
// its own beside it, the moved-aside path with ".~N~" appended for the lowest N not
// taken (",walk.dat.~1~", then ".~2~"), in self->kept; a number that is already a second
// name of that file (a run stopped before its move) is taken as it is, so the file is
// never kept twice. The kept name is a second name (a hard link), or
// where the file system has no links, the file moved there; never over an existing
// file. A run that does not complete puts it back. Returns true when it is kept or when
// there is nothing to keep (no such file, or a directory, which the move refuses
// anyway: self->kept stays empty); false with errno set when it cannot be kept.
bool BoGuardKeepMovedAside(BoRun *self);

// Flushes the directory of the motion file `fileName` to disk, so that a rename in it
// survives a power cut. Best effort: a file system that cannot do it is left as it is.
void BoGuardSyncFolder(const std::string &fileName);

// Renames `from` to `to` unless something is there: then it fails with EEXIST and
// nothing changes. renameat2's RENAME_NOREPLACE; where the file system lacks it, link(2)
// and unlink(2); where it has neither, a look at `to` before rename(2), which only the
// take's lock keeps true. Async-signal-safe. Returns 0, or -1 with errno set.
int BoGuardRenameNoReplace(const char *from, const char *to);

// Puts back what a run that did not complete changed, for the run's release and the
// signal handler alike: removes the output at `partial` (none when null), moves the
// recording back from `newMove` to `fileName` when `moved`, and then the earlier
// moved-aside file from `kept` (none when null) back to `newMove`; a kept second name of
// a file still at `newMove` is dropped. No rename replaces a file: when a file took the
// motion file's name meanwhile (a new recording saved during the run), the recording
// stays at `newMove` and the earlier file at `kept`. Async-signal-safe, so a signal
// handler may call it. Returns whether the recording is under its own name again, with
// errno from the failed rename when not (EEXIST for a file in its place).
bool BoGuardPutBack(const char *fileName, const char *newMove, const char *partial,
                    const char *kept, bool moved);

// Installs the signal handlers for the run in *self; a signal ignored before stays
// ignored. BoGuardDisarm puts the earlier handlers back.
void BoGuardArm(const BoRun *self);
void BoGuardDisarm();

// Holds the stopping signals back until BoGuardLet, so that a step and the flags that
// describe it change together.
void BoGuardHold(sigset_t *saved);
void BoGuardLet(const sigset_t *saved);

// Tells the handler what the run has done so far: moved aside, output created,
// completed. Call between BoGuardHold and BoGuardLet.
void BoGuardNote(const BoRun *self);

// Makes running out of memory end the process with "Could not allocate memory." and
// status 1, after the put-back of an armed run, instead of an exception: operator new
// calls the guard's handler, which never returns. For every program, once, at its start.
void BoGuardCatchOutOfMemory();

#endif
