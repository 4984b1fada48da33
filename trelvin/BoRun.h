// BoRun: the retargeting run's readers and its file moves, for every program of the
// project: both body files read into one hierarchy with its corrections, the capture
// file read into the channel layout and the motion file's path, and the motion file moved
// aside and opened, with everything put back when a run does not complete.
//
// A recording is never lost: one run at a time works on a motion file (BoGuard); the
// motion file is moved with rename(2), never through a shell; a move that would do
// nothing or destroy the file is refused; the converted motion is written under a
// partial name of the run's own beside the motion file, flushed to disk, and renamed to
// the motion file's own name only when complete; and a run that ends without a
// completed conversion, or is stopped by SIGINT, SIGTERM or SIGHUP, removes what it
// wrote and puts the recording back under its own name.
//
// Every message goes to standard output: the library's warnings through BoDialogWarning
// and the run's own lines with printf.
#ifndef TRELVIN_BORUN_H
#define TRELVIN_BORUN_H

#include <sys/stat.h>

#include <string>
#include <vector>

#include "BoFileIO.h"
#include "BoRecord.h"
#include "BoSettings.h"
#include "BoSkeleton.h"

// What the readers skipped without a word, for programs that want to show it.
typedef enum _BoRunNoteKind {
  BoRunRepeatedOldSite,  // an old-body site repeats a name; the first site stands
  BoRunRepeatedNewSite,  // a new-body site repeats a name; the first site stands
  BoRunNewOnlySite,      // a new-body site names no joint of the old body
  BoRunUnknownJoint,     // a capture object line names no joint of the old body
  BoRunExtraChannel,     // a channel line beyond a joint's 12 slots
  BoRunLaterFilename     // a filename line after the one that named the motion file
} BoRunNoteKind;

// The most notes a run keeps; later ones are only counted.
constexpr int BO_RUN_MAX_NOTES = 1000;

typedef struct _BoRunNote {
  BoRunNoteKind kind;
  std::string file;  // the input, as given on the command line
  int line;          // the line of that input, counting from 1
  std::string name;  // the joint name or path the line gives
} BoRunNote;

// What the readers found in the three inputs: the hierarchy with its corrections, the
// capture file's layout of the rows and the motion file's path, and what they skipped.
// Every program that reads the inputs holds one; it moves, creates and locks no file. A
// fresh record (BoRunInputs inputs;) has no files and no hierarchy; BoRunReleaseInputs
// gives back what the readers made.
typedef struct _BoRunInputs {
  BbFileInfo *oldBodyFile = nullptr;
  BbFileInfo *newBodyFile = nullptr;
  BbFileInfo *captureFile = nullptr;
  BoHierarchy *hierarchy = nullptr;
  std::string fileName;          // the motion file's path as the capture file gives it
  std::string newMove;           // its moved-aside path
  int totalChannels = 0;         // the row width: the last capture line's last channel
  bool motionNamed = false;      // a filename line with a path was read
  std::string failedPath;        // the input whose read failed, as given, if any
  int failedError = 0;           // the system's reason for that failure (errno)
  bool keepNotes = false;        // the readers note what they skip, in notes
  std::vector<BoRunNote> notes;  // what the readers skipped, in reading order
  long long notesDropped = 0;    // skipped lines past BO_RUN_MAX_NOTES, not kept
  BoSettings settings;           // the options: the map the new body is read with,
                                 // the root's scaling and the continuity
  std::vector<std::string> settingsErrors;  // what is wrong with them, a line each
} BoRunInputs;

// How a take ended, for a call's summary and status.
typedef enum _BoRunOutcome {
  BoRunFailed,            // not converted, for a reason its lines give
  BoRunConverted,         // converted, the motion file the recording
  BoRunConvertedAgain,    // converted again from the moved-aside file
  BoRunNewRecording,      // a new recording converted, the earlier one kept
  BoRunAlreadyConverted,  // left alone: trelvin's conversion with these inputs
  BoRunOtherInputs,       // left alone: trelvin's conversion with other inputs
  BoRunChanged,           // left alone: changed since trelvin converted it
  BoRunLossy,             // converted, but its input lost data (BoRecordLoss)
  BoRunLossyLeftAlone     // left alone: its input would lose data (strict)
} BoRunOutcome;

// The number of outcomes.
constexpr int BO_RUN_OUTCOMES = 9;

