// BoMotionText: reading and writing the numbers of motion rows, byte for byte as glibc's
// sscanf "%f%n" and printf "% 4.2f\t" do, at a fraction of their cost.
//
// Reading follows glibc's scanf in two steps. First its character loop decides how many
// characters the conversion takes (one character of look-ahead, never given back: "1e+"
// is taken whole though only "1" is a number); then the taken text is converted as
// strtof converts it. A token of the usual shape ("-123.4567": up to 7 characters of sign
// and digits, a point, up to 7 digits) is read eight characters at a time; any other
// decimal token of up to 19 significant digits whose exponent keeps the power of ten
// exact in a double is read a character at a time. Both give the float from the digits
// as a 64-bit integer and one exact power of ten (see DecimalToFloat). Every other token,
// and the rare one whose value lies too close to a point halfway between two floats,
// goes through the token reader, which follows scanf's loop a character at a time, keeps
// the first significant digits and counts the rest (so that a token of any length is
// read in bounded memory, and in pieces where the caller wants), and converts the
// condensed token with std::from_chars, which rounds correctly; hexadecimal tokens and
// values out of float's range go to strtof on the condensed token, as scanf does.
//
// Writing uses that (double)value * 100 is exact for every float (a 24-bit significand
// times the 5-bit one of 25, times 4), so rounding it to an integer with ties to even is
// printf's rounding of the exact binary value to two decimals. Values too large for that
// integer in a double's 52 bits, infinities and NaN are rare enough to go to snprintf.
//
// The file follows its header: scanning (one number, then a line's numbers), the token
// reader, formatting.
#include "BoMotionText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// isspace in the C locale.
inline bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool IsDigit(char c) {
  return (unsigned char)(c - '0') < 10;
}

inline bool IsHexDigit(char c) {
  return IsDigit(c) || (unsigned char)((c | 0x20) - 'a') < 6;
}

// True when c is the letter `lower` in either case; `lower` is a lower-case letter, so
// no other byte (NUL included) matches.
inline bool IsLetter(char c, char lower) {
  return (c | 0x20) == lower;
}

// -value when `negative`, else value, without a branch on the (unpredictable) sign.
inline float Signed(float value, bool negative) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bits ^= (uint32_t)negative << 31;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// Scanning: one number, then the numbers of a line.

