// Fuzz target: the motion text scanner, in memory. The input is any bytes, held in a
// buffer of exactly its size so that a read past its end is caught.
//
// Properties, each against glibc's sscanf "%f%n" on a NUL-terminated copy:
// - BoMotionScanFloat at the start and after every white space character: the same
//   float bit for bit and the same count of characters consumed; the value untouched
//   where sscanf assigns nothing.
// - BoMotionScanFloats (the line scanner) on the whole text, for a row width taken from
//   the first byte, through both readers (the processor's vector instructions and
//   ordinary registers): the numbers, the characters taken, the count and the refusal
//   are those of successive sscanf calls, the two readers agree, and neither writes a
//   value past the row.
// - The same line scanned as it streams past, by one reader or the other: first up to a
//   cut (from the second byte) with the line going on, then, unless that refused a token
//   or filled the row, from where it stopped to the end; together they give what one
//   scan of the whole line gives.
// - The token reader fed each number token in pieces (of sizes from the
//   input): the value and characters BoMotionScanFloat gives.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BoMotionText.h"
#include "FuzzSupport.h"

namespace {

std::string Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", bits);
  return text;
}

// isspace looked up in a table made from it: the library call per character cost as much
// as the scans under test.
struct SpaceTable {
  bool space[256];
};

SpaceTable MakeSpaceTable() {
  SpaceTable table;
  for (int c = 0; c < 256; c++) table.space[c] = std::isspace(c) != 0;
  return table;
}

const SpaceTable spaceTable = MakeSpaceTable();

bool IsSpace(char c) {
  return spaceTable.space[static_cast<unsigned char>(c)];
}

// Not memcmp, which the fuzzer's build calls out of line to watch it.
bool SameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// sscanf(text, "%f%n") on the NUL-terminated text `copy`: the characters consumed, 0
// where it assigns nothing. sscanf measures the whole string on every call, so it is
// given only the leading white space and the token after it: white space ends a number,
// and the result is the same.
int ReferenceScan(const char *copy, float *value) {
  const char *p = copy;
  while (IsSpace(*p)) p++;
  while (*p != '\0' && !IsSpace(*p)) p++;
  char slice[256];
  std::string longSlice;
  const char *text = copy;
  const size_t length = static_cast<size_t>(p - copy);
  if (*p != '\0') {
    if (length < sizeof slice) {
      std::memcpy(slice, copy, length);
      slice[length] = '\0';
      text = slice;
    } else {
      longSlice.assign(copy, length);
      text = longSlice.c_str();
    }
  }
  int consumed = 0;
  if (std::sscanf(text, "%f%n", value, &consumed) != 1) return 0;
  return consumed;
}

// A row is at most this wide: the width is 1 + the first byte % 40.
constexpr int kMaxCount = 40;

// The line scanner's result. One more slot than the widest row, for the mark that shows
// a write past the row.
struct Scanned {
  float values[kMaxCount + 1];
  int count = 0;  // of values
  int taken = 0;
  bool refused = false;
};

// ReferenceScan's results by offset, for the input being run: the line reference reads
// again most of the tokens already checked one by one, and each sscanf call is dear.
struct ScanMemo {
  std::vector<int> taken;  // -1 where not scanned yet
  std::vector<float> values;
};

int MemoScan(ScanMemo *self, const char *copy, size_t at, float *value) {
  if (self->taken[at] < 0) self->taken[at] = ReferenceScan(copy + at, &self->values[at]);
  if (self->taken[at] > 0) *value = self->values[at];
  return self->taken[at];
}

// Successive sscanf calls from the start of the copy, as the line scanner is to read
// them.
Scanned ReferenceLine(ScanMemo *memo, const char *copy, size_t size, int count) {
  Scanned result;
  size_t at = 0;
  while (result.count < count) {
    while (at < size && IsSpace(copy[at])) at++;
    if (at == size) break;
    float value;
    const int consumed = MemoScan(memo, copy, at, &value);
    if (consumed == 0) {
      result.refused = true;
      break;
    }
    result.values[result.count++] = value;
    at += static_cast<size_t>(consumed);
  }
  result.taken = static_cast<int>(at);
  return result;
}

// The scanner is to write no value past the row's `count`.
Scanned ScanLine(bool vector, const char *text, const char *end, bool lineEnds, int count,
                 const uint8_t *data, size_t size) {
  Scanned result;
  const float mark = -3.5e-39f;
  for (int i = count; i <= kMaxCount; i++) result.values[i] = mark;
  int read = -1;
  result.taken = BoMotionScanFloatsWith(vector, text, end, lineEnds, result.values, count,
                                        &read, &result.refused);
  for (int i = count; i <= kMaxCount; i++) {
    if (!SameBits(result.values[i], mark)) {
      fuzzsupport::Fail("the line scan of a row of " + std::to_string(count) +
                            " wrote value " + std::to_string(i),
                        data, size);
    }
  }
  result.count = read < 0 ? 0 : read;
  return result;
}

std::string Describe(const Scanned &scanned) {
  std::string text = std::to_string(scanned.count) + " numbers, " +
                     std::to_string(scanned.taken) + " characters" +
                     (scanned.refused ? ", refused:" : ":");
  for (int i = 0; i < scanned.count; i++) text += " " + Bits(scanned.values[i]);
  return text;
}

