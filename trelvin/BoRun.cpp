// BoRun: the run's readers and file moves. The readers follow one pattern: a line is
// read with BoFileReadLine, its first token becomes the keyword, and a keyword opens a
// block (a site, an input block, a tracks block) that the reader follows to its end
// line or to the end of the file. Their cursor (the keyword, the position in the line,
// the current joint) is a reader record local to the read of one file, so nothing of
// one file's read reaches the next. Malformed and unknown lines change nothing; the ones
// a user may have meant (a misspelt joint, a repeated site) are noted in the inputs'
// notes when its keepNotes asks for it.
//
// The motion file is moved only after the capture file has been read to its end, so a
// read error anywhere in the capture file ends the run before any file is touched.
#include "BoRun.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "BoGuard.h"
#include "BoMotion.h"
#include "BoMotionText.h"

namespace {

// The whitespace-delimited token of `line` that starts at or after *pos (empty if none);
// *pos moves past it.
std::string NextToken(const char *line, size_t *pos) {
  size_t i = *pos;
  while (line[i] != '\0' && std::isspace(static_cast<unsigned char>(line[i]))) i++;
  size_t first = i;
  while (line[i] != '\0' && !std::isspace(static_cast<unsigned char>(line[i]))) i++;
  *pos = i;
  return std::string(line + first, i - first);
}

// The cursor of a read of one input file.
typedef struct _BoRunReader {
  BoRunInputs *inputs = nullptr;  // what the read fills in
  BbFileInfo *file = nullptr;     // the file read
  const char *path = nullptr;     // its path as given, for the notes
  std::string keyword;            // first token of the line read last
  size_t pos = 0;                 // where that line's next token is looked for
  BoJoint *joint = nullptr;       // the joint of the current site or object, if any
  std::vector<std::string> *sites = nullptr;  // the new body's site names, for a map
} BoRunReader;

// A reader for `file`, before its first line and without a current joint.
BoRunReader StartReader(BoRunInputs *inputs, BbFileInfo *file, const char *path) {
  BoRunReader result;
  result.inputs = inputs;
  result.file = file;
  result.path = path;
  return result;
}

// Reads the next line of the file and takes its first token into the keyword. At the
// end of the file the keyword is empty.
BoFileReadResult ReadKeywordLine(BoRunReader *self) {
  BoFileReadResult result = BoFileReadLine(self->file);
  if (result == BoFileError) {
    self->inputs->failedError = errno;
    self->inputs->failedPath = self->path;
  }
  self->pos = 0;
  self->keyword = NextToken(self->file->inputline, &self->pos);
  return result;
}

// The next token of the line read last.
std::string ReadToken(BoRunReader *self) {
  return NextToken(self->file->inputline, &self->pos);
}

// Notes of the line read last. They are kept only for a program that asks for them, and
// only so many, so that the readers' memory does not grow with the lines they skip.
void Note(BoRunReader *self, BoRunNoteKind kind, const std::string &name) {
  BoRunInputs *inputs = self->inputs;
  if (!inputs->keepNotes) return;
  if (inputs->notes.size() >= BO_RUN_MAX_NOTES) {
    inputs->notesDropped++;
    return;
  }
  inputs->notes.push_back({kind, self->path, self->file->line, name});
}

// Reads up to `count` numbers as "%f" reads them, stopping at the first token that is no
// number. Returns how many were read.
int ReadFloats(const char *line, size_t pos, float *values, int count) {
  int read = 0;
  const char *end = line + std::strlen(line);
  while (read < count) {
    int taken = BoMotionScanFloat(line + pos, end, &values[read]);
    if (taken == 0) break;
    pos += static_cast<size_t>(taken);
    read++;
  }
  return read;
}

// Reads one decimal integer as "%d" reads it (white space, an optional sign, digits)
// into *value; a value outside the range of int is clamped to it. Returns false when
// there is no number.
bool ReadInt(const char *line, size_t *pos, int *value) {
  const char *p = line + *pos;
  const char *end = p + std::strlen(p);
  while (p < end && std::isspace(static_cast<unsigned char>(*p))) p++;
  // from_chars takes a minus sign but no plus sign.
  if (p < end && *p == '+' && p + 1 < end &&
      std::isdigit(static_cast<unsigned char>(p[1])))
    p++;
  int parsed = 0;
  std::from_chars_result result = std::from_chars(p, end, parsed);
  if (result.ec == std::errc::invalid_argument) return false;
  if (result.ec == std::errc::result_out_of_range) parsed = *p == '-' ? INT_MIN : INT_MAX;
  *value = parsed;
  *pos = static_cast<size_t>(result.ptr - line);
  return true;
}

// The xfm line's position and rotation; numbers the line lacks are 0.
void ReadXfm(const char *line, size_t pos, BbVector *translate, BbVector *rotate) {
  float values[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  ReadFloats(line, pos, values, 6);
  *translate = {{values[0], values[1], values[2]}};
  *rotate = {{values[3], values[4], values[5]}};
}

// The joint a site's name line selects, or null when the site is to be skipped. The old
// body creates a joint per distinct name; the new body completes the joints it shares
// with the old one, once each.
BoJoint *SiteJoint(BoRunReader *self, bool oldBody) {
  BoHierarchy *hierarchy = self->inputs->hierarchy;
  const std::string jointName = ReadToken(self);
  if (oldBody) {
    if (BoHierarchyFindJoint(hierarchy, jointName.c_str()) != nullptr) {
      Note(self, BoRunRepeatedOldSite, jointName);
      return nullptr;
    }
    BoJoint *joint = BoJointCreate(jointName.c_str());
    if (joint != nullptr) BoHierarchyAddJoint(hierarchy, joint);
    return joint;
  }
  // The joint of the site's name, or under a map the joint the map gives the site.
  const char *partner = jointName.c_str();
  if (self->sites != nullptr) {
    self->sites->push_back(jointName);
    partner = BoSettingsPartner(&self->inputs->settings, jointName);
  }
  BoJoint *joint =
      partner == nullptr ? nullptr : BoHierarchyFindJoint(hierarchy, partner);
  if (joint == nullptr) {
    Note(self, BoRunNewOnlySite, jointName);
  } else if (joint->done) {
    Note(self, BoRunRepeatedNewSite, jointName);
    return nullptr;
  }
  return joint;
}

// One body file, from its first line to its end.
BoRunResult ReadBody(BoRunReader *self, bool oldBody) {
  while (!std::feof(self->file->stream)) {
    if (ReadKeywordLine(self) == BoFileError) return BoRunReadError;
    if (self->keyword != "bgnsite") continue;

    self->joint = nullptr;
    for (;;) {
      BoFileReadResult result = ReadKeywordLine(self);
      if (result == BoFileError) return BoRunReadError;
      if (result == BoFileEnd || self->keyword == "endsite") break;

      if (self->keyword == "name") {
        self->joint = SiteJoint(self, oldBody);
      } else if (self->keyword == "xfm" && self->joint != nullptr) {
        BbVector translate, rotate;
        ReadXfm(self->file->inputline, self->pos, &translate, &rotate);
        if (oldBody) {
          BoJointSetOldPosition(self->joint, translate);
          BoJointSetOldRotate(self->joint, rotate);
        } else {
          BoJointSetNewRotate(self->joint, rotate);
          BoJointSetNewPosition(self->joint, translate);
          BoJointSetMatrix(self->joint);
        }
      }
    }
  }
  return BoRunDone;
}

// The rest of the line read last, past its keyword, into *path, without the white space
// at either end: a path may hold spaces, and a line longer than a piece of the line
// reader is read on to its end, so that a path is never cut.
BoRunResult ReadRestOfLine(BoRunReader *self, std::string *path) {
  *path = self->file->inputline + self->pos;
  constexpr size_t kPiece = sizeof self->file->inputline - 1;
  // A piece that fills the buffer without its newline: the line goes on.
  while (std::strlen(self->file->inputline) == kPiece &&
         self->file->inputline[kPiece - 1] != '\n') {
    const BoFileReadResult result = BoFileReadLine(self->file);
    if (result == BoFileError) {
      self->inputs->failedError = errno;
      self->inputs->failedPath = self->path;
      return BoRunReadError;
    }
    if (result == BoFileEnd) break;
    *path += self->file->inputline;
  }
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)); };
  size_t first = 0, end = path->size();
  while (first < end && space((*path)[first])) first++;
  while (end > first && space((*path)[end - 1])) end--;
  *path = path->substr(first, end - first);
  return BoRunDone;
}