namespace {

// Powers of ten exact in double (5^22 < 2^53), and the doubles nearest to their
// reciprocals.
const double doublePowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const double reciprocalPowers[] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                   1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                   1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
constexpr int kExactPower = 22;

// The float nearest to digits x 10^power (ties to even), as strtof gives it, for any
// 64-bit `digits` and |power| <= kExactPower; false for the few values where this
// cannot be decided here.
//
// The double d computed below carries at most three roundings, each within half a unit
// of the last place (ulp): of the digits (when above 2^53), of the power (when negative:
// the reciprocal of 10^-power is not exact) and of the product. So d lies within two ulps
// of the exact value. Rounding d to float gives the exact value's float unless a point
// halfway between two floats lies between them; such a point is a double whose 29 bits
// below float's precision read 1 followed by zeros, so a d whose low bits are more than
// a few units away from that pattern rounds as the exact value does. The values this
// serves (at least 10^-22, at most about 1.8 x 10^41) never reach float's subnormals,
// where halfway points lie elsewhere; above float's range d becomes infinity exactly
// when the exact value does, the halfway point at the top being checked like every
// other. One token in about 3 x 10^7 is declined.
[[gnu::always_inline]] inline bool DecimalToFloat(uint64_t digits, int power,
                                                  float *value) {
  const double scaled =
      (double)digits * (power < 0 ? reciprocalPowers[-power] : doublePowers[power]);
  uint64_t bits;
  std::memcpy(&bits, &scaled, sizeof bits);
  constexpr uint64_t kMargin = 8, kHalfway = 1u << 28, kLow = (1u << 29) - 1;
  if (((bits + kMargin - kHalfway) & kLow) <= 2 * kMargin) return false;
  *value = (float)scaled;
  return true;
}
// Eight characters at a time (little-endian loads): in each byte of the result, zero
// for a digit and not zero for anything else.
inline uint64_t NonDigits(uint64_t chunk) {
  uint64_t high = (chunk & 0xF0F0F0F0F0F0F0F0u) ^ 0x3030303030303030u;
  uint64_t low =
      ((chunk & 0x0F0F0F0F0F0F0F0Fu) + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u;
  return high | low;
}

// Bit 8i+7 set where character i of the chunk is not a digit, every other bit clear.
inline uint64_t NonDigitMarks(uint64_t chunk) {
  uint64_t flags = NonDigits(chunk);
  return (((flags & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | flags) &
         0x8080808080808080u;
}

// The number the chunk's first `count` characters (digits, 0 to 8 of them) spell. They
// are shifted to the top so that the bytes below read as leading zeros, then combined
// pairwise: two digits per byte, four per 16 bits, eight per 32 bits.
inline uint64_t DigitValue(uint64_t chunk, int count) {
  uint64_t digits = chunk & 0x0F0F0F0F0F0F0F0Fu;
  int shift = 64 - 8 * count;  // 64 for no digit, done in two steps
  digits = (digits << (shift / 2)) << (shift - shift / 2);
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
  digits = (digits * 10000 + (digits >> 32)) & 0xFFFFFFFFu;
  return digits;
}

const uint64_t integerPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The usual token in one go, without a branch on its characters: an optional sign, at
// most 7 characters of sign and digits before an optional point, at most 7 digits after
// it, at least one digit in all. Needs 16 characters from `token` before `end`. Where
// the token ends is found from two loads at `token` alone, so that the next scan can
// start early; the value follows from a third load. Gives the characters taken, the
// digits as an integer and the count after the point, or 0 when the token is not of
// this shape (the character loop then takes it).
[[gnu::always_inline]] inline int ScanShortDecimal(const char *token, const char *end,
                                                   bool *negative, uint64_t *mantissa,
                                                   long *scale) {
  if constexpr (std::endian::native != std::endian::little) return 0;
  if (end - token < 16) return 0;
  uint64_t low, high;
  std::memcpy(&low, token, sizeof low);
  std::memcpy(&high, token + 8, sizeof high);
  // A sign reads as a leading '0'.
  uint64_t sign = (uint64_t)((*token == '-') | (*token == '+'));
  low = (low & ~(0xFFu * sign)) | (0x30u * sign);
  uint64_t lowMarks = NonDigitMarks(low);
  int whole = std::countr_zero(lowMarks) / 8;
  if (whole == 8) return 0;
  uint64_t value = DigitValue(low, whole);
  int fraction = 0;
  int length = whole;
  if (token[whole] == '.') {
    // The first mark past the point, in the low chunk or else (countr_zero of nothing
    // being 64) in the high one; chosen by a mask, as the digits before the point vary.
    uint64_t after = lowMarks & (lowMarks - 1);
    uint64_t inHigh = 0 - (uint64_t)(after == 0);
    int stopBit = std::countr_zero(after) +
                  (int)((uint64_t)std::countr_zero(NonDigitMarks(high)) & inHigh);
    length = stopBit / 8;
    fraction = length - whole - 1;
    if (fraction >= 8) return 0;
    uint64_t digits;
    std::memcpy(&digits, token + whole + 1, sizeof digits);
    value = value * integerPowers[fraction] + DigitValue(digits, fraction);
  }
  if (whole - (int)sign + fraction == 0) return 0;
  *negative = *token == '-';
  *mantissa = value;
  *scale = fraction;
  return length;
}

// "nan", "inf" or "infinity" in any case, from `word` (after the sign). scanf gives up
// on a word that stops short ("na", "infin"); it takes "inf" alone when the next
// character is not an 'i', and never takes a NaN's "(...)".
int ScanWord(const char *text, const char *word, const char *end, bool negative,
             float *value) {
  const char *p = word;
  float result;
  if (IsLetter(*p, 'n')) {
    if (end - p < 3 || !IsLetter(p[1], 'a') || !IsLetter(p[2], 'n')) return 0;
    p += 3;
    result = std::numeric_limits<float>::quiet_NaN();
  } else {
    if (end - p < 3 || !IsLetter(p[1], 'n') || !IsLetter(p[2], 'f')) return 0;
    p += 3;
    if (p < end && IsLetter(*p, 'i')) {
      if (end - p < 5 || !IsLetter(p[1], 'n') || !IsLetter(p[2], 'i') ||
          !IsLetter(p[3], 't') || !IsLetter(p[4], 'y'))
        return 0;
      p += 5;
    }
    result = std::numeric_limits<float>::infinity();
  }
  *value = Signed(result, negative);
  return (int)(p - text);
}

// Every token, following scanf's loop: white space, then a word, or a number read with
// the token reader.
[[gnu::noinline]] int ScanGeneral(const char *text, const char *end, float *value) {
  const char *p = text;
  while (p < end && IsSpace(*p)) ++p;
  if (p == end || *p == '\0') return 0;
  const char *word = p;
  if ((*word == '-' || *word == '+') && end - word > 1) ++word;
  if (IsLetter(*word, 'n') || IsLetter(*word, 'i'))
    return ScanWord(text, word, end, *p == '-', value);

  BoMotionToken token;
  BoMotionTokenStart(&token);
  p += BoMotionTokenFeed(&token, p, end);
  if (!BoMotionTokenValue(&token, value)) return 0;
  return (int)(p - text);
}

// A decimal token of up to 19 significant digits, a character at a time, taken as scanf
// takes it (digits, a point, digits, and after a digit an exponent letter with an
// optional sign and digits, "1e+" whole), from `token` (no white space before it). Gives
// the characters taken, or 0 to leave the token to the general scan: a hexadecimal
// prefix, a word, no digit, more digits, or a value DecimalToFloat declines.
int ScanDecimal(const char *token, const char *end, float *value) {
  const char *p = token;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  // "0x" opens a hexadecimal token only right after the sign.
  if (end - p >= 2 && p[0] == '0' && IsLetter(p[1], 'x')) return 0;
  // Significant digits are counted from the first nonzero character, not from the value
  // so far: past 19 digits the value wraps (a multiple of 2^64 reads as 0), and such a
  // token is the general scan's.
  uint64_t digits = 0;
  int significant = 0, fraction = 0;
  bool any = false, started = false;
  for (; p < end && IsDigit(*p); ++p) {
    digits = digits * 10 + (uint64_t)(*p - '0');
    started |= *p != '0';
    significant += started;
    any = true;
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p) {
      digits = digits * 10 + (uint64_t)(*p - '0');
      started |= *p != '0';
      significant += started;
      fraction++;
      any = true;
    }
  }
  if (!any || significant > 19) return 0;
  int power = -fraction;
  if (p < end && IsLetter(*p, 'e')) {
    ++p;
    bool exponentNegative = false;
    if (p < end && (*p == '-' || *p == '+')) exponentNegative = *p++ == '-';
    int exponent = 0;
    for (; p < end && IsDigit(*p); ++p) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
    }
    power += exponentNegative ? -exponent : exponent;
  }
  float result = 0.0f;
  if (digits != 0 && (power < -kExactPower || power > kExactPower ||
                      !DecimalToFloat(digits, power, &result)))
    return 0;
  *value = Signed(result, negative);
  return (int)(p - token);
}

}  // namespace

int BoMotionScanFloat(const char *text, const char *end, float *value) {
  // The common token ("-123.4567" after a tab) without a loop or a branch on its
  // characters; other decimal tokens of up to 19 digits a character at a time; the rest
  // goes to the general scan.
  const char *p = text;
  while (p < end && IsSpace(*p)) ++p;
  bool negative;
  uint64_t mantissa;
  long scale;
  int length = ScanShortDecimal(p, end, &negative, &mantissa, &scale);
  float result;
  // An exponent, or the "x" of "0x", would continue the token.
  if (length > 0 && !IsLetter(p[length], 'e') && !IsLetter(p[length], 'x') &&
      DecimalToFloat(mantissa, -(int)scale, &result)) {
    *value = Signed(result, negative);
    return (int)(p + length - text);
  }
  length = ScanDecimal(p, end, value);
  if (length > 0) return (int)(p + length - text);
  return ScanGeneral(text, end, value);
}

namespace {

// scanf refuses a token that is no number within its first few characters: a failed
// scan with this much text after the token's start stands, whatever follows.
constexpr ptrdiff_t kRefusalReach = 64;

#if defined(__SSE2__)
// Bit i set where text[i] is white space, for the 64 characters at `text`.
inline uint64_t SpaceMask(const char *text) {
  uint64_t mask = 0;
  for (int k = 0; k < 4; k++) {
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + 16 * k));
    const __m128i blank = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '));
    // '\t' to '\r' move to the bottom of the signed range, below -123.
    const __m128i moved = _mm_sub_epi8(chunk, _mm_set1_epi8((char)(9 - 128)));
    const __m128i control = _mm_cmplt_epi8(moved, _mm_set1_epi8(-128 + 5));
    const unsigned bits = (unsigned)_mm_movemask_epi8(_mm_or_si128(blank, control));
    mask |= (uint64_t)bits << (16 * k);
  }
  return mask;
}
#endif

