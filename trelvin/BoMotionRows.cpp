// BoMotionRows: the motion file's rows, read and written in blocks as the conversion
// reads and writes them.
//
// Reading: the file is read in blocks of BO_MOTION_BLOCK_SIZE and the numbers of each
// line are taken as they stream past (BoMotionScanFloats); a line is never held whole,
// and a number token longer than a block goes through the token reader, which keeps
// only its first digits. Writing: each row is formatted straight into a block of the
// same size (BoMotionFormatFloats), written out when full. The blocks are allocated once
// and never grow: memory stays flat whatever the file holds, however long its lines or
// tokens.
#include "BoMotionRows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BoMotionText.h"

namespace {

constexpr size_t kBlockSize = BO_MOTION_BLOCK_SIZE;
constexpr size_t kFormatMax = BO_MOTION_FORMAT_MAX;

// The row being read: the numbers of the current line go into channels[1..total] as
// they stream past; once a token is no number, or the row is full, the rest of the line
// is skipped.
struct Row {
  float *channels;
  int total;
  int next;      // the channel the next number goes to
  bool closed;   // the row takes no more numbers
  bool open;     // some of the line has been seen
  bool refused;  // a token before the row was full is no number
};

void RowStart(Row *self) {
  self->next = 1;
  self->closed = self->total == 0;
  self->open = false;
  self->refused = false;
}

void RowTake(Row *self, float value) {
  self->channels[self->next++] = value;
  if (self->next > self->total) self->closed = true;
}

// Takes the row's numbers from [p, end), text of the current line. `lineEnds` when the
// line ends at `end`; otherwise a token that may yet change with the text that follows
// is left for later. Returns the first byte not taken.
const char *RowScan(Row *self, const char *p, const char *end, bool lineEnds) {
  if (self->closed) return p;
  int read;
  bool refused;
  p += BoMotionScanFloats(p, end, lineEnds, self->channels + self->next,
                          self->total - self->next + 1, &read, &refused);
  self->next += read;
  // A line that ends early, or a token that is no number, leaves the rest 0.
  if (refused) self->refused = true;
  if (refused || self->next > self->total) self->closed = true;
  return p;
}

// The input, read in blocks of kBlockSize into `block`; [pos, filled) is unread.
struct Input {
  FILE *stream;
  char *block;
  size_t pos, filled;
  bool atEnd, failed;
};

// Appends what the next read gives to [pos, filled), first moving that to the front.
void InputRead(Input *self) {
  std::memmove(self->block, self->block + self->pos, self->filled - self->pos);
  self->filled -= self->pos;
  self->pos = 0;
  const size_t wanted = kBlockSize - self->filled;
  const size_t got = std::fread(self->block + self->filled, 1, wanted, self->stream);
  self->filled += got;
  if (got < wanted) {
    if (std::ferror(self->stream)) {
      self->failed = true;
    } else {
      self->atEnd = true;
    }
  }
}

// A number token that fills the whole block: read in pieces with the token reader, which
// keeps only its first digits, block after block until the token ends.
void RowScanLongToken(Row *row, Input *in) {
  BoMotionToken token;
  BoMotionTokenStart(&token);
  for (;;) {
    in->pos +=
        (size_t)BoMotionTokenFeed(&token, in->block + in->pos, in->block + in->filled);
    if (BoMotionTokenEnded(&token) || in->atEnd || in->failed) break;
    in->pos = in->filled;
    InputRead(in);
  }
  float value;
  if (BoMotionTokenValue(&token, &value)) {
    RowTake(row, value);
  } else {
    row->closed = true;
    row->refused = true;
  }
}

}  // namespace

struct _BoMotionRows {
  Input input;
  Row row;
  int rows;
};

BoMotionRows *BoMotionRowsCreate(FILE *stream, int totalChannels) {
  if (totalChannels < 0) totalChannels = 0;
  BoMotionRows *self = static_cast<BoMotionRows *>(std::malloc(sizeof(BoMotionRows)));
  char *block = static_cast<char *>(std::malloc(kBlockSize));
  if (self == nullptr || block == nullptr) {
    std::free(self);
    std::free(block);
    return nullptr;
  }
  self->input = {stream, block, 0, 0, false, false};
  self->row = {nullptr, totalChannels, 1, false, false, false};
  self->rows = 0;
  return self;
}

