// BoReportTake: the take and its conversion reduced to bins of rows, read in step.
//
// Design: each file is read through a Reader, a block of fixed size that yields the
// tokens of a row (runs of characters other than white space) and the row ends. A token
// that fills the whole block is handed on cut, and its rest is skipped; nothing else
// grows. A row's numbers are taken from its tokens with BoMotionScanFloat, which reads
// a token exactly as "%f" reads the line (white space always ends a number), so the
// recording's channels are the ones the conversion reads.
#include "BoReportTake.h"

#include <cmath>
#include <cstring>

#include "BoMotionText.h"

namespace {

constexpr size_t kBlockSize = 1 << 20;

// White space as the C locale's isspace sees it.
inline bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

struct Reader {
  FILE *stream;
  std::vector<char> block;
  size_t pos = 0;       // next unread byte
  size_t filled = 0;    // bytes in the block
  bool atEnd = false;   // the stream has given everything
  bool failed = false;  // a read failed
  bool rowOpen = false; // the current row has begun (a byte other than its newline)
  bool skipping = false;  // the rest of a cut token is being skipped
};

// Keeps the unread bytes, moved to the front, and reads more behind them. Returns false
// when nothing more can be read: at the end of the stream, or with a full block.
bool Fill(Reader *self) {
  if (self->pos > 0) {
    std::memmove(self->block.data(), self->block.data() + self->pos,
                 self->filled - self->pos);
    self->filled -= self->pos;
    self->pos = 0;
  }
  if (self->atEnd || self->filled == self->block.size()) return false;
  const size_t wanted = self->block.size() - self->filled;
  const size_t got = std::fread(self->block.data() + self->filled, 1, wanted, self->stream);
  self->filled += got;
  if (got < wanted) {
    self->failed = std::ferror(self->stream) != 0;
    self->atEnd = true;
  }
  return got > 0;
}

enum Event { kToken, kRowEnd, kDataEnd };

struct Token {
  const char *text;
  const char *end;
  bool cut;  // the token is longer than the block: only its start is here
};

// The next token of the current row, the end of the row, or the end of the data. A
// last row without a newline ends at the end of the data.
Event Next(Reader *self, Token *token) {
  for (;;) {
    while (self->pos < self->filled) {
      const char c = self->block[self->pos];
      if (c == '\n') {
        self->pos++;
        self->rowOpen = false;
        self->skipping = false;
        return kRowEnd;
      }
      if (IsSpace(c)) {
        self->skipping = false;
      } else if (!self->skipping) {
        break;
      }
      self->pos++;
      self->rowOpen = true;
    }
    if (self->pos < self->filled) break;
    if (!Fill(self)) {
      if (!self->rowOpen) return kDataEnd;
      self->rowOpen = false;
      return kRowEnd;
    }
  }
  self->rowOpen = true;
  size_t end = self->pos;
  for (;;) {
    while (end < self->filled && !IsSpace(self->block[end])) end++;
    if (end < self->filled) break;
    const size_t length = end - self->pos;
    const bool more = Fill(self);
    end = self->pos + length;
    if (!more) {
      if (self->filled < self->block.size()) break;  // the data ends with the token
      token->text = self->block.data();
      token->end = self->block.data() + self->filled;
      token->cut = true;
      self->pos = self->filled;
      self->skipping = true;
      return kToken;
    }
  }
  token->text = self->block.data() + self->pos;
  token->end = self->block.data() + end;
  token->cut = false;
  self->pos = end;
  return kToken;
}

// Moves past the rest of the current row. Returns false when no row was open and the
// data has ended.
bool SkipRow(Reader *self) {
  for (;;) {
    const char *from = self->block.data() + self->pos;
    const void *newline = std::memchr(from, '\n', self->filled - self->pos);
    if (newline != nullptr) {
      self->pos = static_cast<size_t>(static_cast<const char *>(newline) -
                                      self->block.data()) + 1;
      self->rowOpen = false;
      self->skipping = false;
      return true;
    }
    if (self->filled > self->pos) self->rowOpen = true;
    self->pos = self->filled;
    if (!Fill(self)) {
      const bool open = self->rowOpen;
      self->rowOpen = false;
      self->skipping = false;
      return open;
    }
  }
}

// How a row's reading ended.
enum RowEnding { kFull, kShort, kWord, kCut };

// Reads one row's channels 1..width into values as the conversion reads them (channels
// the row lacks are 0); with `wanted` below width, the row is left after that channel.
// Channels after a cut token are NaN: they cannot be drawn. Returns false at the end of
// the data.
bool ReadRow(Reader *self, float *values, int width, int wanted, RowEnding *ending) {
  int chn = 1;
  *ending = kFull;
  Token token;
  for (;;) {
    if (chn > wanted && wanted < width) {
      if (!SkipRow(self)) return false;
      return true;
    }
    const Event event = Next(self, &token);
    if (event == kDataEnd) return false;
    if (event == kRowEnd) break;
    if (*ending != kFull || chn > width) continue;
    if (token.cut) {
      *ending = kCut;
      continue;
    }
    const char *p = token.text;
    while (chn <= width && p < token.end) {
      const int taken = BoMotionScanFloat(p, token.end, &values[chn]);
      if (taken == 0) {
        *ending = kWord;
        break;
      }
      p += taken;
      chn++;
    }
  }
  if (*ending == kFull && chn <= width) *ending = kShort;
  const float rest = *ending == kCut ? NAN : 0.0f;
  for (; chn <= width; chn++) values[chn] = rest;
  return true;
}

void CountRow(BoReportTakeRows *self, long long row) {
  self->count++;
  if (self->first.size() < BO_REPORT_TAKE_LISTED_ROWS) self->first.push_back(row);
}

void Widen(float *low, float *high, float value) {
  if (!std::isfinite(value)) return;
  if (value < *low) *low = value;
  if (value > *high) *high = value;
}

// The values as the conversion writes them differ.
bool WrittenDifferently(float recorded, float converted) {
  char a[BO_MOTION_FORMAT_MAX], b[BO_MOTION_FORMAT_MAX];
  const int na = BoMotionFormatFloat(a, recorded);
  const int nb = BoMotionFormatFloat(b, converted);
  return na != nb || std::memcmp(a, b, static_cast<size_t>(na)) != 0;
}

}  // namespace