#if defined(__x86_64__)
// The usual token of known length (1 to 16 characters, 16 readable from `token`) with
// SSSE3 and SSE4.1: an optional sign, digits with at most one point among them, at least
// one digit. The digits are gathered right-aligned without the sign and the point by one
// shuffle, then combined in three multiply-adds. Gives the digits as an integer and the
// count after the point, or false for any other token.
__attribute__((target("ssse3,sse4.1"))) inline bool ScanTokenVector(
    const char *token, int length, bool *negative, uint64_t *mantissa, long *scale) {
  const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i *>(token));
  const __m128i digits = _mm_sub_epi8(text, _mm_set1_epi8('0'));
  const unsigned isDigit = (unsigned)_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits));
  const unsigned isPoint =
      (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('.')));
  const int sign = (*token == '-') | (*token == '+');
  const unsigned inToken = ((1u << length) - 1) & ~(unsigned)sign;
  const unsigned digitBits = isDigit & inToken, pointBits = isPoint & inToken;
  if ((digitBits | pointBits) != inToken || digitBits == 0 ||
      (pointBits & (pointBits - 1)) != 0)
    return false;
  // Output lane k takes the character k + length - 16, one further left at and before
  // the point; lanes before the digits become zeros.
  const int point = pointBits != 0 ? std::countr_zero(pointBits) : -1;
  __m128i index =
      _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                   _mm_set1_epi8((char)(length - 16)));
  index = _mm_add_epi8(index, _mm_cmpgt_epi8(_mm_set1_epi8((char)(point + 1)), index));
  index = _mm_or_si128(index, _mm_cmpgt_epi8(_mm_set1_epi8((char)sign), index));
  const __m128i gathered = _mm_shuffle_epi8(digits, index);
  const __m128i pairs = _mm_maddubs_epi16(
      gathered, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i quads =
      _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i packed = _mm_packus_epi32(quads, quads);
  const __m128i eights =
      _mm_madd_epi16(packed, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const uint64_t high = (uint32_t)_mm_cvtsi128_si32(eights);
  const uint64_t low = (uint32_t)_mm_extract_epi32(eights, 1);
  *mantissa = high * 100000000u + low;
  *scale = point >= 0 ? length - 1 - point : 0;
  *negative = *token == '-';
  return true;
}
#endif

#if defined(__SSE2__)
// The tokens of the 64 characters at p (with 16 more before `end`) found from their white
// space all at once and read independently of each other, into values[*n...] while
// *n < count; gives where the scan goes on: after the last token read, or at a token of
// another shape or one that runs past the 64.
inline const char *ScanSpan(const char *p, const char *end, float *values, int count,
                            int *n) {
  const uint64_t space = SpaceMask(p);
  uint64_t starts = ~space & ((space << 1) | 1);
  const char *next = p + 64;
  while (starts != 0 && *n < count) {
    const int start = std::countr_zero(starts);
    const uint64_t after = space >> start;
    const int length = std::countr_zero(after);  // 64 when the token runs on
    bool negative = false;
    uint64_t mantissa = 0;
    long scale = 0;
    float value;
    if (after == 0 ||
        ScanShortDecimal(p + start, end, &negative, &mantissa, &scale) != length ||
        !DecimalToFloat(mantissa, -(int)scale, &value))
      return p + start;
    values[(*n)++] = Signed(value, negative);
    starts &= starts - 1;
    next = p + start + length;
  }
  return next;
}
#endif

#if defined(__x86_64__)
// ScanSpan with the tokens read by ScanTokenVector.
__attribute__((target("ssse3,sse4.1"))) const char *ScanSpanVector(const char *p,
                                                                   float *values,
                                                                   int count, int *n) {
  const uint64_t space = SpaceMask(p);
  uint64_t starts = ~space & ((space << 1) | 1);
  const char *next = p + 64;
  while (starts != 0 && *n < count) {
    const int start = std::countr_zero(starts);
    const uint64_t after = space >> start;
    const int length = std::countr_zero(after);  // 64 when the token runs on
    bool negative = false;
    uint64_t mantissa = 0;
    long scale = 0;
    float value;
    if (length > 16 ||
        !ScanTokenVector(p + start, length, &negative, &mantissa, &scale) ||
        !DecimalToFloat(mantissa, -(int)scale, &value))
      return p + start;
    values[(*n)++] = Signed(value, negative);
    starts &= starts - 1;
    next = p + start + length;
  }
  return next;
}

bool VectorScanOffered() {
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
}
#endif

}  // namespace