// One run of trelvin: its inputs as the readers found them, and the state of the motion
// file's moves that the guard (BoGuard) keeps and puts back. Only a run that moves the
// motion file holds one; the readers take it as its inputs. A fresh record (BoRun run;)
// has no files, no hierarchy and no motion file; BoRunRelease gives back what the run
// made.
typedef struct _BoRun : BoRunInputs {
  BbFileInfo *oldMoveFile = nullptr;  // the recording, open for reading
  BbFileInfo *newMoveFile = nullptr;  // the converted motion, open for writing
  bool movedAside = false;            // this run moved the motion file to newMove
  bool wroteOutput = false;           // this run created the file at partial
  bool completed = false;             // the converted motion is in place under fileName
  std::string partial;                // where the output is written until it is complete
  std::string kept;        // where the earlier moved-aside file is kept, the move
                           // having replaced it (",walk.dat.~1~")
  int lockFd = -1;         // the recording's lock (BoGuard), -1 for none
  bool busy = false;       // another run holds the motion file: this one did nothing
  bool converted = false;  // the motion file is already a conversion of the
                           // moved-aside file: this run did nothing
  bool special = false;    // the file to read is no regular file (a FIFO, a device,
                           // a folder): this run did nothing
  int openError = 0;       // why the moved-aside file could not be opened (errno)
  int createError = 0;     // why the output could not be created (errno)
  bool syncFolder = true;  // flush the folder after the result's rename; a worker
                           // of a batch leaves it to the batch (BoRunSyncFolders)
  const struct _BoGuardListing *listing = nullptr;  // folders read once for a batch
                                                    // (BoGuardListFolderOf), or none
  // What the run knows of earlier conversions (BoRecord), and how it decides a rerun.
  std::string oldBodyPath, newBodyPath, capturePath;  // the inputs, as given
  bool reconvert = false;  // convert again a conversion made with other inputs
  bool strict = false;     // leave alone a take whose input would lose data
  bool batch = false;      // one take of several in a call: no line for a take left
                           // alone as converted, a line for one that loses data
  bool fromAside = false;  // converting from the moved-aside file, the motion file
                           // replaced only by the completed output
  BoRunOutcome outcome = BoRunFailed;  // how the take ended (planned until it has)
  BoRecord now;       // the hashes of this run's inputs and its settings, once computed
  BoMotionLoss loss;  // what the recording's rows lose, as its conversion counted them
} BoRun;

// How a reading step ended. Where a file could not be opened, BoFileCreateInfo's warning
// has been printed and the run's own line is the caller's to print.
typedef enum _BoRunResult {
  BoRunDone,
  BoRunNoOldBody,   // the old body file could not be opened
  BoRunNoNewBody,   // the new body file could not be opened
  BoRunNoCapture,   // the capture file could not be opened
  BoRunReadError,   // a read failed; the "File I/O" warning has been printed
  BoRunNoMap,       // the map file could not be read (failedPath, failedError)
  BoRunBadSettings  // the settings do not fit the bodies (settingsErrors)
} BoRunResult;

// The line that every program prints when an input cannot be opened (after
// BoFileCreateInfo's own warning): for BoRunNoOldBody, BoRunNoNewBody and BoRunNoCapture,
// naming `path`; empty for any other result.
std::string BoRunOpenFailureLine(BoRunResult result, const std::string &path);

// Reads the old body file, then the new one, into a new self->hierarchy: one joint per
// distinct old-body name with its old rest values, and for each joint the new body
// shares, its new rest values and correction matrix (the first site of a name stands).
// Both files are released before it returns; when the old body cannot be opened the new
// one is not looked at. Requires a fresh record but for its settings. With a map
// (settings.mapPath) the map file is read first and the new body's sites complete the
// joints it names (BoSettingsPartner); every problem of the map, and of the root that
// --scale-root names, is a line of settingsErrors and gives BoRunBadSettings once both
// bodies are read. With --scale-root the root and its ratio are found.
BoRunResult BoRunReadBodies(BoRunInputs *self, const char *oldBody, const char *newBody);

// Reads the capture file into the joints' channel ranges and types, totalChannels and
// the motion file's path (fileName, newMove, motionNamed). Opens, moves and creates no
// other file. The capture file stays open in self->captureFile until BoRunOpenMotion,
// BoRunReleaseInputs or BoRunRelease. Requires self->hierarchy.
BoRunResult BoRunReadCapture(BoRunInputs *self, const char *capture);

// Whether two files' status says they are one file (device and inode).
bool BoRunSameInode(const struct stat &a, const struct stat &b);

// Whether the paths `a` and `b` lead to one file, links followed; false when either
// cannot be looked at.
bool BoRunSameFile(const std::string &a, const std::string &b);

// Where the base name of `path` starts: after its last '/', 0 when it has none.
std::string::size_type BoRunBaseNameStart(const std::string &path);

// The moved-aside path of `fileName`: a comma in front of its base name.
std::string BoRunMovedAsidePath(const std::string &fileName);

// Moves the motion file aside and opens the moved-aside file for reading
// (oldMoveFile) and the partial output file for writing (newMoveFile), when the capture
// file named a motion file. The capture file, read to its end, is released first
// (self->captureFile becomes null). Then it locks the motion file: when another run
// holds it, it warns, sets busy and moves, opens and writes nothing. When both the motion
// file and the moved-aside file exist and the motion file is a conversion of the
// moved-aside one (BoMotionIsConversion), it warns, sets converted and moves, opens and
// writes nothing: a take is never converted twice. When the file it would read (the
// motion file, or without one the moved-aside file) is no regular file, it warns with
// the reason, sets special and moves, opens and writes nothing. Otherwise an earlier
// moved-aside file
// is first kept under a name of its own, the next free ",walk.dat.~N~", never
// overwritten. The move is refused, with a warning and the system's reason, when the two
// paths already name one file, when the earlier moved-aside file cannot be kept, or when
// the motion file cannot be moved; then neither file is opened. A motion file that does
// not exist is not moved: an earlier moved-aside file is converted again. A file that
// cannot be opened is warned about by its name and stays null.
void BoRunOpenMotion(BoRun *self);

