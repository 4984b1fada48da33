// BoMotionText: the numbers of a motion row as text. Reading gives exactly what the C
// library's sscanf "%f%n" gives and writing exactly what printf "% 4.2f\t" writes, in
// the C locale and the default rounding mode, without the cost of a format interpreter.
//
// The scanning and formatting functions keep no state and may be called from several
// threads at once; the token reader keeps its state in the caller's BoMotionToken. None
// of them allocates; errno may change as it does with sscanf. A number token too long for
// the caller to hold can be read in pieces with the token reader, with the same result.
#ifndef TRELVIN_BOMOTIONTEXT_H
#define TRELVIN_BOMOTIONTEXT_H

// Reads one number from the text [text, end) as sscanf(text, "%f%n", value, &n) does:
// skips leading white space (isspace in the C locale: blank, \t, \n, \v, \f, \r), takes
// the characters glibc's scanf takes for %f (decimal with optional exponent,
// hexadecimal "0x...", "inf", "infinity", "nan", any case, with an optional sign) and
// stores the same float, bit for bit. A NUL byte ends the text as it does for sscanf.
// Returns the characters consumed, white space included. Returns 0 and leaves *value
// untouched where sscanf assigns nothing: at the end of the text, on white space alone,
// and on tokens scanf rejects ("-", ".", "e5", "0x", "infin", ...). A token scanf
// takes in part is taken the same way: "1e+" gives 1 and consumes 3 characters,
// "nan(12)" gives NaN and consumes 3. Never reads at or past `end`; `text` may equal
// `end`. Requires end - text <= INT_MAX.
int BoMotionScanFloat(const char *text, const char *end, float *value);

// Reads up to `count` numbers of a line from [text, end) into values[0..count), as
// successive BoMotionScanFloat calls read them, and returns the characters taken; *read
// receives how many numbers. It stops after `count` numbers, at a token that is no number
// (*refused then set), or at `end`. With lineEnds false the line goes on past `end`: a
// token that reaches `end`, or a refusal near it, could still change with what follows,
// and is left untaken (the white space before it counts as taken, *refused stays false).
int BoMotionScanFloats(const char *text, const char *end, bool lineEnds, float *values,
                       int count, int *read, bool *refused);

// BoMotionScanFloats reading the tokens of the usual shape with the processor's vector
// instructions where it offers them (as BoMotionScanFloats does) or, with `vector`
// false, eight characters at a time in ordinary registers; the result is the same.
int BoMotionScanFloatsWith(bool vector, const char *text, const char *end, bool lineEnds,
                           float *values, int count, int *read, bool *refused);

// The token reader: a decimal or hexadecimal number token (no leading white space, no
// "nan" or "inf" word) taken in pieces of any size, with the characters and the value
// BoMotionScanFloat gives for the whole token, while holding only its first
// BO_MOTION_TOKEN_DIGITS significant digits (later ones are counted, and remembered when
// not zero: that and the exponent are all the rounding depends on).
constexpr int BO_MOTION_TOKEN_DIGITS = 800;

typedef struct _BoMotionToken {
  int phase;
  bool negative, hex, point, gotDigit, sticky;
  bool exponentNegative, exponentDigits;
  int kept;                 // significant digits kept
  long long exponent;       // digits of the base to move the point by
  long long exponentValue;  // the written exponent's digits, saturated
  char digits[BO_MOTION_TOKEN_DIGITS];
} BoMotionToken;

void BoMotionTokenStart(BoMotionToken *self);

// Takes characters of [text, end) while they continue the token and returns how many it
// took; fewer than end - text means the token has ended (BoMotionTokenEnded).
int BoMotionTokenFeed(BoMotionToken *self, const char *text, const char *end);

bool BoMotionTokenEnded(const BoMotionToken *self);

// The value of the characters taken so far, the token being complete (ended, or at the
// end of its text); false where scanf assigns nothing ("-", ".", "0x").
bool BoMotionTokenValue(const BoMotionToken *self, float *value);

// Room BoMotionFormatFloat needs at most: a sign, the 39 digits of FLT_MAX, ".00" and
// the tab, with some to spare.
constexpr int BO_MOTION_FORMAT_MAX = 48;

// Writes `value` as printf("% 4.2f\t", (double)value) does into `out`, which must have
// room for BO_MOTION_FORMAT_MAX characters, and returns the number written; no NUL is
// written. Two decimals rounded from the exact binary value, ties to even (0.125 gives
// " 0.12"); a minus sign for every value whose sign bit is set (-0.0 and -0.001 give
// "-0.00"), a blank otherwise; large values with all their digits; " inf", "-inf",
// " nan" and "-nan".
int BoMotionFormatFloat(char *out, float value);

// values[0..count) one after the other as BoMotionFormatFloat writes them, into `out`,
// which must have room for count * BO_MOTION_FORMAT_MAX characters; returns the number
// written.
int BoMotionFormatFloats(char *out, const float *values, int count);

#endif