int BoMotionScanFloats(const char *text, const char *end, bool lineEnds, float *values,
                       int count, int *read, bool *refused) {
  return BoMotionScanFloatsWith(true, text, end, lineEnds, values, count, read, refused);
}

int BoMotionScanFloatsWith(bool vector, const char *text, const char *end, bool lineEnds,
                           float *values, int count, int *read, bool *refused) {
  const char *p = text;
  int n = 0;
  *refused = false;
#if defined(__x86_64__)
  vector = vector && VectorScanOffered();
#else
  (void)vector;
#endif
  while (n < count) {
#if defined(__SSE2__)
    // With 64 characters and 16 more before `end`, the tokens of the 64 are read at once;
    // a token of another shape, or one that runs past the 64, is left to the scan below.
    if (end - p >= 64 + 16) {
#if defined(__x86_64__)
      const char *next = vector ? ScanSpanVector(p, values, count, &n)
                                : ScanSpan(p, end, values, count, &n);
#else
      const char *next = ScanSpan(p, end, values, count, &n);
#endif
      if (next > p) {
        p = next;
        continue;
      }
    }
#endif
    // One token at a time.
    while (p < end && IsSpace(*p)) ++p;
    if (p == end) break;
    const int taken = BoMotionScanFloat(p, end, &values[n]);
    if (!lineEnds && (taken > 0 ? p + taken == end : end - p < kRefusalReach)) break;
    if (taken == 0) {
      *refused = true;
      break;
    }
    n++;
    p += taken;
  }
  *read = n;
  return (int)(p - text);
}