// The text that says what a take's input loses, for `unknownJoints` capture entries
// of joints the old body lacks and the rows' `loss`; empty when it loses nothing.
std::string BoRunLossText(const BoRecordLoss &loss, long long unknownJoints);

// The exit status of a call from its takes' outcomes: 1 when a take failed, else 2 when
// a take was left alone for a decision or lost data, else 0.
int BoRunOutcomeStatus(const std::vector<BoRunOutcome> &outcomes);

// The line "Takes: N (...)." that counts the takes by outcome.
std::string BoRunSummaryLine(const std::vector<BoRunOutcome> &outcomes);

// Why `path` cannot be opened for reading (errno; EISDIR for a folder), 0 when it can.
int BoRunOpenError(const char *path);

// Prints the line that gives the system's reason for a failure on `path`:
// "Reason:<TAB>/absolute/path: No such file or directory". Nothing when `error` is 0.
void BoRunPrintReason(const std::string &path, int error);

// Why `path` (links followed) is no file to read rows from: "Is a named pipe", "Is a
// directory", "Is a character device" and the like; null for a regular file and for a
// path that leads to nothing. Looks without opening, so nothing blocks.
const char *BoRunNotRegular(const std::string &path);

// The same line with a reason of the caller's words ("Is a named pipe").
void BoRunPrintReasonText(const std::string &path, const char *reason);

// Completes a conversion written to newMoveFile: closes the recording, flushes the
// output to disk (fsync) and renames it to the motion file's name, then flushes the
// folder. The output stays open, and so locked, until BoRunRelease. `writeFailed` says
// the conversion could not write everything. Returns 0 when the converted motion is in
// place, 1 after the write-error or move warning (the run's end then puts the recording
// back). The rename never replaces a file: when one took the motion file's name during
// the run, it stays, the output is removed, the recording stays at the moved-aside name,
// and a warning says so (1).
int BoRunCompleteMotion(BoRun *self, bool writeFailed);

// Prints why the settings failed, for BoRunNoMap and BoRunBadSettings: the map file that
// could not be read with its reason, or every line of settingsErrors.
void BoRunPrintSettingsFailure(const BoRunInputs *self, BoRunResult result);

// Reads both body files (BoRunReadBodies) with the messages of BoRunRetarget for an
// input that cannot be opened or read, and settings that fail (status 1). With
// --scale-root it prints the line that gives the root's ratio. Returns -1 when both are
// read, otherwise the exit status the run ends with.
int BoRunLoadBodies(BoRun *self, const char *oldBody, const char *newBody);

// The take of one capture file, for a run whose bodies have been read
// (BoRunLoadBodies): reads the capture file, moves and opens the motion files, converts,
// completes, with every message. Returns the exit status as BoRunRetarget does; what the
// take made stays in *self until BoRunRelease.
int BoRunConvertTake(BoRun *self, const char *capture);

// The whole run, `trelvin oldBody newBody capture`, with every message: reads the
// bodies and the capture file, moves and opens the motion files, converts, completes.
// The conversion is BoMotionConvert (BoMotion.h), whichever definition the program is
// linked with: trelvin, trelvin-report and the tests get the streamed one (the
// `conversion` library, BoMotion.cpp); the plain reference program trelvin_plain gets the
// plain one (tests/support/PlainMotion.cpp) around the same readers and file moves.
// Returns the exit status: 0 after a completed run and after every failure it reports
// but a read, write or allocation failure, a full file system, a motion file that is no
// regular file and a file that appeared in the motion file's place, which give 1. What
// the run made stays in *self for inspection; BoRunRelease, which must follow, puts the
// recording back when the run did not complete and releases everything.
int BoRunRetarget(BoRun *self, const char *oldBody, const char *newBody,
                  const char *capture);

// Flushes to disk, once each, the folders of the motion files `fileNames` (paths as
// capture files give them), so that the renames of a batch's completed takes survive a
// power cut. Best effort, like the flush of a single run.
void BoRunSyncFolders(const std::vector<std::string> &fileNames);

// Gives back what the readers made: closes the input files still open and releases the
// hierarchy with its joints. May be called on a fresh record and more than once.
void BoRunReleaseInputs(BoRunInputs *self);

// Ends a run: a conversion that did not complete has its output removed and the
// recording put back under its own name; then the signal handlers are put back, the
// inputs released (BoRunReleaseInputs), the motion files closed and the locks dropped.
// May be called on a fresh record and more than once.
void BoRunRelease(BoRun *self);

#endif