// The input block: the first filename line with a path names the motion file. Moving
// for a later one would put the new, empty output over the moved-aside recording, so
// later ones are only noted.
BoRunResult ReadInput(BoRunReader *self) {
  BoRunInputs *inputs = self->inputs;
  for (;;) {
    BoFileReadResult result = ReadKeywordLine(self);
    if (result == BoFileError) return BoRunReadError;
    if (result == BoFileEnd || self->keyword == "endinput") return BoRunDone;
    if (self->keyword != "filename") continue;
    std::string motion;
    if (ReadRestOfLine(self, &motion) != BoRunDone) return BoRunReadError;
    if (motion.empty()) continue;
    if (inputs->motionNamed) {
      Note(self, BoRunLaterFilename, motion);
      continue;
    }
    inputs->motionNamed = true;
    inputs->fileName = motion;
    inputs->newMove = BoRunMovedAsidePath(motion);
  }
}

// A tracks block: each channel line (a track name) takes the joint's next slot.
BoRunResult ReadTracks(BoRunReader *self) {
  int chn = 0;
  for (;;) {
    BoFileReadResult result = ReadKeywordLine(self);
    if (result == BoFileError) return BoRunReadError;
    if (result == BoFileEnd || self->keyword == "endtracks") break;
    const int code = BoChannelFromTrackName(self->keyword.c_str());
    if (code < 0) continue;
    // Channel lines past the joint's last slot take none.
    if (chn < BO_JOINT_SLOTS) {
      self->joint->Channels[chn] = code;
    } else {
      Note(self, BoRunExtraChannel, self->joint->name);
    }
    chn++;
  }
  self->joint = nullptr;
  return BoRunDone;
}

// The move's warning, then the system's reason (`error`, 0 for none) for the path it
// concerns: the target where something stands in the way, the file moved otherwise.
void WarnMove(const std::string &from, const std::string &to, int error) {
  std::string message = "Could not move the file '" + from + "' to '" + to + "'.";
  BoDialogWarning("File", message.c_str());
  const bool target = error == EISDIR || error == ENOTEMPTY || error == EEXIST ||
                      error == ENOTDIR || error == EXDEV || error == ENAMETOOLONG;
  BoRunPrintReason(target ? to : from, error);
}