// The token reader.

namespace {

// Phases of the token reader, in the order they may come.
enum TokenPhase {
  kTokenSign,      // nothing taken yet
  kTokenFirst,     // after the sign
  kTokenZero,      // after a leading '0' that may open "0x"
  kTokenWhole,     // digits before the point
  kTokenFraction,  // digits after the point
  kTokenExponentSign,
  kTokenExponent,
  kTokenEnded
};

// A digit of the significand: leading zeros only move the point, the first
// BO_MOTION_TOKEN_DIGITS significant digits are kept, later ones only counted (and
// remembered when not zero). `exponent` counts in digits of the token's base.
void TakeDigit(BoMotionToken *self, char c, bool fraction) {
  self->gotDigit = true;
  if (self->kept == 0 && c == '0') {
    if (fraction) self->exponent--;
  } else if (self->kept < BO_MOTION_TOKEN_DIGITS) {
    self->digits[self->kept++] = c;
    if (fraction) self->exponent--;
  } else {
    self->sticky = self->sticky || c != '0';
    if (!fraction) self->exponent++;
  }
}

// One character, taken (true) or ending the token (false).
bool TakeCharacter(BoMotionToken *self, char c) {
  const bool hex = self->hex;
  switch (self->phase) {
    case kTokenSign:
      self->phase = kTokenFirst;
      if (c == '-' || c == '+') {
        self->negative = c == '-';
        return true;
      }
      return TakeCharacter(self, c);
    case kTokenFirst:
      if (c == '0') {
        self->phase = kTokenZero;
        TakeDigit(self, c, false);
        return true;
      }
      self->phase = kTokenWhole;
      return TakeCharacter(self, c);
    case kTokenZero:
      self->phase = kTokenWhole;
      if (IsLetter(c, 'x')) {
        // "0x": the zero was the prefix's, not a digit.
        self->hex = true;
        self->gotDigit = false;
        return true;
      }
      return TakeCharacter(self, c);
    case kTokenWhole:
    case kTokenFraction: {
      const bool fraction = self->phase == kTokenFraction;
      if (hex ? IsHexDigit(c) : IsDigit(c)) {
        TakeDigit(self, c, fraction);
        return true;
      }
      if (c == '.' && !fraction) {
        self->phase = kTokenFraction;
        self->point = true;
        return true;
      }
      // scanf takes the exponent's letter only after a digit, and with it a sign even
      // when no digit follows.
      if (self->gotDigit && IsLetter(c, hex ? 'p' : 'e')) {
        self->phase = kTokenExponentSign;
        return true;
      }
      break;
    }
    case kTokenExponentSign:
      self->phase = kTokenExponent;
      if (c == '-' || c == '+') {
        self->exponentNegative = c == '-';
        return true;
      }
      return TakeCharacter(self, c);
    case kTokenExponent:
      if (IsDigit(c)) {
        self->exponentDigits = true;
        if (self->exponentValue < 1000000000) {
          self->exponentValue = self->exponentValue * 10 + (c - '0');
        }
        return true;
      }
      break;
    default:
      break;
  }
  self->phase = kTokenEnded;
  return false;
}

// strtof on `text`, a NUL-terminated condensed token.
float LibraryConvert(const char *text) {
  return std::strtof(text, nullptr);
}

}  // namespace

