// BoGuard: the motion file's lock, the run's own output name, the signal handlers
// that put the folder back, and the folder's flush. See BoGuard.h for the rules.
//
// Why the files themselves are locked: a lock file of its own would either stay in
// every take folder for good or, removed at the end, let two runs lock two different
// files of one name. The recording and the output are the files a run works on; every
// name under which another run can find the motion file (the motion file, or the
// moved-aside file while there is no motion file) leads to one of them while the run
// lasts, and the run locks each before another run can reach it there.
#include "BoGuard.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "BoStop.h"

namespace {

// How often the lock is tried again when the motion file changed names meanwhile.
constexpr int kLockAttempts = 50;

// The mark every output name carries before its six unique characters: no user's file
// is taken for what a killed run left.
const char kMark[] = "trelvin-";
constexpr int kMarkLength = sizeof kMark - 1;
// The six characters that make an output name unique.
constexpr int kUniqueLength = 6;
const char kUniqueChars[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string Folder(const std::string &path) {
  std::string::size_type base = BoRunBaseNameStart(path);
  if (base == 0) return ".";
  if (base == 1) return "/";
  return path.substr(0, base - 1);
}

// The start of every output name of the motion file: ".," and its base name, cut so
// that the rest still fits into a file name, then "." and the mark
// (".,walk.dat.trelvin-"), before the six unique characters.
std::string PartialStem(const std::string &fileName) {
  std::string base = fileName.substr(BoRunBaseNameStart(fileName));
  const size_t room = NAME_MAX - 2 - 1 - kMarkLength - kUniqueLength;
  if (base.size() > room) base.resize(room);
  return ".," + base + "." + kMark;
}

// Opens `path` for locking only. O_NONBLOCK: a FIFO must not hang the open.
int OpenForLock(const char *path) {
  return open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Makes a new file beside the motion file under a name of the run's own
// (".,walk.dat.K3x9Qa") with `make`, which fails with EEXIST for a name that is taken;
// sets *path. Returns false with errno set when no file could be made.
template <typename Make>
bool MakeUnique(const std::string &fileName, std::string *path, Make make) {
  const std::string stem =
      fileName.substr(0, BoRunBaseNameStart(fileName)) + PartialStem(fileName);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; attempt++) {
    unsigned char random[kUniqueLength];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
      // No entropy yet: the time and the process id make a name unlikely to be taken.
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      unsigned long long mix =
          static_cast<unsigned long long>(now.tv_nsec) ^
          (static_cast<unsigned long long>(getpid()) << 20) ^
          static_cast<unsigned long long>(attempt) * 0x9e3779b97f4a7c15ULL;
      for (unsigned char &byte : random) {
        byte = static_cast<unsigned char>(mix);
        mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
        byte ^= static_cast<unsigned char>(mix >> 56);
      }
    }
    std::string name = stem;
    for (unsigned char byte : random)
      name += kUniqueChars[byte % (sizeof kUniqueChars - 1)];
    if (make(name.c_str())) {
      *path = name;
      return true;
    }
    error = errno;
  }
  errno = error;
  return false;
}

// --- signals -------------------------------------------------------------------------

constexpr int kNumSignals = BO_NUM_STOP_SIGNALS;

volatile sig_atomic_t gMoved = 0;      // the recording is at gNewMove
volatile sig_atomic_t gWrote = 0;      // the output exists at gPartial
volatile sig_atomic_t gKept = 0;       // the earlier moved-aside file is at gKept
volatile sig_atomic_t gCompleted = 0;  // the output is the motion file: nothing to undo
const char *volatile gFileName = nullptr;
const char *volatile gNewMove = nullptr;
const char *volatile gPartial = nullptr;
const char *volatile gKeptPath = nullptr;
struct sigaction gSaved[kNumSignals];
bool gInstalled[kNumSignals] = {};
// SIGXFSZ while a run is armed: ignored, so that a write past the file-size limit fails
// as a full disk does and the run puts the folder back.
struct sigaction gSavedFileSize;
bool gFileSizeIgnored = false;

extern "C" void OnStop(int signal) {
  if (!gCompleted) {
    BoGuardPutBack(gFileName, gNewMove, gWrote ? gPartial : nullptr,
                   gKept ? gKeptPath : nullptr, gMoved);
  }
  // SA_RESETHAND has put the default action back. The signal is blocked while its
  // handler runs: raised, it waits until it is let through, and then ends the process.
  raise(signal);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// The listing of `folder` in `listing` (none when null or not listed).
const BoGuardFolder *Listed(const BoGuardListing *listing, const std::string &folder) {
  if (listing == nullptr || listing->folders.empty()) return nullptr;
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) return nullptr;
  for (const BoGuardFolder &listed : listing->folders)
    if (listed.device == info.st_dev && listed.inode == info.st_ino) return &listed;
  return nullptr;
}

// Runs out of memory: operator new calls it instead of throwing. What the run moved goes
// back, as for a signal, then the process ends with the allocation line and status 1.
void OnOutOfMemory() {
  if (gFileName != nullptr && !gCompleted) {
    BoGuardPutBack(gFileName, gNewMove, gWrote ? gPartial : nullptr,
                   gKept ? gKeptPath : nullptr, gMoved);
  }
  std::fflush(stdout);
  static const char kLine[] = "Could not allocate memory.\n";
  const ssize_t ignored = write(STDOUT_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  _exit(1);
}

// Removes `name` in the motion file's folder (`prefix`) when it is what a killed run of
// this motion file left: its output, a regular file under the stem (with the mark) and
// six unique characters, that no run holds locked. Nothing else is touched.
void RemoveIfStale(const std::string &name, const std::string &stem,
                   const std::string &prefix) {
  if (name.size() != stem.size() + kUniqueLength ||
      name.compare(0, stem.size(), stem) != 0)
    return;
  if (name.find_first_not_of(kUniqueChars, stem.size()) != std::string::npos) return;
  // A live run's output is locked: one whose name shares the stem (base names cut to
  // fit) or one that runs without the lock keeps it.
  const std::string path = prefix + name;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status;
  const bool output = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                      status.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  if (output) unlink(path.c_str());
}

}  // namespace

int BoGuardRenameNoReplace(const char *from, const char *to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  // A file system without it: a second name, which link(2) never puts over a file, then
  // the first name dropped.
  if (link(from, to) == 0) {
    unlink(from);
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return -1;
  // Neither: the name is looked at first. The caller holds the take's lock, so no run
  // of this program can make the name meanwhile.
  struct stat there;
  if (lstat(to, &there) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

bool BoGuardPutBack(const char *fileName, const char *newMove, const char *partial,
                    const char *kept, bool moved) {
  if (partial != nullptr) unlink(partial);
  // The recording goes back under its own name unless a file took that name meanwhile
  // (a new recording saved there): then it stays at the moved-aside name. The earlier
  // moved-aside file goes back only once the recording has left its name; otherwise it
  // stays where it was kept.
  const bool back = !moved || BoGuardRenameNoReplace(newMove, fileName) == 0;
  const int error = errno;
  if (kept != nullptr && back) {
    if (moved) {
      BoGuardRenameNoReplace(kept, newMove);
    } else {
      // Nothing moved: the kept name is a second name of the file still under the
      // moved-aside name, dropped; or, where there are no links, that file itself.
      struct stat aside, second;
      if (lstat(newMove, &aside) == 0 && lstat(kept, &second) == 0 &&
          BoRunSameInode(aside, second)) {
        unlink(kept);
      } else {
        BoGuardRenameNoReplace(kept, newMove);
      }
    }
  }
  errno = error;
  return back;
}

BoGuardLockResult BoGuardLockMotion(BoRun *self) {
  const char *fileName = self->fileName.c_str();
  const char *newMove = self->newMove.c_str();
  for (int attempt = 0; attempt < kLockAttempts; attempt++) {
    // The motion file when there is one, the moved-aside file otherwise.
    bool again = false;
    int fd = OpenForLock(fileName);
    if (fd < 0) {
      struct stat link;
      if (errno != ENOENT || lstat(fileName, &link) == 0) return BoGuardUnlocked;
      again = true;
      fd = OpenForLock(newMove);
      if (fd < 0) return BoGuardUnlocked;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      close(fd);
      return busy ? BoGuardBusy : BoGuardUnlocked;
    }
    // Locked: does the name still lead to this file?
    struct stat locked, named;
    bool same = fstat(fd, &locked) == 0;
    if (again) {
      struct stat link;
      same = same && lstat(fileName, &link) != 0 && errno == ENOENT &&
             stat(newMove, &named) == 0 && BoRunSameInode(locked, named);
    } else {
      same = same && stat(fileName, &named) == 0 && BoRunSameInode(locked, named);
    }
    if (same) {
      self->lockFd = fd;
      return BoGuardLocked;
    }
    close(fd);
  }
  // The names kept changing under the run: other runs are at work on them.
  return BoGuardBusy;
}

void BoGuardRemoveStalePartials(const BoRun *self) {
  const std::string folder = Folder(self->fileName);
  const std::string stem = PartialStem(self->fileName);
  const std::string prefix = self->fileName.substr(0, BoRunBaseNameStart(self->fileName));
  if (const BoGuardFolder *listed = Listed(self->listing, folder)) {
    for (const std::string &name : listed->names) RemoveIfStale(name, stem, prefix);
    return;
  }
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const struct dirent *entry = readdir(dir))
    if (entry->d_name[0] == '.' && entry->d_name[1] == ',')
      RemoveIfStale(entry->d_name, stem, prefix);
  closedir(dir);
}

void BoGuardListFolderOf(BoGuardListing *self, const std::string &path) {
  const std::string folder = Folder(path);
  if (Listed(self, folder) != nullptr) return;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info;
  DIR *dir = fstat(fd, &info) == 0 ? fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    close(fd);
    return;
  }
  BoGuardFolder listed;
  listed.device = info.st_dev;
  listed.inode = info.st_ino;
  errno = 0;
  while (const struct dirent *entry = readdir(dir))
    if (entry->d_name[0] == '.' && entry->d_name[1] == ',')
      listed.names.push_back(entry->d_name);
  // A folder read only in part would hide names from the takes: they read it themselves.
  if (errno == 0) self->folders.push_back(std::move(listed));
  closedir(dir);
}

bool BoGuardCreatePartial(BoRun *self) {
  // O_EXCL: a new file, never one that is there already (nor where a link points).
  return MakeUnique(self->fileName, &self->partial, [](const char *path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    close(fd);
    return true;
  });
}

bool BoGuardKeepMovedAside(BoRun *self) {
  self->kept.clear();
  struct stat aside;
  if (lstat(self->newMove.c_str(), &aside) != 0 || S_ISDIR(aside.st_mode)) return true;
  const char *newMove = self->newMove.c_str();
  for (long number = 1; number < 100000; number++) {
    const std::string backup = self->newMove + ".~" + std::to_string(number) + "~";
    // A second name that a run stopped before its move left: the file is kept already.
    struct stat there;
    if (lstat(backup.c_str(), &there) == 0 && BoRunSameInode(aside, there)) {
      self->kept = backup;
      return true;
    }
    if (link(newMove, backup.c_str()) == 0 ||
        (errno != EEXIST && BoGuardRenameNoReplace(newMove, backup.c_str()) == 0)) {
      self->kept = backup;
      return true;
    }
    if (errno != EEXIST) {
      self->kept = backup;
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

void BoGuardSyncFolder(const std::string &fileName) {
  const int fd = open(Folder(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void BoGuardArm(const BoRun *self) {
  gMoved = 0;
  gWrote = 0;
  gKept = 0;
  gCompleted = 0;
  gFileName = self->fileName.c_str();
  gNewMove = self->newMove.c_str();
  gPartial = nullptr;
  gKeptPath = nullptr;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStop;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  BoStopAddSignals(&action.sa_mask);
  for (int k = 0; k < kNumSignals; k++) {
    gInstalled[k] = false;
    if (sigaction(BO_STOP_SIGNALS[k], nullptr, &gSaved[k]) != 0) continue;
    // A signal ignored when the run started (nohup, a background job) stays ignored.
    if (gSaved[k].sa_handler == SIG_IGN) continue;
    gInstalled[k] = sigaction(BO_STOP_SIGNALS[k], &action, nullptr) == 0;
  }
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  gFileSizeIgnored = sigaction(SIGXFSZ, &ignore, &gSavedFileSize) == 0;
}

void BoGuardDisarm() {
  sigset_t saved;
  BoGuardHold(&saved);
  for (int k = 0; k < kNumSignals; k++) {
    if (gInstalled[k]) sigaction(BO_STOP_SIGNALS[k], &gSaved[k], nullptr);
    gInstalled[k] = false;
  }
  if (gFileSizeIgnored) sigaction(SIGXFSZ, &gSavedFileSize, nullptr);
  gFileSizeIgnored = false;
  gFileName = nullptr;
  gNewMove = nullptr;
  gMoved = 0;
  gWrote = 0;
  gKept = 0;
  gCompleted = 0;
  BoGuardLet(&saved);
}

void BoGuardHold(sigset_t *saved) {
  sigset_t set;
  sigemptyset(&set);
  BoStopAddSignals(&set);
  sigprocmask(SIG_BLOCK, &set, saved);
}

void BoGuardLet(const sigset_t *saved) {
  sigprocmask(SIG_SETMASK, saved, nullptr);
}

void BoGuardNote(const BoRun *self) {
  gPartial = self->partial.c_str();
  gKeptPath = self->kept.c_str();
  gKept = !self->kept.empty();
  gMoved = self->movedAside;
  gWrote = self->wroteOutput;
  gCompleted = self->completed;
}

void BoGuardCatchOutOfMemory() {
  std::set_new_handler(OnOutOfMemory);
}