// Whether the motion file reads as a conversion of the moved-aside file by today's
// content rules (BoMotionIsConversion), its line ends and trailing blanks aside: the
// text is compared as trelvin writes it, every line ending in a tab and a newline.
bool ReadsAsConversion(const BoRun *self, const BoRecordDigest *motion) {
  std::FILE *recording = std::fopen(self->newMove.c_str(), "re");
  std::FILE *converted = std::fopen(self->fileName.c_str(), "re");
  std::FILE *text = nullptr;
  if (converted != nullptr && motion->formatted == motion->lines) {
    // Each line with its trailing blanks dropped and "\t\n" put back, as trelvin ends it.
    text = std::tmpfile();
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while (text != nullptr && (length = getline(&line, &capacity, converted)) > 0) {
      while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r' ||
                            line[length - 1] == ' ' || line[length - 1] == '\t'))
        length--;
      std::fwrite(line, 1, static_cast<size_t>(length), text);
      std::fputs(length > 0 ? "\t\n" : "\n", text);
    }
    std::free(line);
    if (text != nullptr) std::rewind(text);
  }
  bool result = false;
  if (recording != nullptr && text != nullptr) {
    result = BoMotionIsConversion(self->hierarchy, self->totalChannels, recording, text,
                                  &self->settings) == BoMotionConverted;
  }
  for (std::FILE *file : {recording, converted, text})
    if (file != nullptr) std::fclose(file);
  return result;
}

// The hashes of the run's inputs, as the record keeps them.
void HashInputs(BoRun *self) {
  if (!self->now.captureHash.empty()) return;
  self->now.tool = TRELVIN_VERSION;
  self->now.motion = self->fileName.substr(BoRunBaseNameStart(self->fileName));
  self->now.oldBodyHash = BoRecordHashFile(self->oldBodyPath);
  self->now.newBodyHash = BoRecordHashFile(self->newBodyPath);
  self->now.captureHash = BoRecordHashFile(self->capturePath);
  // The options that change numbers, in one line: a rerun with others counts as one
  // with other inputs.
  self->now.settings = BoSettingsText(&self->settings);
}

// What a rerun does with the motion file.
typedef enum _BoRunStep {
  BoRunMove,       // move it aside and convert it
  BoRunFromAside,  // convert the moved-aside file; the output replaces the motion file
  BoRunLeave       // leave the take alone; its line has been printed
} BoRunStep;

void LeaveAlone(BoRun *self, BoRunOutcome outcome, const std::string &message) {
  self->outcome = outcome;
  BoDialogWarning("File", message.c_str());
}

// The two ways forward where trelvin cannot tell a new recording from a changed
// conversion; neither removes a file.
std::string WaysForward(const BoRun *self) {
  return "; it is left alone (if it is a new recording, rename '" + self->newMove +
         "' and run again; to convert again from '" + self->newMove + "', rename '" +
         self->fileName + "' and run again).";
}

// With --strict, a take whose recording (at `source`) would lose data is left alone.
bool LosesData(BoRun *self, const std::string &source) {
  if (!self->strict) return false;
  BoRecordDigest digest;
  if (!BoRecordDigestFile(&digest, source, BO_RECORD_LOSS, self->totalChannels))
    return false;
  long long unknown = 0;
  for (const BoRunNote &note : self->notes) unknown += note.kind == BoRunUnknownJoint;
  const std::string lost = BoRunLossText(digest.loss, unknown);
  if (lost.empty()) return false;
  self->outcome = BoRunLossyLeftAlone;
  std::printf("The take '%s' would lose data (%s); it is left alone.\n",
              self->capturePath.c_str(), lost.c_str());
  return true;
}

