// A float's bit pattern and back, for tests that compare floats bit for bit; no test
// framework here.
#ifndef TRELVIN_FLOATBITS_H
#define TRELVIN_FLOATBITS_H

#include <cstdint>
#include <cstring>

namespace floatbits {

inline uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace floatbits

#endif
