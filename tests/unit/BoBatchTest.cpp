// The batch called directly: takes in workers forked from the test, their lines and
// results, and what the parent gives back when the batch has ended.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BoBatch.h"
#include "TestSupport.h"

namespace {

// The handling of each signal the batch changes, and the mask.
struct SignalState {
  std::vector<void (*)(int)> handlers;
  sigset_t mask;
};

SignalState Now() {
  SignalState state;
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction action;
    sigaction(signal, nullptr, &action);
    state.handlers.push_back(action.sa_handler);
  }
  sigprocmask(SIG_SETMASK, nullptr, &state.mask);
  return state;
}

// Every take's lines and result reach the parent, each take's status counts, and once
// the batch is released the parent's signal handling and mask are what they were: a
// stopping signal that arrives afterwards (while an index is written, say) is not held
// back or swallowed, and a closed output is again the caller's to handle.
TEST(BoBatch, TakesReportBackAndTheParentGetsItsSignalsBack) {
  // A handling of the caller's own, to see it come back.
  struct sigaction own;
  std::memset(&own, 0, sizeof own);
  own.sa_handler = SIG_IGN;
  sigemptyset(&own.sa_mask);
  struct sigaction savedQuit;
  sigaction(SIGQUIT, &own, &savedQuit);
  sigset_t blocked, savedMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, &savedMask);
  const SignalState before = Now();

  testsupport::StdoutCapture capture;
  capture.Start();
  // Words of the caller's still in the buffer (no line end) when the workers start: the
  // caller's, never a take's.
  std::printf("the caller's words, ");
  BoBatch batch;
  BoBatchStart(&batch, {"a", "b", "c"}, 2, "test");
  int take;
  while ((take = BoBatchNext(&batch)) >= 0) {
    std::printf("line of %d\n", take);
    const std::string result = "result " + std::to_string(take);
    BoBatchSend(&batch, result.data(), result.size());
    BoBatchExit(&batch, take);
  }
  const int status = BoBatchStatus(&batch);
  std::vector<std::string> results, outputs;
  for (const BoBatchTake &done : batch.takes) {
    results.push_back(done.result);
    outputs.push_back(done.output);
  }
  BoBatchRelease(&batch);
  const std::string printed = capture.Stop();
  const SignalState after = Now();
  // A second release gives back nothing more: a handling set since then stays.
  struct sigaction savedTerm, term;
  sigaction(SIGTERM, &own, &savedTerm);
  BoBatchRelease(&batch);
  sigaction(SIGTERM, nullptr, &term);
  sigaction(SIGTERM, &savedTerm, nullptr);
  sigprocmask(SIG_SETMASK, &savedMask, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);

  EXPECT_EQ(results, (std::vector<std::string>{"result 0", "result 1", "result 2"}));
  EXPECT_EQ(outputs,
            (std::vector<std::string>{"line of 0\n", "line of 1\n", "line of 2\n"}));
  EXPECT_EQ(printed.find("the caller's words, "), 0u) << printed;
  EXPECT_EQ(status, 2);
  EXPECT_EQ(after.handlers, before.handlers);
  EXPECT_EQ(term.sa_handler, SIG_IGN) << "a second release changed SIGTERM's handling";
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1})
    EXPECT_EQ(sigismember(&after.mask, signal), sigismember(&before.mask, signal))
        << strsignal(signal);
}

}  // namespace