// The rerun's decision, made under the take's lock before anything moves: from the
// record where there is one that describes the moved-aside file, else from the content.
// A conversion is never converted, and a file that may be the only copy of a recording
// is never moved over nor advised to be removed.
BoRunStep DecideRerun(BoRun *self) {
  struct stat motionStatus, asideStatus;
  const bool motion =
      stat(self->fileName.c_str(), &motionStatus) == 0 && S_ISREG(motionStatus.st_mode);
  const bool aside =
      stat(self->newMove.c_str(), &asideStatus) == 0 && S_ISREG(asideStatus.st_mode);
  self->outcome = BoRunConverted;
  if (!motion) {
    // Nothing under the motion file's name: the moved-aside file is converted again.
    if (aside) self->outcome = BoRunConvertedAgain;
    return LosesData(self, aside ? self->newMove : self->fileName) ? BoRunLeave
                                                                   : BoRunMove;
  }
  BoRecord record;
  const bool recorded = BoRecordRead(&record, self->fileName);
  BoRecordDigest motionDigest, asideDigest;
  if (aside || recorded)
    BoRecordDigestFile(&motionDigest, self->fileName, BO_RECORD_TEXT | BO_RECORD_FORMAT,
                       0);
  if (!aside) {
    // A recorded conversion whose recording is gone is not a recording.
    if (recorded && ((motionDigest.size == record.outputSize &&
                      motionDigest.hash == record.outputHash) ||
                     motionDigest.textHash == record.outputTextHash)) {
      LeaveAlone(self, BoRunFailed,
                 "The file '" + self->fileName + "' is trelvin's conversion of '" +
                     self->newMove + "', which is missing; it is left alone.");
      return BoRunLeave;
    }
    return LosesData(self, self->fileName) ? BoRunLeave : BoRunMove;
  }
  BoRecordDigestFile(&asideDigest, self->newMove, 0, 0);
  HashInputs(self);
  BoRecordState state =
      recorded ? BoRecordJudge(&record, &motionDigest, &asideDigest, &self->now)
               : BoRecordNone;
  switch (state) {
    case BoRecordUntouched:
      self->outcome = BoRunAlreadyConverted;
      if (!self->batch)
        BoDialogWarning(
            "File", ("The file '" + self->fileName + "' is already the conversion of '" +
                     self->newMove + "'; it is left alone (remove '" + self->fileName +
                     "' to convert again from '" + self->newMove + "').")
                        .c_str());
      return BoRunLeave;
    case BoRecordOtherInputs:
      if (self->reconvert) {
        self->outcome = BoRunConvertedAgain;
        return LosesData(self, self->newMove) ? BoRunLeave : BoRunFromAside;
      }
      LeaveAlone(self, BoRunOtherInputs,
                 "The file '" + self->fileName + "' is the conversion of '" +
                     self->newMove +
                     "' with other bodies or settings; it is left alone (trelvin "
                     "--reconvert converts it again from '" +
                     self->newMove + "').");
      return BoRunLeave;
    case BoRecordChanged:
      LeaveAlone(self, BoRunChanged,
                 "The file '" + self->fileName + "' changed since trelvin converted '" +
                     self->newMove + "'" + WaysForward(self));
      return BoRunLeave;
    case BoRecordRecording:
    case BoRecordNewRecording:
      self->outcome = BoRunNewRecording;
      return LosesData(self, self->fileName) ? BoRunLeave : BoRunMove;
    case BoRecordNone:
      break;
  }
  // No record of these files: the content decides, and where it cannot tell a
  // conversion from a recording in trelvin's own row format, the take is left alone.
  if (ReadsAsConversion(self, &motionDigest)) {
    self->outcome = BoRunAlreadyConverted;
    if (!self->batch)
      BoDialogWarning(
          "File", ("The file '" + self->fileName + "' reads as the conversion of '" +
                   self->newMove + "', of which there is no record" + WaysForward(self))
                      .c_str());
    return BoRunLeave;
  }
  if (BoRecordLooksConverted(&motionDigest)) {
    LeaveAlone(self, BoRunChanged,
               "The file '" + self->fileName +
                   "' is in trelvin's row format but not the conversion of '" +
                   self->newMove + "'" + WaysForward(self));
    return BoRunLeave;
  }
  self->outcome = BoRunNewRecording;
  return LosesData(self, self->fileName) ? BoRunLeave : BoRunMove;
}

// After the output has taken the motion file's name: the record of the conversion, and
// the lines that say what the conversion kept or lost. The folder has been flushed
// after the output's rename, so that the record never describes a conversion that a
// power cut could undo.
void RecordConversion(BoRun *self, const std::string &kept) {
  HashInputs(self);
  BoRecord record = self->now;
  BoRecordDigest recording, output;
  // What the recording loses is counted for a call that reports it, as the conversion
  // read its rows (or, where the conversion did not count them, by reading it again);
  // with --strict it has been counted before, and nothing was lost.
  const bool counting = self->batch && !self->strict;
  const int loss = counting && !self->loss.counted ? BO_RECORD_LOSS : 0;
  const bool read =
      BoRecordDigestFile(&recording, self->newMove, loss, self->totalChannels) &&
      BoRecordDigestFile(&output, self->fileName, BO_RECORD_TEXT, 0);
  long long unknown = 0;
  for (const BoRunNote &note : self->notes) unknown += note.kind == BoRunUnknownJoint;
  const std::string lost =
      read && counting
          ? BoRunLossText(self->loss.counted ? self->loss : recording.loss, unknown)
          : "";
  if (self->outcome == BoRunNewRecording && !kept.empty())
    std::printf("The file '%s' is a new recording; the earlier '%s' is kept as '%s'.\n",
                self->fileName.c_str(), self->newMove.c_str(), kept.c_str());
  if (!lost.empty()) {
    self->outcome = BoRunLossy;
    if (self->batch || self->strict)
      std::printf("The take '%s' lost data in the conversion (%s).\n",
                  self->capturePath.c_str(), lost.c_str());
  }
  if (!read) return;
  record.recordingSize = recording.size;
  record.recordingHash = recording.hash;
  record.outputSize = output.size;
  record.outputHash = output.hash;
  record.outputTextHash = output.textHash;
  // A worker of a batch leaves the folder's flush to the batch, but not before this.
  if (!self->syncFolder) BoGuardSyncFolder(self->fileName);
  if (!BoRecordWrite(&record, self->fileName)) {
    const int error = errno;
    const std::string path = BoRecordPath(self->fileName);
    BoDialogWarning("File", ("Could not write the record '" + path + "'.").c_str());
    BoRunPrintReason(path, error);
  }
}