void BoMotionTokenStart(BoMotionToken *self) {
  std::memset(self, 0, sizeof *self);
  self->phase = kTokenSign;
}

int BoMotionTokenFeed(BoMotionToken *self, const char *text, const char *end) {
  const char *p = text;
  while (p < end && self->phase != kTokenEnded && TakeCharacter(self, *p)) ++p;
  return (int)(p - text);
}

bool BoMotionTokenEnded(const BoMotionToken *self) {
  return self->phase == kTokenEnded;
}

bool BoMotionTokenValue(const BoMotionToken *self, float *value) {
  if (!self->gotDigit) {
    // "0x." is taken as scanf takes it: strtof reads its "0". "0x" alone is refused.
    if (!self->hex || !self->point) return false;
    *value = Signed(0.0f, self->negative);
    return true;
  }
  // The condensed token: sign, kept digits, a 1 standing for the nonzero digits dropped
  // (it rounds as they do), and the exponent, clamped where the value has long since
  // overflowed or underflowed.
  char text[BO_MOTION_TOKEN_DIGITS + 48];
  char *o = text;
  if (self->negative) *o++ = '-';
  if (self->hex) {
    *o++ = '0';
    *o++ = 'x';
  }
  const char *digitsStart = o;
  if (self->kept == 0) *o++ = '0';
  std::memcpy(o, self->digits, (size_t)self->kept);
  o += self->kept;
  long long exponent = self->exponent;
  if (self->sticky) {
    *o++ = '1';
    exponent--;
  }
  long long written =
      self->exponentDigits
          ? (self->exponentNegative ? -self->exponentValue : self->exponentValue)
          : 0;
  written += self->hex ? 4 * exponent : exponent;
  const long long kClamp = 100000000;
  if (written > kClamp) written = kClamp;
  if (written < -kClamp) written = -kClamp;
  o += std::snprintf(o, 24, "%c%lld", self->hex ? 'p' : 'e', written);

  if (!self->hex) {
    float result;
    const std::from_chars_result read = std::from_chars(digitsStart, o, result);
    if (read.ec == std::errc() && read.ptr == o) {
      *value = Signed(result, self->negative);
      return true;
    }
  }
  // Hexadecimal, and decimal out of float's range (from_chars then stores nothing):
  // strtof gives the infinity, zero or subnormal scanf stores.
  *value = LibraryConvert(text);
  return true;
}

