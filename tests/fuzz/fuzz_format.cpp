// Fuzz target: the row formatter, in memory. The input's bytes, four at a time, are the
// bits of the floats of one row.
//
// Properties: BoMotionFormatFloat writes each value exactly as printf "% 4.2f\t" writes
// it widened to double, within BO_MOTION_FORMAT_MAX characters; BoMotionFormatFloats
// writes the row as the values one after the other.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BoMotionText.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const size_t count = size / 4;
  std::vector<float> values(count);
  if (count > 0) std::memcpy(values.data(), data, count * 4);

  std::string want;
  for (size_t i = 0; i < count; i++) {
    char reference[512];
    const int length =
        std::snprintf(reference, sizeof reference, "% 4.2f\t", (double)values[i]);
    char got[BO_MOTION_FORMAT_MAX];
    const int written = BoMotionFormatFloat(got, values[i]);
    if (written != length || written > BO_MOTION_FORMAT_MAX ||
        std::memcmp(got, reference, static_cast<size_t>(length)) != 0) {
      uint32_t bits;
      std::memcpy(&bits, &values[i], sizeof bits);
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08x", bits);
      fuzzsupport::Fail(
          std::string("the float ") + hex + " is written as '" +
              std::string(got, written > 0 && written <= BO_MOTION_FORMAT_MAX
                                   ? static_cast<size_t>(written)
                                   : 0) +
              "', printf writes '" + reference + "'",
          data, size);
    }
    want.append(reference, static_cast<size_t>(length));
  }

  std::vector<char> row(count * BO_MOTION_FORMAT_MAX + 1);
  const int written =
      BoMotionFormatFloats(row.data(), values.data(), static_cast<int>(count));
  if (std::string(row.data(), static_cast<size_t>(written)) != want) {
    fuzzsupport::Fail("the row is not its values one after the other", data, size);
  }
  return 0;
}