void BoMotionRowsDelete(BoMotionRows *self) {
  if (self == nullptr) return;
  std::free(self->input.block);
  std::free(self);
}

int BoMotionRowsCount(const BoMotionRows *self) {
  return self->rows;
}

// Every complete line in the block is a row. A line that runs past the block has its
// numbers taken as they arrive, the rest of it skipped; only the token that may go on in
// the next block is kept, and a token longer than the block is read in pieces. Lines
// that arrived before a read error are rows too.
BoMotionRowResult BoMotionRowsNext(BoMotionRows *self, float *channels,
                                   BoMotionRowInfo *info) {
  Input *input = &self->input;
  Row *row = &self->row;
  row->channels = channels;
  RowStart(row);
  for (;;) {
    char *start = input->block + input->pos, *end = input->block + input->filled;
    char *newline = static_cast<char *>(std::memchr(start, '\n', end - start));
    if (newline != nullptr) {
      RowScan(row, start, newline, true);
      input->pos = static_cast<size_t>(newline + 1 - input->block);
      break;
    }
    if (input->failed) return BoMotionRowError;
    if (input->atEnd) {
      if (start == end && !row->open) return BoMotionRowEnd;
      RowScan(row, start, end, true);
      input->pos = input->filled;
      break;
    }
    if (start < end) {
      row->open = true;
      input->pos = static_cast<size_t>(RowScan(row, start, end, false) - input->block);
      if (row->closed) input->pos = input->filled;
    }
    if (input->pos == 0 && input->filled == kBlockSize) {
      RowScanLongToken(row, input);
    } else {
      InputRead(input);
    }
  }
  if (info != nullptr) {
    info->numbers = row->next - 1;
    info->refused = row->refused && row->next <= row->total;
  }
  for (int chn = row->next; chn <= row->total; chn++) channels[chn] = 0.0f;
  self->rows++;
  return BoMotionRowRead;
}

struct _BoMotionRowWriter {
  FILE *stream;
  char *block;
  size_t used;
  bool failed;
};

namespace {

// Writes out the gathered block; after a failed write nothing more is written.
void WriterFlush(BoMotionRowWriter *self) {
  if (self->used > 0 && !self->failed &&
      std::fwrite(self->block, 1, self->used, self->stream) != self->used) {
    self->failed = true;
  }
  self->used = 0;
}

}  // namespace

BoMotionRowWriter *BoMotionRowWriterCreate(FILE *stream) {
  BoMotionRowWriter *self =
      static_cast<BoMotionRowWriter *>(std::malloc(sizeof(BoMotionRowWriter)));
  char *block = static_cast<char *>(std::malloc(kBlockSize));
  if (self == nullptr || block == nullptr) {
    std::free(self);
    std::free(block);
    return nullptr;
  }
  *self = {stream, block, 0, false};
  return self;
}

void BoMotionRowWriterPut(BoMotionRowWriter *self, const float *channels,
                          int totalChannels) {
  // As many values at once as the block has room for at their longest.
  for (int chn = 1; chn <= totalChannels;) {
    size_t room = (kBlockSize - self->used) / kFormatMax;
    if (room == 0) {
      WriterFlush(self);
      room = kBlockSize / kFormatMax;
    }
    const size_t left = static_cast<size_t>(totalChannels - chn + 1);
    const int count = static_cast<int>(room < left ? room : left);
    self->used += static_cast<size_t>(
        BoMotionFormatFloats(self->block + self->used, channels + chn, count));
    chn += count;
  }
  if (self->used + 1 > kBlockSize) WriterFlush(self);
  self->block[self->used++] = '\n';
}

bool BoMotionRowWriterFlush(BoMotionRowWriter *self) {
  WriterFlush(self);
  return !self->failed;
}

void BoMotionRowWriterDelete(BoMotionRowWriter *self) {
  if (self == nullptr) return;
  std::free(self->block);
  std::free(self);
}

void BoMotionLossCount(BoMotionLoss *self, const BoMotionRowInfo *info, int width) {
  self->rows++;
  bool lost = true;
  // A number past the width, or a word right after it: tokens the conversion drops.
  if (info->numbers > width || (info->refused && info->numbers == width)) {
    self->longRows++;
  } else if (info->refused && info->numbers < width) {
    self->wordRows++;
  } else if (info->numbers < width) {
    self->shortRows++;
  } else {
    lost = false;
  }
  if (lost && self->firstRow == 0) self->firstRow = self->rows;
}
