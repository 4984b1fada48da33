// Fuzz target: the motion file's rows as the conversion reads them (BoMotionRows), from
// memory. The first byte gives the row width (0 to 47); for one in eight values of the
// second byte, a first line of blanks goes before the text, so long that the reader's
// first block ends where the second and third bytes say, within the first 4096 bytes of
// the fuzzed text, whose tokens and lines are then read across the block's end. The rest
// is the motion text.
//
// Properties, against getline per line and sscanf "%f%n" per value: one row per line (and
// one for a last line without a newline); channels 1 to the width bit for bit what
// successive sscanf calls read from the line, 0 past the last number read; the count of
// numbers read; a refusal exactly when the scan stopped short of a full row before
// something that is not white space (a word, or a NUL, where the line's numbers end).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BoMotionRows.h"
#include "FuzzSupport.h"

namespace {

struct Row {
  std::vector<float> channels;  // 1..width; [0] unused
  int numbers = 0;
  bool refused = false;
};

// The rows as getline and sscanf read them.
std::vector<Row> ReferenceRows(const std::string &text, int width) {
  std::vector<Row> rows;
  FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  if (in == nullptr) std::abort();
  char *line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = getline(&line, &capacity, in)) != -1) {
    Row row;
    row.channels.assign(static_cast<size_t>(width) + 1, 0.0f);
    int index = 0;
    while (row.numbers < width) {
      int characters = 0;
      if (std::sscanf(line + index, "%f%n", &row.channels[row.numbers + 1],
                      &characters) != 1) {
        // strspn stops at a NUL, which is no white space either.
        const ssize_t at =
            index + static_cast<ssize_t>(std::strspn(line + index, " \t\n\v\f\r"));
        row.refused = at < length;
        break;
      }
      index += characters;
      row.numbers++;
    }
    rows.push_back(row);
  }
  std::free(line);
  std::fclose(in);
  return rows;
}

std::string Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", bits);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return -1;
  const int width = data[0] % 48;
  std::string text;
  if (data[1] % 8 == 1) {
    const size_t reach = (data[1] >> 3 | static_cast<size_t>(data[2]) << 5) % 4096;
    text.assign(BO_MOTION_BLOCK_SIZE - 1 - reach, ' ');
    text += '\n';
  }
  text.append(reinterpret_cast<const char *>(data + 3), size - 3);

  const std::vector<Row> want = ReferenceRows(text, width);

  static char empty[1];
  FILE *in = fmemopen(text.empty() ? empty : text.data(), text.size(), "r");
  if (in == nullptr) std::abort();
  BoMotionRows *rows = BoMotionRowsCreate(in, width);
  if (rows == nullptr) std::abort();
  std::vector<float> channels(static_cast<size_t>(width) + 1);
  size_t got = 0;
  for (;;) {
    std::fill(channels.begin(), channels.end(), -1.5e-38f);
    BoMotionRowInfo info = {-1, false};
    const BoMotionRowResult result = BoMotionRowsNext(rows, channels.data(), &info);
    if (result == BoMotionRowError)
      fuzzsupport::Fail("a read error in memory", data, size);
    if (result == BoMotionRowEnd) break;
    if (got >= want.size()) fuzzsupport::Fail("more rows than lines", data, size);
    const Row &row = want[got];
    std::string differs;
    for (int c = 1; c <= width && differs.empty(); c++) {
      if (std::memcmp(&channels[c], &row.channels[c], sizeof(float)) != 0) {
        differs = "channel " + std::to_string(c) + " is " + Bits(channels[c]) +
                  ", sscanf reads " + Bits(row.channels[c]);
      }
    }
    if (differs.empty() && (info.numbers != row.numbers || info.refused != row.refused)) {
      differs = std::to_string(info.numbers) + " numbers" +
                (info.refused ? ", refused" : "") + "; sscanf " +
                std::to_string(row.numbers) + (row.refused ? ", refused" : "");
    }
    if (!differs.empty())
      fuzzsupport::Fail("row " + std::to_string(got + 1) + ": " + differs, data, size);
    got++;
  }
  if (got != want.size() || BoMotionRowsCount(rows) != static_cast<int>(want.size())) {
    fuzzsupport::Fail(
        std::to_string(got) + " rows for " + std::to_string(want.size()) + " lines", data,
        size);
  }
  BoMotionRowsDelete(rows);
  std::fclose(in);
  return 0;
}
