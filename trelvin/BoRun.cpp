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
  BoJoint *joint = BoHierarchyFindJoint(hierarchy, jointName.c_str());
  if (oldBody) {
    if (joint != nullptr) {
      Note(self, BoRunRepeatedOldSite, jointName);
      return nullptr;
    }
    joint = BoJointCreate(jointName.c_str());
    if (joint != nullptr) BoHierarchyAddJoint(hierarchy, joint);
    return joint;
  }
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
    std::string motion = ReadToken(self);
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
                      error == ENOTDIR || error == EXDEV;
  BoRunPrintReason(target ? to : from, error);
}

// Whether the motion file is already a conversion of the moved-aside file, both being
// there: a rerun of a converted take would convert the conversion and put it over the
// recording.
bool AlreadyConverted(const BoRun *self) {
  struct stat motion, aside;
  if (stat(self->fileName.c_str(), &motion) != 0 || !S_ISREG(motion.st_mode) ||
      stat(self->newMove.c_str(), &aside) != 0 || !S_ISREG(aside.st_mode))
    return false;
  std::FILE *recording = std::fopen(self->newMove.c_str(), "re");
  std::FILE *converted = std::fopen(self->fileName.c_str(), "re");
  bool result = false;
  if (recording != nullptr && converted != nullptr) {
    result = BoMotionIsConversion(self->hierarchy, self->totalChannels, recording,
                                  converted) == BoMotionConverted;
  }
  if (recording != nullptr) std::fclose(recording);
  if (converted != nullptr) std::fclose(converted);
  return result;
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
  std::printf("Reason:\t%s: %s\n", absolute.c_str(), std::strerror(error));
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
  if (result == BoRunDone) {
    BoRunReader newReader = StartReader(self, self->newBodyFile, newBody);
    result = ReadBody(&newReader, false);
  }
  BoFileDeleteInfo(self->newBodyFile);
  BoFileDeleteInfo(self->oldBodyFile);
  self->newBodyFile = self->oldBodyFile = nullptr;
  return result;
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
  // Two names of one file: the move would do nothing, or unlink the recording, and the
  // open for writing would empty it.
  if (BoRunSameFile(self->fileName, self->newMove)) {
    WarnMove(self->fileName, self->newMove, 0);
    return;
  }
  // A take converted before: the motion file is this program's result, the recording
  // is the moved-aside file. Converting again would correct the corrected angles and
  // put them over the recording.
  if (AlreadyConverted(self)) {
    self->converted = true;
    std::string message = "The file '" + self->fileName +
                          "' is already the conversion of '" + self->newMove +
                          "'; it is left alone (remove '" + self->fileName +
                          "' to convert again from '" + self->newMove + "').";
    BoDialogWarning("File", message.c_str());
    return;
  }
  // The move replaces an earlier moved-aside file: that file is kept under a name of its
  // own first (",walk.dat.~1~"), and put back should the run not complete.
  sigset_t saved;
  BoGuardHold(&saved);
  struct stat motion;
  const bool moving = lstat(fileName, &motion) == 0;
  if (moving && !BoGuardKeepMovedAside(self)) {
    const int error = errno;
    BoGuardLet(&saved);
    WarnMove(self->newMove, self->kept, error);
    self->kept.clear();
    return;
  }
  BoGuardNote(self);
  const int moved = std::rename(fileName, newMove) == 0 ? 0 : errno;
  if (moved == 0) {
    self->movedAside = true;
    BoGuardNote(self);
  } else if (lstat(fileName, &motion) == 0 || errno != ENOENT) {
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
  // The output stays open, and locked, until the run ends.
  sigset_t saved;
  BoGuardHold(&saved);
  if (std::rename(self->partial.c_str(), self->fileName.c_str()) != 0) {
    const int error = errno;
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
  self->kept.clear();
  BoGuardNote(self);
  BoGuardLet(&saved);
  if (self->syncFolder) BoGuardSyncFolder(self->fileName);
  return 0;
}

int BoRunConvertTake(BoRun *self, const char *capture) {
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
  if (self->oldMoveFile == nullptr || self->newMoveFile == nullptr) {
    if (self->oldMoveFile == nullptr) {
      std::printf("Could not open the old Move file '%s'.\n", self->newMove.c_str());
      // Neither the motion file nor the moved-aside file: the user's file is missing.
      struct stat motion;
      if (self->motionNamed && self->openError == ENOENT && !self->movedAside &&
          lstat(self->fileName.c_str(), &motion) != 0) {
        BoRunPrintReason(self->fileName, ENOENT);
      } else if (self->motionNamed) {
        BoRunPrintReason(self->newMove, self->openError);
      }
    }
    if (self->newMoveFile == nullptr) {
      std::printf("Could not open the new Move file '%s'.\n", self->fileName.c_str());
      if (self->motionNamed) BoRunPrintReason(self->fileName, self->createError);
    }
    return 0;
  }

  const BoMotionResult converted = BoMotionConvert(self->hierarchy, self->totalChannels,
                                                   self->oldMoveFile, self->newMoveFile);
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

int BoRunLoadBodies(BoRun *self, const char *oldBody, const char *newBody) {
  const BoRunResult bodies = BoRunReadBodies(self, oldBody, newBody);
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
  return -1;
}

int BoRunRetarget(BoRun *self, const char *oldBody, const char *newBody,
                  const char *capture) {
  const int status = BoRunLoadBodies(self, oldBody, newBody);
  return status >= 0 ? status : BoRunConvertTake(self, capture);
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
