// BoBatch: takes side by side in workers. See BoBatch.h.
//
// The parent keeps SIGINT, SIGTERM and SIGHUP blocked while a batch lasts and lets them
// through only inside ppoll, where it waits for its workers: a stopping signal is then
// seen between two steps of the loop, never in the middle of one, and the loop passes it
// on. A worker is forked with the signals blocked; it puts back the handling the caller
// had and the caller's mask before it returns to the caller's code, so a signal meant
// for it is not lost between the fork and its own handlers.
#include "BoBatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BoRun.h"
#include "BoStop.h"

namespace {

constexpr int kNumSignals = BO_NUM_STOP_SIGNALS;

volatile sig_atomic_t gStop = 0;  // the stopping signal that reached the parent
struct sigaction gSaved[kNumSignals];
struct sigaction gSavedPipe;  // SIGPIPE's handling before the batch
sigset_t gSavedMask;
bool gArmed = false;

// How long the parent waits before it tries again to start a worker when none runs and
// none could be started (the process limit reached by other programs): doubling from the
// first, until the last has been waited.
constexpr long kFirstRetryNanoseconds = 10000000;   // 10 ms
constexpr long kLastRetryNanoseconds = 2560000000;  // 2.56 s, about 5 s in all

extern "C" void OnBatchStop(int signal) {
  if (gStop == 0) gStop = signal;
}

void CloseFd(int *fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Reads what is there of `fd` into *text; closes it at its end or on an error.
void Drain(int *fd, std::string *text) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(*fd, buffer, sizeof buffer);
    if (got > 0) {
      text->append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    CloseFd(fd);
    return;
  }
}

// Writes all of `data` to `fd`; false when some of it could not be written.
bool WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

// Prints the lines of every ended take that follows the printed ones, in order; with
// `all`, those of every ended take, past one still running.
void PrintReady(BoBatch *self, bool all = false) {
  const int count = static_cast<int>(self->takes.size());
  bool any = false;
  for (; self->printed < count; self->printed++) {
    BoBatchTake &take = self->takes[self->printed];
    if (!take.ended && !all) break;
    if (!take.ended || !self->echo || take.output.empty()) continue;
    // The progress line goes while the lines are printed and comes back at its next
    // drawing.
    if (!any) BoProgressEnd(&self->progress);
    any = true;
    std::string text;
    if (count > 1) text = take.name + ":\n";
    text += take.output;
    if (text.back() != '\n') text += '\n';
    // A closed output (a reader that went away) stops nothing: the takes go on, and
    // the call's status tells that their lines were lost.
    if (std::fflush(stdout) != 0 || !WriteAll(STDOUT_FILENO, text.data(), text.size()))
      self->lostOutput = true;
  }
}

// Flushes the folders of the takes' results to disk, once each, when the caller asked.
void SyncResults(const BoBatch *self) {
  if (!self->syncResults) return;
  std::vector<std::string> results;
  for (const BoBatchTake &take : self->takes)
    if (!take.result.empty()) results.push_back(take.result);
  BoRunSyncFolders(results);
}

// A worker has ended and its pipes are read: its status, a line where a signal ended it.
void Ended(BoBatch *self, BoBatchTake *take, int waitStatus) {
  take->ended = true;
  take->pid = -1;
  self->running--;
  const int index = static_cast<int>(take - self->takes.data());
  for (size_t k = 0; k < self->live.size(); k++) {
    if (self->live[k] != index) continue;
    self->live.erase(self->live.begin() + static_cast<long>(k));
    break;
  }
  self->endedCount++;
  self->full = false;
  if (WIFSIGNALED(waitStatus)) {
    take->signal = WTERMSIG(waitStatus);
    take->status = 128 + take->signal;
    // A stopping signal that reached the whole call needs no word: the call ends by it.
    if (self->stopSignal == 0 && gStop == 0) {
      char line[256];
      std::snprintf(line, sizeof line, "The work on '%s' ended by signal %d (%s).\n",
                    take->name.c_str(), take->signal, strsignal(take->signal));
      if (!take->output.empty() && take->output.back() != '\n') take->output += '\n';
      take->output += line;
    }
  } else {
    take->status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1;
  }
}

typedef enum _Started {
  kInWorker,  // this is the new worker
  kStarted,   // the parent, with the worker started
  kNoWorker   // the parent: no worker could be started (errno says why)
} Started;

// Starts the worker of takes[index].
Started StartWorker(BoBatch *self, int index) {
  BoBatchTake &take = self->takes[index];
  int out[2] = {-1, -1}, result[2] = {-1, -1};
  pid_t pid = -1;
  if (pipe2(out, O_CLOEXEC) == 0 && pipe2(result, O_CLOEXEC) == 0) {
    std::fflush(stdout);
    pid = fork();
  }
  if (pid < 0) {
    const int error = errno;
    for (int fd : {out[0], out[1], result[0], result[1]})
      if (fd >= 0) close(fd);
    errno = error;
    return kNoWorker;
  }
  if (pid == 0) {
    // The worker: its output into the pipe, nothing of the other takes held.
    for (int other : self->live) {
      CloseFd(&self->takes[other].outFd);
      CloseFd(&self->takes[other].resultFd);
    }
    self->live.clear();
    close(out[0]);
    close(result[0]);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    self->sendFd = result[1];
    self->take = index;
    BoProgressSilence();
    for (int k = 0; k < kNumSignals; k++)
      sigaction(BO_STOP_SIGNALS[k], &gSaved[k], nullptr);
    sigaction(SIGPIPE, &gSavedPipe, nullptr);
    gArmed = false;
    sigprocmask(SIG_SETMASK, &gSavedMask, nullptr);
    return kInWorker;
  }
  take.started = true;
  close(out[1]);
  close(result[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(result[0], F_SETFL, O_NONBLOCK);
  take.pid = pid;
  take.outFd = out[0];
  take.resultFd = result[0];
  self->running++;
  self->live.push_back(index);
  return kStarted;
}

// No worker could be started for the next take. While others run, it waits for one of
// them to end (its process and descriptors then free). With none running it tries again
// after a pause, each twice the one before; past the last, the take fails with the
// reason. Returns whether the take is to be tried again.
bool NoWorker(BoBatch *self, int index, int error) {
  if (self->running > 0) {
    self->full = true;
    return true;
  }
  if (self->retryPause == 0) self->retryPause = kFirstRetryNanoseconds;
  if (self->retryPause <= kLastRetryNanoseconds) {
    struct timespec pause = {self->retryPause / 1000000000,
                             self->retryPause % 1000000000};
    sigset_t open;
    sigemptyset(&open);
    // The stopping signals are let through while it waits.
    ppoll(nullptr, 0, &pause, &open);
    self->retryPause *= 2;
    return true;
  }
  self->retryPause = 0;
  BoBatchTake &take = self->takes[index];
  take.started = true;
  take.output = "Could not start the work on '" + take.name +
                "': " + std::string(std::strerror(error)) + ".\n";
  take.status = 1;
  take.ended = true;
  self->endedCount++;
  return false;
}

// Waits for something of a worker (output, a result, its end) or a stopping signal, and
// takes it in. The stopping signals are let through only while it waits.
void Wait(BoBatch *self) {
  sigset_t open;
  sigemptyset(&open);
  // A worker whose pipes are both at their end has exited or is exiting.
  for (int index : self->live) {
    BoBatchTake &take = self->takes[index];
    if (take.outFd >= 0 || take.resultFd >= 0) continue;
    sigset_t saved;
    int status = 0;
    sigprocmask(SIG_SETMASK, &open, &saved);
    const pid_t got = waitpid(take.pid, &status, 0);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    if (got == take.pid) Ended(self, &take, status);
    return;
  }
  std::vector<struct pollfd> fds;
  std::vector<int> owners;
  for (int k : self->live) {
    const BoBatchTake &take = self->takes[k];
    for (int fd : {take.outFd, take.resultFd}) {
      if (fd < 0) continue;
      fds.push_back({fd, POLLIN, 0});
      owners.push_back(k);
    }
  }
  if (fds.empty()) return;
  // A tenth of a second at most while a progress line is to be kept current.
  struct timespec tick = {0, 100000000};
  if (ppoll(fds.data(), fds.size(), self->progress.on ? &tick : nullptr, &open) <= 0)
    return;
  for (size_t i = 0; i < fds.size(); i++) {
    if (fds[i].revents == 0) continue;
    BoBatchTake &take = self->takes[owners[i]];
    if (fds[i].fd == take.outFd) {
      Drain(&take.outFd, &take.output);
    } else {
      Drain(&take.resultFd, &take.result);
    }
  }
}

// No worker can start and none runs: the take runs in the parent, its lines gathered in
// a file of their own in place of standard output until BoBatchExit. Returns false when
// even that file cannot be had (the take is then tried as without parentRuns).
bool RunInParent(BoBatch *self, int index) {
  std::fflush(stdout);
  std::FILE *gather = std::tmpfile();
  const int gatherFd = gather != nullptr ? dup(fileno(gather)) : -1;
  if (gather != nullptr) std::fclose(gather);
  const int savedOut = gatherFd >= 0 ? dup(STDOUT_FILENO) : -1;
  if (savedOut < 0 || dup2(gatherFd, STDOUT_FILENO) < 0) {
    for (int fd : {gatherFd, savedOut})
      if (fd >= 0) close(fd);
    return false;
  }
  self->savedOut = savedOut;
  self->gatherOut = gatherFd;
  self->inParent = true;
  self->take = index;
  self->takes[index].started = true;
  self->nextTake++;
  self->retryPause = 0;
  return true;
}

// The parent's take has ended: its lines from their file, standard output back.
void EndInParent(BoBatch *self, int status) {
  BoBatchTake &take = self->takes[self->take];
  dup2(self->savedOut, STDOUT_FILENO);
  CloseFd(&self->savedOut);
  if (lseek(self->gatherOut, 0, SEEK_SET) == 0) Drain(&self->gatherOut, &take.output);
  CloseFd(&self->gatherOut);
  take.status = status;
  take.ended = true;
  self->endedCount++;
  self->inParent = false;
  self->take = -1;
}

// Passes a stopping signal on, waits for every worker, and ends by the signal.
[[noreturn]] void Stop(BoBatch *self, int signal) {
  self->stopSignal = signal;
  BoProgressEnd(&self->progress);
  for (int index : self->live) kill(self->takes[index].pid, signal);
  for (int index : self->live) {
    BoBatchTake &take = self->takes[index];
    int status = 0;
    while (waitpid(take.pid, &status, 0) < 0 && errno == EINTR) {
    }
    take.pid = -1;
    // What the worker sent before it ended: a result on disk whose folder is to be
    // flushed. A worker that had ended its take before the signal reached it counts as
    // ended, with its lines.
    for (int *fd : {&take.outFd, &take.resultFd}) {
      if (*fd < 0) continue;
      fcntl(*fd, F_SETFL, 0);
      Drain(fd, fd == &take.outFd ? &take.output : &take.result);
    }
    if (WIFEXITED(status)) {
      take.ended = true;
      take.status = WEXITSTATUS(status);
    }
  }
  self->live.clear();
  // The takes that ended before the stop still say what they did, and their results
  // are on disk.
  PrintReady(self, true);
  std::fflush(stdout);
  SyncResults(self);
  BoBatchRelease(self);
  // The caller's own handling is back; the default ends the process by the signal.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  _exit(128 + signal);
}

}  // namespace

int BoBatchProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

void BoBatchStart(BoBatch *self, const std::vector<std::string> &names, int workers,
                  const char *label) {
  self->takes.assign(names.size(), BoBatchTake());
  for (size_t k = 0; k < names.size(); k++) self->takes[k].name = names[k];
  self->workers = workers < 1 ? 1 : workers;
  self->label = label;
  self->running = self->endedCount = self->printed = self->nextTake = 0;
  self->live.clear();
  self->take = -1;
  self->sendFd = -1;
  self->stopSignal = 0;
  self->full = false;
  self->retryPause = 0;
  self->lostOutput = false;
  BoProgressStart(&self->progress);
  // The signals wait, blocked, until the loop asks for them.
  gStop = 0;
  sigset_t set;
  sigemptyset(&set);
  BoStopAddSignals(&set);
  sigprocmask(SIG_BLOCK, &set, &gSavedMask);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnBatchStop;
  sigemptyset(&action.sa_mask);
  for (int k = 0; k < kNumSignals; k++) {
    sigaction(BO_STOP_SIGNALS[k], nullptr, &gSaved[k]);
    // A signal ignored when the call started (nohup) stays ignored, here and in workers.
    if (gSaved[k].sa_handler != SIG_IGN) sigaction(BO_STOP_SIGNALS[k], &action, nullptr);
  }
  // A closed standard output makes writes to it fail instead of ending the call.
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &gSavedPipe);
  gArmed = true;
}

int BoBatchNext(BoBatch *self) {
  const int count = static_cast<int>(self->takes.size());
  for (;;) {
    if (gStop != 0) Stop(self, gStop);
    // Start workers for the next takes while workers are free.
    if (self->nextTake < count && self->running < self->workers && !self->full) {
      const int next = self->nextTake;
      const Started started = StartWorker(self, next);
      if (started == kInWorker) return next;
      if (started == kNoWorker && self->running == 0 && self->parentRuns &&
          RunInParent(self, next))
        return next;
      if (started == kStarted || !NoWorker(self, next, errno)) {
        self->nextTake++;
        self->retryPause = 0;
      }
      PrintReady(self);
      continue;
    }
    if (self->endedCount == count) break;
    Wait(self);
    if (gStop != 0) Stop(self, gStop);
    PrintReady(self);
    if (BoProgressDue(&self->progress)) {
      char line[256];
      std::snprintf(line, sizeof line, "%s: %d of %d takes", self->label.c_str(),
                    self->endedCount, count);
      BoProgressDraw(&self->progress, line);
    }
  }
  PrintReady(self);
  BoProgressEnd(&self->progress);
  SyncResults(self);
  return -1;
}

bool BoBatchSend(BoBatch *self, const void *data, size_t size) {
  const char *bytes = static_cast<const char *>(data);
  if (self->inParent) {
    self->takes[self->take].result.append(bytes, size);
    return true;
  }
  while (size > 0) {
    const ssize_t put = write(self->sendFd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

void BoBatchExit(BoBatch *self, int status) {
  std::fflush(stdout);
  if (self->inParent) {
    EndInParent(self, status);
    return;
  }
  if (self->sendFd >= 0) close(self->sendFd);
  _exit(status);
}

int BoBatchStatus(const BoBatch *self) {
  int status = self->lostOutput ? 1 : 0;
  for (const BoBatchTake &take : self->takes)
    if (take.status > status) status = take.status;
  return status;
}

void BoBatchRelease(BoBatch *self) {
  for (BoBatchTake &take : self->takes) {
    CloseFd(&take.outFd);
    CloseFd(&take.resultFd);
  }
  BoProgressEnd(&self->progress);
  if (gArmed && self->take < 0) {
    for (int k = 0; k < kNumSignals; k++)
      sigaction(BO_STOP_SIGNALS[k], &gSaved[k], nullptr);
    sigaction(SIGPIPE, &gSavedPipe, nullptr);
    gArmed = false;
    sigprocmask(SIG_SETMASK, &gSavedMask, nullptr);
  }
}
