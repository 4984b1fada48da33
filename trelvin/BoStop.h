// BoStop: the signals that stop a run, a call of many takes or a report: a user's
// Control-C (SIGINT) and Control-\ (SIGQUIT), a terminal that hangs up (SIGHUP) and a
// polite kill (SIGTERM). Whatever catches them puts back what it changed first, then
// ends by the same signal. One list, so that every module stops on the same ones.
#ifndef TRELVIN_BOSTOP_H
#define TRELVIN_BOSTOP_H

#include <signal.h>

constexpr int BO_STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int BO_NUM_STOP_SIGNALS = sizeof BO_STOP_SIGNALS / sizeof BO_STOP_SIGNALS[0];

// Adds every stopping signal to *set.
inline void BoStopAddSignals(sigset_t *set) {
  for (int signal : BO_STOP_SIGNALS) sigaddset(set, signal);
}

#endif