void BoReportTakeSetUp(BoReportTake *self, long long rows, int bins, int totalChannels,
                       int joints) {
  self->rows = rows > 0 ? rows : 0;
  self->bins = static_cast<int>(rows < bins ? rows : bins);
  if (self->bins < 0) self->bins = 0;
  self->totalChannels = totalChannels > 0 ? totalChannels : 0;
  self->columns.clear();
  self->joints.assign(static_cast<size_t>(joints), BoReportTakeJoint());
}

int BoReportTakeBin(const BoReportTake *self, long long row) {
  if (self->rows <= 0) return 0;
  const __int128 bin = static_cast<__int128>(row) * self->bins / self->rows;
  return bin >= self->bins ? self->bins - 1 : static_cast<int>(bin);
}

bool BoReportTakeRead(BoReportTake *self, FILE *recording, FILE *converted) {
  const size_t bins = static_cast<size_t>(self->bins);
  for (BoReportTakeColumn &column : self->columns) {
    column.recordedMin.assign(bins, INFINITY);
    column.recordedMax.assign(bins, -INFINITY);
    column.convertedMin.assign(bins, INFINITY);
    column.convertedMax.assign(bins, -INFINITY);
    column.jump.assign(bins, 0);
  }
  int wanted = 0;  // the last column the converted rows are read to
  for (BoReportTakeJoint &joint : self->joints) {
    joint.gimbal.assign(bins, 0);
    if (joint.yColumn > wanted) wanted = joint.yColumn;
  }
  for (const BoReportTakeColumn &column : self->columns) {
    if (column.column > wanted) wanted = column.column;
  }

  const int width = self->totalChannels;
  std::vector<float> recorded(static_cast<size_t>(width) + 1, 0.0f);
  std::vector<float> current(static_cast<size_t>(width) + 1, 0.0f);
  std::vector<float> previous(static_cast<size_t>(width) + 1, NAN);
  Reader in{recording, std::vector<char>(kBlockSize)};
  Reader out{converted, std::vector<char>(kBlockSize)};

  for (long long row = 0;; row++) {
    RowEnding ending, unused;
    if (!ReadRow(&in, recorded.data(), width, width, &ending)) break;
    if (!ReadRow(&out, current.data(), width, wanted, &unused)) {
      for (int chn = 1; chn <= width; chn++) current[static_cast<size_t>(chn)] = NAN;
    }
    if (ending == kShort) CountRow(&self->shortRows, row + 1);
    if (ending == kWord) CountRow(&self->wordRows, row + 1);
    if (bins == 0) continue;
    const size_t bin = static_cast<size_t>(BoReportTakeBin(self, row));

    for (BoReportTakeColumn &column : self->columns) {
      const size_t c = static_cast<size_t>(column.column);
      const float from = recorded[c], to = current[c];
      Widen(&column.recordedMin[bin], &column.recordedMax[bin], from);
      Widen(&column.convertedMin[bin], &column.convertedMax[bin], to);
      if (!column.changed && WrittenDifferently(from, to)) column.changed = true;
      if (std::fabs((double)to - (double)previous[c]) > 180.0) {
        column.jump[bin] = 1;
        CountRow(&column.jumps, row + 1);
      }
    }
    for (BoReportTakeJoint &joint : self->joints) {
      if (joint.yColumn > 0 && std::fabs(current[static_cast<size_t>(joint.yColumn)]) >= 89.0f)
        joint.gimbal[bin] = 1;
    }
    previous.swap(current);
  }
  return !in.failed && !out.failed;
}