// Creates the run's own output beside the motion file and opens it for writing. The
// warning of a create that fails names the motion file, whose contents the output is:
// the output's name is this program's own detail.
BbFileInfo *OpenOutput(BoRun *self, int *error) {
  // The output is made and noted for the signal handler in one step: a signal between
  // the two would leave it behind.
  sigset_t saved;
  BoGuardHold(&saved);
  if (!BoGuardCreatePartial(self)) {
    *error = errno;
    BoGuardLet(&saved);
    std::string message = "Could not open the file '" +
                          self->fileName.substr(BoRunBaseNameStart(self->fileName)) +
                          "'.";
    BoDialogWarning("File", message.c_str());
    return nullptr;
  }
  self->wroteOutput = true;
  BoGuardNote(self);
  BoGuardLet(&saved);
  BbFileInfo *output = BoFileCreateInfo(self->partial.c_str(), "w");
  // Locked from the start: once renamed to the motion file's name, it is where the
  // next run looks.
  if (output != nullptr) flock(fileno(output->stream), LOCK_EX | LOCK_NB);
  if (output == nullptr) *error = errno;
  return output;
}

}  // namespace

bool BoRunSameInode(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool BoRunSameFile(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && BoRunSameInode(sa, sb);
}

std::string::size_type BoRunBaseNameStart(const std::string &path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

const char *BoRunNotRegular(const std::string &path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) return nullptr;
  if (S_ISDIR(status.st_mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(status.st_mode)) return "Is a named pipe";
  if (S_ISSOCK(status.st_mode)) return "Is a socket";
  if (S_ISCHR(status.st_mode)) return "Is a character device";
  if (S_ISBLK(status.st_mode)) return "Is a block device";
  return "Is not a regular file";
}

int BoRunOpenError(const char *path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status;
  const int error = fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) ? EISDIR : 0;
  close(fd);
  return error;
}

void BoRunPrintReason(const std::string &path, int error) {
  if (error == 0) return;
  BoRunPrintReasonText(path, std::strerror(error));
}

void BoRunPrintReasonText(const std::string &path, const char *reason) {
  std::string absolute = path;
  char cwd[PATH_MAX];
  if (path.empty() || path[0] != '/') {
    std::string rest = path;
    while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
    if (getcwd(cwd, sizeof cwd) != nullptr) {
      absolute = cwd;
      if (absolute != "/") absolute += "/";
      absolute += rest;
    }
  }
  std::printf("Reason:\t%s: %s\n", absolute.c_str(), reason);
}

std::string BoRunOpenFailureLine(BoRunResult result, const std::string &path) {
  switch (result) {
    case BoRunNoOldBody:
      return "Could not open the old body file '" + path + "'.";
    case BoRunNoNewBody:
      return "Could not open the new body file '" + path + "'.";
    case BoRunNoCapture:
      return "Could not open the capture file '" + path + "'.";
    default:
      return "";
  }
}

BoRunResult BoRunReadBodies(BoRunInputs *self, const char *oldBody, const char *newBody) {
  BoSettings *settings = &self->settings;
  const bool mapped = !settings->mapPath.empty();
  if (mapped) {
    const std::string map = settings->mapPath;
    if (!BoSettingsReadMap(settings, map.c_str(), &self->settingsErrors)) {
      self->failedError = errno;
      self->failedPath = map;
      return BoRunNoMap;
    }
  }
  self->oldBodyFile = BoFileCreateInfo(oldBody, "r");
  if (self->oldBodyFile == nullptr) return BoRunNoOldBody;
  self->newBodyFile = BoFileCreateInfo(newBody, "r");
  if (self->newBodyFile == nullptr) {
    BoFileDeleteInfo(self->oldBodyFile);
    self->oldBodyFile = nullptr;
    return BoRunNoNewBody;
  }
  self->hierarchy = BoHierarchyCreate();
  BoRunReader oldReader = StartReader(self, self->oldBodyFile, oldBody);
  BoRunResult result = ReadBody(&oldReader, true);
  std::vector<std::string> sites;
  if (result == BoRunDone) {
    BoRunReader newReader = StartReader(self, self->newBodyFile, newBody);
    if (mapped) newReader.sites = &sites;
    result = ReadBody(&newReader, false);
  }
  BoFileDeleteInfo(self->newBodyFile);
  BoFileDeleteInfo(self->oldBodyFile);
  self->newBodyFile = self->oldBodyFile = nullptr;
  if (result != BoRunDone) return result;
  if (mapped) BoSettingsCheckMap(settings, self->hierarchy, sites, &self->settingsErrors);
  std::string error;
  if (settings->scaleRoot && !BoSettingsFindRoot(settings, self->hierarchy, &error))
    self->settingsErrors.push_back(error);
  return self->settingsErrors.empty() ? BoRunDone : BoRunBadSettings;
}

BoRunResult BoRunReadCapture(BoRunInputs *self, const char *capture) {
  self->captureFile = BoFileCreateInfo(capture, "r");
  if (self->captureFile == nullptr) return BoRunNoCapture;
  // A capture line before any object line reaches no joint.
  BoRunReader reader = StartReader(self, self->captureFile, capture);
  while (!std::feof(reader.file->stream)) {
    if (ReadKeywordLine(&reader) == BoFileError) return BoRunReadError;
    const char *line = reader.file->inputline;
    if (reader.keyword == "bgninput") {
      if (ReadInput(&reader) != BoRunDone) return BoRunReadError;
    } else if (reader.keyword == "object") {
      if (ReadToken(&reader) != "joint") continue;
      std::string objectName = ReadToken(&reader);
      std::string::size_type dot = objectName.rfind('.');
      std::string jointName =
          dot == std::string::npos ? objectName : objectName.substr(dot + 1);
      reader.joint = BoHierarchyFindJoint(self->hierarchy, jointName.c_str());
      if (reader.joint == nullptr) Note(&reader, BoRunUnknownJoint, jointName);
    } else if (reader.keyword == "capture" && reader.joint != nullptr) {
      ReadToken(&reader);  // the capture's own name, not used
      if (ReadInt(line, &reader.pos, &reader.joint->firstChannel)) {
        ReadInt(line, &reader.pos, &reader.joint->lastChannel);
      }
      self->totalChannels = reader.joint->lastChannel;
    } else if (reader.keyword == "bgntracks" && reader.joint != nullptr) {
      if (ReadTracks(&reader) != BoRunDone) return BoRunReadError;
    }
  }
  return BoRunDone;
}

std::string BoRunMovedAsidePath(const std::string &fileName) {
  const std::string::size_type base = BoRunBaseNameStart(fileName);
  return fileName.substr(0, base) + "," + fileName.substr(base);
}

void BoRunOpenMotion(BoRun *self) {
  if (!self->motionNamed) return;
  // The capture file has been read to its end; its descriptor goes back before the
  // motion files take theirs.
  BoFileDeleteInfo(self->captureFile);
  self->captureFile = nullptr;
  const char *fileName = self->fileName.c_str();
  const char *newMove = self->newMove.c_str();
  BoGuardArm(self);
  switch (BoGuardLockMotion(self)) {
    case BoGuardBusy: {
      self->busy = true;
      std::string message = "Another run is converting the file '" + self->fileName +
                            "'; it is left alone.";
      BoDialogWarning("File", message.c_str());
      return;
    }
    case BoGuardLocked:
      BoGuardRemoveStalePartials(self);
      break;
    case BoGuardUnlocked:
      break;
  }
  // The file the run would read: the motion file when there is one (a link that leads
  // nowhere counts), otherwise the moved-aside file. A FIFO would block the read (and
  // be emptied by it), a device never ends or gives nothing, a folder cannot be read.
  struct stat link;
  const std::string &read =
      lstat(self->fileName.c_str(), &link) == 0 ? self->fileName : self->newMove;
  if (const char *why = BoRunNotRegular(read)) {
    self->special = true;
    std::string message =
        "The file '" + read + "' is not a regular file; it is left alone.";
    BoDialogWarning("File", message.c_str());
    BoRunPrintReasonText(read, why);
    return;
  }
  // Two names of one file: the move would do nothing, or unlink the recording, and the
  // open for writing would empty it.
  if (BoRunSameFile(self->fileName, self->newMove)) {
    WarnMove(self->fileName, self->newMove, 0);
    return;
  }
  // A take converted before: converting its result again would correct the corrected
  // angles and put them over the recording (DecideRerun).
  const BoRunStep step = DecideRerun(self);
  if (step == BoRunLeave) {
    self->converted = true;
    return;
  }
  self->fromAside = step == BoRunFromAside;
  // The move replaces an earlier moved-aside file: that file is kept under a name of its
  // own first (",walk.dat.~1~"), and put back should the run not complete.
  sigset_t saved;
  BoGuardHold(&saved);
  struct stat motion;
  const bool moving = !self->fromAside && lstat(fileName, &motion) == 0;
  if (moving && !BoGuardKeepMovedAside(self)) {
    const int error = errno;
    BoGuardLet(&saved);
    WarnMove(self->newMove, self->kept, error);
    self->kept.clear();
    return;
  }
  BoGuardNote(self);
  const int moved = self->fromAside                       ? ENOENT
                    : std::rename(fileName, newMove) == 0 ? 0
                                                          : errno;
  if (moved == 0) {
    self->movedAside = true;
    BoGuardNote(self);
  } else if (!self->fromAside && (lstat(fileName, &motion) == 0 || errno != ENOENT)) {
    const int error = moved;
    // Nothing moved: the kept file goes back to its name (a second name is dropped).
    if (!self->kept.empty())
      BoGuardPutBack(fileName, newMove, nullptr, self->kept.c_str(), false);
    self->kept.clear();
    BoGuardNote(self);
    BoGuardLet(&saved);
    WarnMove(self->fileName, self->newMove, error);
    return;
  }
  BoGuardLet(&saved);
  self->oldMoveFile = BoFileCreateInfo(newMove, "r");
  if (self->oldMoveFile == nullptr) self->openError = errno;
  self->newMoveFile = OpenOutput(self, &self->createError);
}

int BoRunCompleteMotion(BoRun *self, bool writeFailed) {
  BoFileDeleteInfo(self->oldMoveFile);
  self->oldMoveFile = nullptr;
  // On disk before it takes the motion file's name: a power cut after the run says it
  // is done finds the whole conversion. A file system that cannot sync (EINVAL) has
  // nothing more to give.
  std::FILE *output = self->newMoveFile->stream;
  const bool flushed = std::fflush(output) == 0 && !std::ferror(output) &&
                       (fsync(fileno(output)) == 0 || errno == EINVAL);
  if (writeFailed || !flushed) {
    const int error = errno;
    std::string message =
        "An error occured while writing the file '" + self->fileName + "'.";
    BoDialogWarning("File I/O", message.c_str());
    BoRunPrintReason(self->fileName, error);
    return 1;
  }
  // The output stays open, and locked, until the run ends. It never replaces a file that
  // took the motion file's name during the run: a new recording saved there stays, the
  // recording this run read stays at the moved-aside name, and the conversion goes.
  // Converting again from the moved-aside file, it replaces the earlier conversion, but
  // only while that name still leads to the file this run locked.
  sigset_t saved;
  BoGuardHold(&saved);
  struct stat locked, named;
  const bool replace = self->fromAside &&
                       (self->lockFd < 0 || (fstat(self->lockFd, &locked) == 0 &&
                                             lstat(self->fileName.c_str(), &named) == 0 &&
                                             BoRunSameInode(locked, named)));
  const char *partial = self->partial.c_str(), *fileName = self->fileName.c_str();
  if ((replace ? std::rename(partial, fileName)
               : BoGuardRenameNoReplace(partial, fileName)) != 0) {
    const int error = errno;
    if (error == EEXIST) {
      unlink(self->partial.c_str());
      self->wroteOutput = self->movedAside = false;
      self->kept.clear();
      BoGuardNote(self);
      BoGuardLet(&saved);
      std::string message = "A new file '" + self->fileName +
                            "' appeared during the run; it is left as it is, the "
                            "recording stays at '" +
                            self->newMove + "' and the conversion is dropped.";
      BoDialogWarning("File", message.c_str());
      return 1;
    }
    BoGuardLet(&saved);
    // The output's name is this program's own detail: the reason names the motion file.
    std::string message =
        "Could not move the file '" + self->partial + "' to '" + self->fileName + "'.";
    BoDialogWarning("File", message.c_str());
    BoRunPrintReason(self->fileName, error);
    return 1;
  }
  self->completed = true;
  // The earlier moved-aside file stays where it was kept.
  const std::string kept = self->kept;
  self->kept.clear();
  BoGuardNote(self);
  BoGuardLet(&saved);
  if (self->syncFolder) BoGuardSyncFolder(self->fileName);
  RecordConversion(self, kept);
  return 0;
}

int BoRunConvertTake(BoRun *self, const char *capture) {
  self->capturePath = capture;
  const BoRunResult captured = BoRunReadCapture(self, capture);
  if (captured == BoRunNoCapture) {
    const int error = BoRunOpenError(capture);
    std::printf("%s\n", BoRunOpenFailureLine(captured, capture).c_str());
    BoRunPrintReason(capture, error);
    return 0;
  }
  if (captured == BoRunReadError) {
    BoRunPrintReason(self->failedPath, self->failedError);
    return 1;
  }

  BoRunOpenMotion(self);
  if (self->busy || self->converted) return 0;
  if (self->special) return 1;
  if (self->oldMoveFile == nullptr || self->newMoveFile == nullptr) {
    if (self->oldMoveFile == nullptr) {
      std::printf("Could not open the old Move file '%s'.\n", self->newMove.c_str());
      // Neither the motion file nor the moved-aside file: the user's file is missing.
      struct stat motion;
      if (self->motionNamed && self->openError == ENOENT && !self->movedAside &&
          lstat(self->fileName.c_str(), &motion) != 0) {
        BoRunPrintReason(self->fileName, ENOENT);
      } else if (self->motionNamed) {
        // Moved aside, the file goes back under its own name when the run ends.
        BoRunPrintReason(self->movedAside ? self->fileName : self->newMove,
                         self->openError);
      }
    }
    if (self->newMoveFile == nullptr) {
      std::printf("Could not open the new Move file '%s'.\n", self->fileName.c_str());
      if (self->motionNamed) BoRunPrintReason(self->fileName, self->createError);
    }
    // A full file system ends the run as a failed write does, whether it ran out of
    // blocks or of inodes.
    const int full = self->createError;
    return full == ENOSPC || full == EDQUOT ? 1 : 0;
  }

  // A call of several takes counts what each loses, as the conversion reads its rows.
  const bool counting = self->batch && !self->strict;
  const BoMotionResult converted = BoMotionConvert(
      self->hierarchy, self->totalChannels, self->oldMoveFile, self->newMoveFile,
      &self->settings, counting ? &self->loss : nullptr);
  if (converted == BoMotionReadError) {
    BoRunPrintReason(self->newMove, errno);
    return 1;
  }
  if (converted == BoMotionNoRow) {
    std::printf("Could not allocate a row of %d channels.\n", self->totalChannels);
    return 1;
  }
  return BoRunCompleteMotion(self, converted == BoMotionWriteError);
}

void BoRunPrintSettingsFailure(const BoRunInputs *self, BoRunResult result) {
  if (result == BoRunNoMap) {
    std::printf("Could not read the map file '%s'.\n", self->failedPath.c_str());
    BoRunPrintReason(self->failedPath, self->failedError);
    return;
  }
  for (const std::string &line : self->settingsErrors) std::printf("%s\n", line.c_str());
}

int BoRunLoadBodies(BoRun *self, const char *oldBody, const char *newBody) {
  self->oldBodyPath = oldBody;
  self->newBodyPath = newBody;
  const BoRunResult bodies = BoRunReadBodies(self, oldBody, newBody);
  if (bodies == BoRunNoMap || bodies == BoRunBadSettings) {
    BoRunPrintSettingsFailure(self, bodies);
    return 1;
  }
  if (bodies == BoRunNoOldBody || bodies == BoRunNoNewBody) {
    const char *path = bodies == BoRunNoOldBody ? oldBody : newBody;
    const int error = BoRunOpenError(path);
    std::printf("%s\n", BoRunOpenFailureLine(bodies, path).c_str());
    BoRunPrintReason(path, error);
    return 0;
  }
  if (bodies == BoRunReadError) {
    BoRunPrintReason(self->failedPath, self->failedError);
    return 1;
  }
  if (self->settings.scaleRoot)
    std::printf("%s\n", BoSettingsScaleLine(&self->settings).c_str());
  return -1;
}

int BoRunRetarget(BoRun *self, const char *oldBody, const char *newBody,
                  const char *capture) {
  const int status = BoRunLoadBodies(self, oldBody, newBody);
  return status >= 0 ? status : BoRunConvertTake(self, capture);
}

std::string BoRunLossText(const BoRecordLoss &loss, long long unknownJoints) {
  std::string text;
  auto add = [&text](long long count, const char *one, const char *many) {
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + (count == 1 ? one : many);
  };
  add(loss.longRows, "row longer than the row width", "rows longer than the row width");
  add(loss.wordRows, "row with a word in place of a number",
      "rows with a word in place of a number");
  add(loss.shortRows, "row shorter than the row width",
      "rows shorter than the row width");
  if (loss.firstRow > 0)
    text += " (the first: row " + std::to_string(loss.firstRow) + ")";
  add(unknownJoints, "capture entry for a joint the old body lacks",
      "capture entries for joints the old body lacks");
  if (loss.rows == 0) text += text.empty() ? "no rows" : ", no rows";
  return text;
}

int BoRunOutcomeStatus(const std::vector<BoRunOutcome> &outcomes) {
  int status = 0;
  for (BoRunOutcome outcome : outcomes) {
    if (outcome == BoRunFailed) return 1;
    if (outcome == BoRunOtherInputs || outcome == BoRunChanged || outcome == BoRunLossy ||
        outcome == BoRunLossyLeftAlone)
      status = 2;
  }
  return status;
}

std::string BoRunSummaryLine(const std::vector<BoRunOutcome> &outcomes) {
  // In the order of BoRunOutcome.
  static const char *const kWords[] = {"failed",
                                       "converted",
                                       "converted again",
                                       "new recording (earlier kept)",
                                       "already converted",
                                       "other bodies (left alone)",
                                       "changed since conversion (left alone)",
                                       "converted with lossy input",
                                       "lossy (left alone)"};
  static_assert(sizeof kWords / sizeof kWords[0] == BO_RUN_OUTCOMES);
  long long counts[BO_RUN_OUTCOMES] = {};
  for (BoRunOutcome outcome : outcomes) counts[outcome]++;
  std::string line = "Takes: " + std::to_string(outcomes.size()) + " = ";
  for (int k = 1; k <= BO_RUN_OUTCOMES; k++) {
    const int outcome = k % BO_RUN_OUTCOMES;  // failed last
    line += std::to_string(counts[outcome]) + " " + kWords[outcome];
    line += k < BO_RUN_OUTCOMES ? ", " : ".";
  }
  return line;
}

void BoRunSyncFolders(const std::vector<std::string> &fileNames) {
  std::vector<std::string> done;
  for (const std::string &fileName : fileNames) {
    const std::string folder = fileName.substr(0, BoRunBaseNameStart(fileName));
    bool synced = false;
    for (const std::string &other : done) synced = synced || other == folder;
    if (synced) continue;
    done.push_back(folder);
    BoGuardSyncFolder(fileName);
  }
}

void BoRunReleaseInputs(BoRunInputs *self) {
  BoFileDeleteInfo(self->oldBodyFile);
  BoFileDeleteInfo(self->newBodyFile);
  BoFileDeleteInfo(self->captureFile);
  self->oldBodyFile = self->newBodyFile = self->captureFile = nullptr;
  BoHierarchyDelete(self->hierarchy);
  self->hierarchy = nullptr;
}

void BoRunRelease(BoRun *self) {
  if (!self->completed) {
    sigset_t saved;
    BoGuardHold(&saved);
    const bool back = BoGuardPutBack(self->fileName.c_str(), self->newMove.c_str(),
                                     self->wroteOutput ? self->partial.c_str() : nullptr,
                                     self->kept.empty() ? nullptr : self->kept.c_str(),
                                     self->movedAside);
    const int error = back ? 0 : errno;
    self->kept.clear();
    self->wroteOutput = self->movedAside = false;
    BoGuardNote(self);
    BoGuardLet(&saved);
    if (!back) WarnMove(self->newMove, self->fileName, error);
  }
  self->wroteOutput = self->movedAside = false;
  BoGuardDisarm();
  BoRunReleaseInputs(self);
  // The motion files and their locks go last: until the process ends, as nearly as a
  // release can tell, the files under the motion file's names are this run's.
  BoFileDeleteInfo(self->oldMoveFile);
  BoFileDeleteInfo(self->newMoveFile);
  self->oldMoveFile = self->newMoveFile = nullptr;
  if (self->lockFd >= 0) close(self->lockFd);
  self->lockFd = -1;
}