// Formatting.

namespace {

const char pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Every value: the digits two at a time.
[[gnu::noinline]] int FormatGeneral(char *out, float value) {
  float magnitude = std::fabs(value);
  double hundredths = (double)magnitude * 100.0;
  if (!(hundredths < 0x1p52)) {
    // Values from 2^52 / 100 on (all integers), infinities and NaN.
    char text[BO_MOTION_FORMAT_MAX + 8];
    int length = std::snprintf(text, sizeof text, "% 4.2f\t", (double)value);
    std::memcpy(out, text, (size_t)length);
    return length;
  }
  // Adding and taking away 2^52 rounds a value below 2^52 to an integer, ties to even.
  double rounded = hundredths + 0x1p52;
  rounded = rounded - 0x1p52;
  uint64_t cents = (uint64_t)rounded;
  uint64_t whole = cents / 100;
  unsigned fraction = (unsigned)(cents % 100);
  const char sign = std::signbit(value) ? '-' : ' ';

  // The digits of the whole part, two at a time from the last.
  char digits[20];
  char *first = digits + sizeof digits;
  while (whole >= 100) {
    unsigned pair = (unsigned)(whole % 100);
    whole /= 100;
    first -= 2;
    std::memcpy(first, pairs + 2 * pair, 2);
  }
  if (whole >= 10) {
    first -= 2;
    std::memcpy(first, pairs + 2 * whole, 2);
  } else {
    *--first = (char)('0' + whole);
  }

  char *o = out;
  *o++ = sign;
  size_t count = (size_t)(digits + sizeof digits - first);
  std::memcpy(o, first, count);
  o += count;
  *o++ = '.';
  std::memcpy(o, pairs + 2 * fraction, 2);
  o += 2;
  *o++ = '\t';
  return (int)(o - out);
}

// Values below 1000 after rounding, the usual ones, without a branch on their digits: the
// eight bytes "HTU.ff\t" and a blank, the leading zero digits shifted out and the sign
// put in front, stored at once (`out` has room for BO_MOTION_FORMAT_MAX characters).
// NaN and infinities fail the first test.
[[gnu::always_inline]] inline int FormatFloat(char *out, float value) {
  const double hundredths = (double)std::fabs(value) * 100.0;
  if constexpr (std::endian::native == std::endian::little) {
    if (hundredths < 99999.0) {
      // Adding and taking away 2^52 rounds to an integer, ties to even.
      double rounded = hundredths + 0x1p52;
      rounded = rounded - 0x1p52;
      const unsigned cents = (unsigned)rounded;
      const unsigned whole = cents / 100, fraction = cents - 100 * whole;
      const int digits = 1 + (whole >= 10) + (whole >= 100);
      uint64_t text =
          (uint64_t)('0' + whole / 100) | (uint64_t)('0' + whole / 10 % 10) << 8 |
          (uint64_t)('0' + whole % 10) << 16 | (uint64_t)'.' << 24 |
          (uint64_t)(unsigned char)pairs[2 * fraction] << 32 |
          (uint64_t)(unsigned char)pairs[2 * fraction + 1] << 40 | (uint64_t)'\t' << 48;
      const uint64_t sign = std::signbit(value) ? '-' : ' ';
      text = ((text >> (8 * (3 - digits))) << 8) | sign;
      std::memcpy(out, &text, sizeof text);
      return digits + 5;
    }
  }
  return FormatGeneral(out, value);
}

}  // namespace

int BoMotionFormatFloat(char *out, float value) {
  return FormatFloat(out, value);
}

int BoMotionFormatFloats(char *out, const float *values, int count) {
  char *o = out;
  for (int i = 0; i < count; i++) o += FormatFloat(o, values[i]);
  return (int)(o - out);
}
