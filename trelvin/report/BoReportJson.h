// BoReportJson: a gathered report's facts as one JSON document, for batch scripts that
// stop on a take with jumps or ignored lines, and the small emitter every JSON output of
// the report goes through. The fields are described in the man page of trelvin-report;
// strings are the bytes of the inputs, as valid UTF-8 (a byte that is not part of a
// valid sequence reads as U+FFFD), and numbers that are not finite are null.
#ifndef TRELVIN_BOREPORTJSON_H
#define TRELVIN_BOREPORTJSON_H

#include <cstdio>
#include <string>
#include <vector>

#include "BoReport.h"

// The emitter: it places the commas, brackets, quotes and escapes itself, so a sequence
// of its calls cannot make malformed JSON. A container opened "by lines" puts each
// element on a line of its own, indented by two spaces per level; others keep them on
// one line. A call out of place (a value where a key is due, a key in an array, a close
// of what is not open) writes nothing and makes BoJsonEnd fail.
typedef struct _BoJson {
  FILE *out = nullptr;
  std::string buffer;
  bool ok = true;
  std::vector<char> open;   // per open container: '{' or '['
  std::vector<char> lines;  // per open container: one element a line
  std::vector<char> empty;  // per open container: nothing in it yet
  bool keyed = false;       // a key was written and its value is due
  bool started = false;     // the document's one top-level value has begun
} BoJson;

// An emitter writing to `out`.
BoJson BoJsonCreate(FILE *out);
void BoJsonOpenObject(BoJson *self, bool byLines = false);
void BoJsonOpenArray(BoJson *self, bool byLines = false);
// Closes the innermost container.
void BoJsonClose(BoJson *self);
// The key of the next value, inside an object.
void BoJsonKey(BoJson *self, const char *key);
void BoJsonString(BoJson *self, const std::string &text);
void BoJsonInteger(BoJson *self, long long value);
// Two decimals as BoReportFixed writes them; null when not finite.
void BoJsonFixed(BoJson *self, double value);
void BoJsonBool(BoJson *self, bool value);
void BoJsonNull(BoJson *self);
// Ends the document with a newline and writes what is left. Returns false when a call
// was out of place, a container is still open, or a write failed.
bool BoJsonEnd(BoJson *self);

// The string as JSON writes it, quoted: '"' and '\' escaped, control characters as
// \u00XX, every byte that is not part of a valid UTF-8 sequence (overlong, a surrogate,
// past U+10FFFF, cut short) as \ufffd.
std::string BoJsonQuote(const std::string &text);

// Writes the document for `report` to `out`. Returns false when a write fails.
bool BoReportJsonWrite(const BoReport *report, FILE *out);

#endif