bool Same(const Scanned &a, const Scanned &b) {
  if (a.count != b.count || a.taken != b.taken || a.refused != b.refused) return false;
  for (int i = 0; i < a.count; i++) {
    if (!SameBits(a.values[i], b.values[i])) return false;
  }
  return true;
}

// Whether the token reader serves the token at `p`: a decimal or hexadecimal number
// (digits or a point after an optional sign), not a word.
bool NumberStart(const char *p, const char *end) {
  if (p < end && (*p == '+' || *p == '-')) p++;
  return p < end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.');
}

// `want` and `wantTaken`: what BoMotionScanFloat gives at p.
void CheckTokenReader(const char *p, const char *end, float want, int wantTaken,
                      const uint8_t *data, size_t size, size_t at) {
  BoMotionToken token;
  BoMotionTokenStart(&token);
  const char *q = p;
  size_t piece = 0;
  while (q < end) {
    // Pieces of 1 to 16 characters, their sizes from the input's bytes.
    const size_t length = 1 + data[(at + piece++) % size] % 16;
    const char *pieceEnd = end - q < static_cast<long>(length) ? end : q + length;
    const int fed = BoMotionTokenFeed(&token, q, pieceEnd);
    q += fed;
    if (BoMotionTokenEnded(&token)) break;
  }
  float got = 0.0f;
  const bool valued = BoMotionTokenValue(&token, &got);
  if (valued != (wantTaken > 0) ||
      (valued && (q - p != wantTaken || !SameBits(got, want)))) {
    fuzzsupport::Fail("the token reader at offset " + std::to_string(at) + " took " +
                          std::to_string(q - p) + " characters, " +
                          (valued ? Bits(got) : "no value") + "; the scan " +
                          std::to_string(wantTaken) + ", " + Bits(want),
                      data, size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The fuzzer's buffer holds exactly the input, so a read past its end is caught; sscanf
  // reads a terminated copy.
  const char *text = reinterpret_cast<const char *>(data);
  const char *end = text + size;
  static std::string copy;
  copy.assign(text, size);
  static ScanMemo memo;
  if (memo.taken.size() < size) {
    memo.taken.resize(size);
    memo.values.resize(size);
  }
  std::fill_n(memo.taken.begin(), size, -1);

  // The start, with any white space before its first token, and every later token (a
  // token that starts within another is the same case as one after a blank; the white
  // space before a token is the line scans' to skip).
  for (size_t at = 0; at < size; at++) {
    if (at > 0 && (!IsSpace(text[at - 1]) || IsSpace(text[at]))) continue;
    const float sentinel = -1.5e-38f;
    float got = sentinel, want = sentinel;
    const int gotTaken = BoMotionScanFloat(text + at, end, &got);
    const int wantTaken = MemoScan(&memo, copy.c_str(), at, &want);
    if (gotTaken != wantTaken || !SameBits(got, want)) {
      fuzzsupport::Fail("BoMotionScanFloat at offset " + std::to_string(at) + " gave " +
                            std::to_string(gotTaken) + " characters, " + Bits(got) +
                            "; sscanf " + std::to_string(wantTaken) + ", " + Bits(want),
                        data, size);
    }
    const char *p = text + at;
    if (!IsSpace(*p) && NumberStart(p, end)) {
      CheckTokenReader(p, end, got, gotTaken, data, size, at);
    }
  }

  const int count = size == 0 ? 0 : 1 + data[0] % kMaxCount;
  // sscanf stops at the first NUL; the scanners are to stop there too.
  const Scanned want =
      ReferenceLine(&memo, copy.c_str(), std::strlen(copy.c_str()), count);
  // Past a NUL both end the line: sscanf sees its end, the scanner a refused token.
  Scanned expected = want;
  if (static_cast<size_t>(expected.taken) < size && !expected.refused &&
      expected.count < count) {
    expected.refused = true;
  }
  for (bool vector : {true, false}) {
    const Scanned got = ScanLine(vector, text, end, true, count, data, size);
    if (!Same(got, expected)) {
      fuzzsupport::Fail(std::string(vector ? "the vector" : "the register") +
                            " line scan gave " + Describe(got) + "; sscanf " +
                            Describe(expected),
                        data, size);
    }
  }
  // In two parts, by one reader or the other (the last byte's choice).
  const bool vector = size > 0 && data[size - 1] % 2 == 0;
  const size_t cut = size < 2 ? size : data[1] % (size + 1);
  const Scanned first = ScanLine(vector, text, text + cut, false, count, data, size);
  Scanned joined = first;
  Scanned rest;
  if (!first.refused && first.count < count) {
    rest =
        ScanLine(vector, text + first.taken, end, true, count - first.count, data, size);
    for (int i = 0; i < rest.count; i++) joined.values[joined.count++] = rest.values[i];
    joined.taken += rest.taken;
    joined.refused = rest.refused;
  }
  if (first.taken > static_cast<int>(cut) || !Same(joined, expected)) {
    fuzzsupport::Fail(std::string(vector ? "the vector" : "the register") +
                          " line scan in two parts, cut at " + std::to_string(cut) +
                          ", gave " + Describe(first) + " then " + Describe(rest) +
                          "; in one " + Describe(expected),
                      data, size);
  }
  return 0;
}
