// Decimal tokens of up to 19 significant digits for the scanner's exactness tests, and
// the check of a batch of them against strtof, bit for bit; shared by the quick suite
// and the exhaustive sweep (no test framework here).
//
// The tokens: every digit count from 1 to 19 with the point anywhere or absent, signs,
// leading zeros, exponents written out (mostly where the scanner's exact powers reach,
// some beyond); points exactly halfway between two neighbouring floats and their
// neighbours one unit away in the last digit, written with the point or as an exponent;
// values next to FLT_MAX and the overflow threshold, and next to the smallest normal
// float and the subnormals. Where asked for, also tokens of 20 to 40 digits: random,
// multiples of 2^64 and their neighbours, multiples of 10^19.
#ifndef TRELVIN_DECIMALCASES_H
#define TRELVIN_DECIMALCASES_H

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BoMotionText.h"
#include "FloatBits.h"

namespace decimalcases {

// A reproducible stream of random numbers (splitmix64: cheap, for hundreds of millions).
struct Maker {
  uint64_t state;
  explicit Maker(uint64_t seed) : state(seed) {}
  uint64_t Next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // A number below n (the high half of a 128-bit product: no division).
  uint64_t Below(uint64_t n) { return (uint64_t)(((unsigned __int128)Next() * n) >> 64); }
};

// Writes the digits of `value` (at least `width` of them, zeros in front) at `out`;
// returns the count.
inline int PutDigits(char *out, uint64_t value, int width) {
  char digits[24];
  char *const end = digits + sizeof digits;
  char *p = end;
  do {
    *--p = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (end - p < width && p > digits) *--p = '0';
  std::memcpy(out, p, (size_t)(end - p));
  return (int)(end - p);
}

// digits x 10^power as a token: an optional sign, then with the point inside or around
// the digits (leading zeros as needed) or as digits with an exponent, the form picked at
// random; returns the token's length.
inline int RenderText(Maker *m, char *out, const char *body, int n, int power) {
  char *o = out;
  const int sign = (int)m->Below(4);
  if (sign == 1) *o++ = '-';
  if (sign == 2) *o++ = '+';
  const int form = (int)m->Below(4);
  if (form == 0 || power > 0 || -power > n + 6) {
    // Digits, a point after some of them, and the exponent that makes up for it.
    const int point = (int)m->Below((uint64_t)n + 1);
    std::memcpy(o, body, (size_t)point);
    o += point;
    if (point < n || m->Below(2) == 0) *o++ = '.';
    std::memcpy(o, body + point, (size_t)(n - point));
    o += n - point;
    const int exponent = power + (n - point);
    if (exponent != 0 || m->Below(2) == 0) {
      *o++ = m->Below(2) ? 'e' : 'E';
      if (exponent < 0) {
        *o++ = '-';
      } else if (m->Below(2)) {
        *o++ = '+';
      }
      o += PutDigits(o, (uint64_t)std::abs(exponent), (int)m->Below(3));
    }
  } else {
    // The point in place: digits x 10^power with power <= 0.
    const int whole = n + power;
    if (whole <= 0) {
      if (m->Below(3) != 0) *o++ = '0';
      *o++ = '.';
      for (int i = 0; i < -whole; i++) *o++ = '0';
      std::memcpy(o, body, (size_t)n);
      o += n;
    } else {
      for (int z = (int)m->Below(3) == 0 ? (int)m->Below(3) : 0; z > 0; z--) *o++ = '0';
      std::memcpy(o, body, (size_t)whole);
      o += whole;
      if (power < 0 || m->Below(2) == 0) *o++ = '.';
      std::memcpy(o, body + whole, (size_t)(n - whole));
      o += n - whole;
    }
  }
  return (int)(o - out);
}

inline int Render(Maker *m, char *out, uint64_t digits, int power, int width = 0) {
  char body[24];
  const int n = PutDigits(body, digits, width);
  return RenderText(m, out, body, n, power);
}

constexpr uint64_t kPowers[] = {1ull,
                                10ull,
                                100ull,
                                1000ull,
                                10000ull,
                                100000ull,
                                1000000ull,
                                10000000ull,
                                100000000ull,
                                1000000000ull,
                                10000000000ull,
                                100000000000ull,
                                1000000000000ull,
                                10000000000000ull,
                                100000000000000ull,
                                1000000000000000ull,
                                10000000000000000ull,
                                100000000000000000ull,
                                1000000000000000000ull,
                                10000000000000000000ull};

// A random token of `count` significant digits, the point anywhere, mostly within the
// scanner's exact powers of ten.
inline int RandomDecimal(Maker *m, char *out) {
  const int count = 1 + (int)m->Below(19);
  uint64_t digits = kPowers[count - 1] + m->Below(kPowers[count] - kPowers[count - 1]);
  // Runs of nines and zeros round and carry in interesting ways.
  if (m->Below(8) == 0) digits = kPowers[count] - 1 - m->Below(3);
  if (m->Below(8) == 0) digits = kPowers[count - 1] + m->Below(3);
  const int power =
      m->Below(16) == 0 ? (int)m->Below(80) - 40 : (int)m->Below(45) - 22 - count / 2;
  return Render(m, out, digits, power);
}

// The exact decimal digits of a point halfway between two neighbouring floats, where it
// has 19 digits or fewer: for floats from 2^24 to 2^63 the midpoint is an integer, for
// floats from 2^8 up it is an integer over 2^k = an integer times 5^k over 10^k. Then
// the midpoint itself or a neighbour one unit away in its last digit, or in the digit
// after its last one.
inline int Halfway(Maker *m, char *out) {
  const uint64_t significand = (1u << 23) | m->Below(1u << 23);
  const uint64_t odd = 2 * significand + 1;  // the midpoint is odd x 2^(exponent - 1)
  uint64_t digits;
  int power = 0;
  if (m->Below(2) == 0) {
    // Midpoints odd x 2^e for e from 0 to 38.
    const int e = (int)m->Below(39);
    digits = odd << e;
  } else {
    // Midpoints odd / 2^k = odd x 5^k / 10^k for k from 1 to 16.
    const int k = 1 + (int)m->Below(16);
    digits = odd;
    for (int i = 0; i < k; i++) digits *= 5;
    power = -k;
  }
  switch (m->Below(5)) {
    case 0:
      digits += 1;
      break;
    case 1:
      digits -= 1;
      break;
    case 2:
      if (digits < kPowers[18]) {
        digits = digits * 10 + (m->Below(2) ? 1 : 9);
        if (digits % 10 == 9) digits -= 10;
        power -= 1;
      }
      break;
    default:
      break;
  }
  return Render(m, out, digits, power);
}

// Next to the ends of float's range: FLT_MAX, the overflow threshold (FLT_MAX plus half
// its last unit), the smallest normal float and the subnormals, written with 19 digits or
// fewer, exact or one unit away in the last digit, or anywhere in a narrow band.
inline int RangeEdge(Maker *m, char *out) {
  // The first 19 digits of each edge, and the power of ten of the last.
  struct Edge {
    uint64_t digits;
    int power;
  };
  static const Edge edges[] = {
      {3402823466385288598ull, 20},   // FLT_MAX
      {3402823567797336616ull, 20},   // FLT_MAX + 2^103, above which values overflow
      {3402823263561192561ull, 20},   // the float below FLT_MAX
      {1175494350822287507ull, -56},  // FLT_MIN
      {1401298464324817070ull, -63},  // the smallest subnormal
      {1175494210692441075ull, -56},  // the largest subnormal
  };
  const Edge &edge = edges[m->Below(sizeof edges / sizeof edges[0])];
  const int count = 1 + (int)m->Below(19);  // digits kept
  const uint64_t scale = kPowers[19 - count];
  uint64_t digits = edge.digits / scale;
  const int power = edge.power + (19 - count);
  const int shift = (int)m->Below(5);
  if (shift == 1) digits += 1;
  if (shift == 2 && digits > 1) digits -= 1;
  if (shift == 3) digits += m->Below(1000);
  if (shift == 4 && digits > 1000) digits -= m->Below(1000);
  if (digits >= kPowers[19]) digits = kPowers[19] - 1;
  return Render(m, out, digits, power);
}

// A token of 20 to 40 significant digits, past what 64 bits hold: random digits, a
// multiple of 2^64 (whose digits, read into 64 bits, wrap to 0) or its neighbour one unit
// away, or 19 digits and a run of zeros (a multiple of 10^19).
inline int LongDecimal(Maker *m, char *out) {
  char body[48];
  int n = 0;
  switch (m->Below(3)) {
    case 0: {
      n = 20 + (int)m->Below(21);
      body[0] = (char)('1' + m->Below(9));
      for (int i = 1; i < n; i++) body[i] = (char)('0' + m->Below(10));
      break;
    }
    case 1: {
      // k x 2^64 for k below 2^63, and one unit either side: up to 39 digits.
      unsigned __int128 value =
          (unsigned __int128)(1 + m->Below(1ull << (1 + m->Below(63)))) << 64;
      const uint64_t shift = m->Below(3);
      if (shift == 1) value += 1;
      if (shift == 2) value -= 1;
      char reversed[48];
      while (value != 0) {
        reversed[n++] = (char)('0' + (int)(value % 10));
        value /= 10;
      }
      for (int i = 0; i < n; i++) body[i] = reversed[n - 1 - i];
      break;
    }
    default: {
      n = PutDigits(body, kPowers[18] + m->Below(kPowers[19] - kPowers[18]), 0);
      const int zeros = 1 + (int)m->Below(21);
      for (int i = 0; i < zeros; i++) body[n++] = '0';
      break;
    }
  }
  const int power = (int)m->Below(60) - 30 - n / 2;
  return RenderText(m, out, body, n, power);
}

// One token of any of the kinds above; the long ones only where asked for.
inline int NextToken(Maker *m, char *out, bool longTokens = false) {
  if (longTokens && m->Below(4) == 0) return LongDecimal(m, out);
  const uint64_t kind = m->Below(16);
  if (kind < 9) return RandomDecimal(m, out);
  if (kind < 15) return Halfway(m, out);
  return RangeEdge(m, out);
}

// The first token of `tokens` tokens that the scanner reads otherwise than strtof, or an
// empty string: each token alone (BoMotionScanFloat on the token's own bytes), and all of
// them as one line with single blanks, sometimes tabs, between them
// (BoMotionScanFloatsWith, which reads them in groups where it can, with the processor's
// vector instructions and without them).
inline std::string CheckTokens(Maker *m, int tokens, bool longTokens = false) {
  std::string line;
  std::vector<uint32_t> expected;  // the bits of the strtof floats
  char token[128];
  for (int t = 0; t < tokens; t++) {
    const int length = NextToken(m, token, longTokens);
    token[length] = '\0';
    char *stop = nullptr;
    const float library = std::strtof(token, &stop);
    float own = floatbits::FromBits(0xdeadbeefu);
    const int taken = BoMotionScanFloat(token, token + length, &own);
    if (taken != stop - token || floatbits::Bits(own) != floatbits::Bits(library)) {
      char report[256];
      std::snprintf(report, sizeof report,
                    "\"%s\": strtof takes %d characters, %.9g (bits %08x); the scanner "
                    "takes %d, %.9g (bits %08x)",
                    token, (int)(stop - token), (double)library, floatbits::Bits(library),
                    taken, (double)own, floatbits::Bits(own));
      return report;
    }
    if (t > 0) line += m->Below(8) == 0 ? '\t' : ' ';
    line.append(token, (size_t)length);
    expected.push_back(floatbits::Bits(library));
  }
  line += '\n';
  // With the processor's vector instructions and without them.
  for (bool vector : {true, false}) {
    std::vector<float> values(expected.size());
    int read = 0;
    bool refused = false;
    BoMotionScanFloatsWith(vector, line.data(), line.data() + line.size() - 1, true,
                           values.data(), tokens, &read, &refused);
    if (read != tokens || refused) return "the line \"" + line + "\" reads short";
    for (int t = 0; t < tokens; t++) {
      if (floatbits::Bits(values[t]) != expected[t])
        return "token " + std::to_string(t) + " of the line \"" + line + "\" differs" +
               (vector ? "" : " (without vector instructions)");
    }
  }
  return "";
}

}  // namespace decimalcases

#endif
