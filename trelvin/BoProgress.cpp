// BoProgress: the progress line. See BoProgress.h.
#include "BoProgress.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool gSilenced = false;  // a batch's worker: the parent draws

long long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

void BoProgressStart(BoProgress *self) {
  self->on = !gSilenced && isatty(STDERR_FILENO) == 1;
  self->shown = false;
  self->start = self->on ? NowMs() : 0;
  self->next = self->start + 1000;
}

bool BoProgressDue(BoProgress *self) {
  if (!self->on) return false;
  const long long now = NowMs();
  if (now < self->next) return false;
  self->next = now + 100;
  return true;
}

void BoProgressDraw(BoProgress *self, const char *line) {
  if (!self->on) return;
  // One write, so that the line never shows half drawn.
  char text[512];
  const int length = std::snprintf(text, sizeof text, "\r%s\033[K", line);
  if (length <= 0) return;
  const size_t size = length < (int)sizeof text ? (size_t)length : sizeof text - 1;
  if (write(STDERR_FILENO, text, size) == (ssize_t)size) self->shown = true;
}

void BoProgressEnd(BoProgress *self) {
  if (self->shown) {
    const char erase[] = "\r\033[K";
    if (write(STDERR_FILENO, erase, sizeof erase - 1) < 0) {
      // Nothing more to do for a terminal that has gone.
    }
  }
  self->shown = false;
}

void BoProgressSilence() {
  gSilenced = true;
}

int BoProgressPercent(long long done, long long size) {
  if (done < 0) return 0;
  if (done >= size) return 100;
  return static_cast<int>(done * 100 / size);
}
