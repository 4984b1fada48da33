// BoReportJson: the report as JSON, through the emitter, field by field in the order of
// the man page.
#include "BoReportJson.h"

#include <cmath>
#include <string>

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
size_t Utf8Length(const std::string &text, size_t i) {
  // The lead byte decides the length: F0–F4 start four bytes, E0 and above three, C2–DF two;
  // ASCII, continuation bytes, C0 and C1 give 0. Bytes F5 and above fall into the three-byte
  // branch and are turned away on the next line. For example, C3 A9 gives 2.
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (c >= 0xF5 || n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; k++) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  // The second byte is always there, since n is at least 2 and the sequence fits in the text; it
  // alone tells the overlong, surrogate and too-large forms apart.
  const unsigned char d = static_cast<unsigned char>(text[i + 1]);
  if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
      (c == 0xF4 && d >= 0x90))
    return 0;  // overlong, a surrogate, or past U+10FFFF
  return n;
}

// Writes the buffer only while the emitter is still ok, then clears it either way, so after one
// failed write the rest of the output is dropped rather than written with a gap.
void Flush(BoJson *self) {
  if (self->ok && !self->buffer.empty() &&
      std::fwrite(self->buffer.data(), 1, self->buffer.size(), self->out) !=
          self->buffer.size())
    self->ok = false;
  self->buffer.clear();
}

// Before a value or a key: the separator and the line break its container wants.
// Returns false when a value or key is out of place.
bool Place(BoJson *self, bool isKey) {
  // Right after a key its value follows with no separator; a second key there is out of place.
  // Each `return self->ok = false` both fails this call and marks the whole emitter failed for
  // good.
  if (self->keyed) {
    if (isKey) return self->ok = false;
    self->keyed = false;
    return true;
  }
  // Outside any container exactly one value may be written, and never a key.
  if (self->open.empty()) {
    if (isKey || self->started) return self->ok = false;
    self->started = true;
    return true;
  }
  // In an object only keys take a place here, because values come in through the keyed branch
  // above; in an array only values do.
  if ((self->open.back() == '{') != isKey) return self->ok = false;
  if (!self->empty.back()) self->buffer += ',';
  // A container written by lines puts each member on its own line, indented two spaces per open
  // container. Inside the top object only, a member is indented 2 spaces. Any other container
  // separates members with ", ".
  if (self->lines.back()) {
    self->buffer += '\n';
    self->buffer.append(2 * self->open.size(), ' ');
  } else if (!self->empty.back()) {
    self->buffer += ' ';
  }
  // Marks the container as having members, so the next member gets a comma and the close gets a
  // line break.
  self->empty.back() = 0;
  return true;
}

void Value(BoJson *self, const std::string &text) {
  if (!Place(self, false)) return;
  self->buffer += text;
  // Writes out once the buffer reaches 64 KiB, so a long report is not held whole in memory.
  if (self->buffer.size() >= (1 << 16)) Flush(self);
}

// A bracket is placed like a value, after a key or as an array member. It then pushes one entry
// onto each of the three parallel stacks that later calls read through back().
void Open(BoJson *self, char bracket, bool byLines) {
  if (!Place(self, false)) return;
  self->buffer += bracket;
  self->open.push_back(bracket);
  self->lines.push_back(byLines);
  self->empty.push_back(1);
}

// A row list as {"count": n, "first": [...]}, with the first rows in the order they are stored.
void Rows(BoJson *json, const BoReportTakeRows &rows) {
  BoJsonOpenObject(json);
  BoJsonKey(json, "count");
  BoJsonInteger(json, rows.count);
  BoJsonKey(json, "first");
  BoJsonOpenArray(json);
  for (long long row : rows.first) BoJsonInteger(json, row);
  BoJsonClose(json);
  BoJsonClose(json);
}

const char *StateName(BoReportState state) {
  switch (state) {
    case BoReportConverted:
      return "converted";
    case BoReportEdited:
      return "edited";
    case BoReportMovedAsideOnly:
      return "moved-aside only";
    case BoReportOtherBodies:
      return "converted with other bodies";
    case BoReportChangedSince:
      return "changed since conversion";
    case BoReportNewRecording:
      return "new recording since conversion";
    case BoReportPreview:
      break;
  }
  return "preview";
}

void Inputs(BoJson *json, const BoReport *report) {
  BoJsonKey(json, "inputs");
  BoJsonOpenObject(json);
  const std::pair<const char *, const std::string *> inputs[] = {
      {"oldBody", &report->oldBody},           {"newBody", &report->newBody},
      {"capture", &report->capture},           {"motionFile", &report->inputs.fileName},
      {"movedAside", &report->inputs.newMove}, {"recording", &report->recording}};
  for (const auto &[key, value] : inputs) {
    BoJsonKey(json, key);
    BoJsonString(json, *value);
  }
  BoJsonClose(json);
  // The settings, only when some are given: their text and what they did.
  if (report->settings.empty()) return;
  BoJsonKey(json, "settings");
  BoJsonOpenObject(json);
  BoJsonKey(json, "text");
  BoJsonString(json, BoSettingsText(&report->inputs.settings));
  for (const BoReportSetting &setting : report->settings) {
    BoJsonKey(json, setting.label.c_str());
    BoJsonString(json, setting.text);
  }
  // The root that --scale-root scales and its ratio as a number, the text the run
  // prints it with.
  const BoSettings &settings = report->inputs.settings;
  // The root is written only when --scale-root is on and a root joint was found.
  if (settings.scaleRoot && settings.rootJoint >= 0) {
    BoJsonKey(json, "root");
    BoJsonString(json, settings.rootName);
    BoJsonKey(json, "ratio");
    // Value is called directly, so the ratio text goes in unquoted and unrounded, the same text
    // the run prints, instead of through BoJsonFixed's two decimals.
    Value(json, BoSettingsRatioText(settings.ratio));
  }
  BoJsonClose(json);
}

void Counts(BoJson *json, const BoReport *report) {
  BoJsonKey(json, "counts");
  BoJsonOpenObject(json);
  // The keys follow the order of report->classes, so an index here names the same class there.
  const char *classes[] = {"corrected", "reExpressed", "roundedOnly", "notConverted"};
  for (int k = 0; k < 4; k++) {
    BoJsonKey(json, classes[k]);
    BoJsonInteger(json, report->classes[k]);
  }
  BoJsonClose(json);
  BoJsonKey(json, "findingCounts");
  BoJsonOpenObject(json);
  // These names must stay in the order of the finding kinds that index report->counts.
  const char *kinds[BO_REPORT_FINDING_KINDS] = {
      "jumpsMade", "jumpsRecorded", "gimbalRows", "ignored", "longRows", "noMotion"};
  for (int k = 0; k < BO_REPORT_FINDING_KINDS; k++) {
    BoJsonKey(json, kinds[k]);
    BoJsonInteger(json, report->counts[k]);
  }
  BoJsonClose(json);
}

// Every column is scanned for every joint, keeping those of joint j that have jumps; "jumps" is
// always written, as [] when there are none.
void Jumps(BoJson *json, const BoReport *report, size_t j) {
  BoJsonKey(json, "jumps");
  BoJsonOpenArray(json);
  for (const BoReportTakeColumn &column : report->take.columns) {
    if (column.joint != static_cast<int>(j) || column.jumps.count == 0) continue;
    BoJsonOpenObject(json);
    BoJsonKey(json, "column");
    BoJsonInteger(json, column.column);
    BoJsonKey(json, "axis");
    BoJsonString(json, std::string(1, column.axis));
    BoJsonKey(json, "rows");
    Rows(json, column.jumps);
    BoJsonKey(json, "made");
    Rows(json, column.madeJumps);
    BoJsonKey(json, "recorded");
    Rows(json, column.recordedJumps);
    BoJsonClose(json);
  }
  BoJsonClose(json);
}

void Gimbal(BoJson *json, const BoReportTakeJoint &trace) {
  BoJsonKey(json, "gimbalLock");
  // A joint with no rows near gimbal lock gets null instead of an object of zeros.
  if (trace.gimbalRows == 0) {
    BoJsonNull(json);
    return;
  }
  BoJsonOpenObject(json);
  BoJsonKey(json, "count");
  BoJsonInteger(json, trace.gimbalRows);
  BoJsonKey(json, "first");
  BoJsonInteger(json, trace.gimbalFirst);
  BoJsonKey(json, "last");
  BoJsonInteger(json, trace.gimbalLast);
  BoJsonKey(json, "runs");
  BoJsonInteger(json, trace.gimbalRangeCount);
  BoJsonKey(json, "ranges");
  BoJsonOpenArray(json);
  for (const BoReportTakeRange &range : trace.gimbalRanges) {
    BoJsonOpenArray(json);
    BoJsonInteger(json, range.first);
    BoJsonInteger(json, range.last);
    BoJsonClose(json);
  }
  BoJsonClose(json);
  BoJsonClose(json);
}

void Joint(BoJson *json, const BoReport *report, size_t j) {
  // report->joints and report->take.joints are read with the same index, so the two must be
  // parallel.
  const BoReportJoint &entry = report->joints[j];
  // The largest change is shown only when every rotation was traced; a partly traced joint gets
  // null. The pose change needs only one rotation.
  const bool measured = entry.rotations > 0 && entry.traced == entry.rotations;
  BoJsonOpenObject(json);
  BoJsonKey(json, "name");
  BoJsonString(json, entry.joint->name);
  BoJsonKey(json, "class");
  BoJsonString(json, BoReportClassName(entry.kind));
  BoJsonKey(json, "inNewBody");
  BoJsonBool(json, entry.inNewBody);
  BoJsonKey(json, "correction");
  BoJsonOpenArray(json);
  for (float angle : entry.correction.vec) BoJsonFixed(json, angle);
  BoJsonClose(json);
  BoJsonKey(json, "largestChange");
  measured ? BoJsonFixed(json, entry.largestChange) : BoJsonNull(json);
  BoJsonKey(json, "poseChange");
  entry.rotations > 0 ? BoJsonFixed(json, entry.poseChange) : BoJsonNull(json);
  Jumps(json, report, j);
  Gimbal(json, report->take.joints[j]);
  BoJsonClose(json);
}

void Rest(BoJson *json, const BoReport *report) {
  BoJsonKey(json, "noMotion");
  BoJsonOpenArray(json);
  for (const std::string &name : report->noMotion) BoJsonString(json, name);
  BoJsonClose(json);
  BoJsonKey(json, "longRows");
  Rows(json, report->take.longRows);
  BoJsonKey(json, "droppedColumns");
  if (report->take.longRows.count == 0) {
    BoJsonNull(json);
  } else {
    BoJsonOpenObject(json);
    BoJsonKey(json, "first");
    // The first dropped column is the one just past the row width: with a width of 10, column 11.
    BoJsonInteger(json, report->take.totalChannels + 1);
    BoJsonKey(json, "last");
    BoJsonInteger(json, report->take.droppedLast);
    BoJsonKey(json, "more");
    BoJsonBool(json, report->take.droppedMore);
    BoJsonClose(json);
  }
  BoJsonKey(json, "ignored");
  BoJsonOpenArray(json, true);
  for (const BoReportIgnored &line : report->ignored) {
    BoJsonOpenObject(json);
    BoJsonKey(json, "file");
    // A line with no file name gets a null file, and a line number of 0 or less gets a null line.
    line.file.empty() ? BoJsonNull(json) : BoJsonString(json, line.file);
    BoJsonKey(json, "line");
    line.line > 0 ? BoJsonInteger(json, line.line) : BoJsonNull(json);
    BoJsonKey(json, "text");
    BoJsonString(json, line.text);
    BoJsonClose(json);
  }
  BoJsonClose(json);
}

}  // namespace

BoJson BoJsonCreate(FILE *out) {
  BoJson json;
  json.out = out;
  return json;
}

void BoJsonOpenObject(BoJson *self, bool byLines) {
  Open(self, '{', byLines);
}

void BoJsonOpenArray(BoJson *self, bool byLines) {
  Open(self, '[', byLines);
}

void BoJsonClose(BoJson *self) {
  // Closing with nothing open, or with a key still waiting for its value, fails the emitter.
  if (self->open.empty() || self->keyed) {
    self->ok = false;
    return;
  }
  // Only a container that has members and is written by lines puts its close on a line of its own,
  // at its parent's indent; an empty one closes as {} or [].
  if (self->lines.back() && !self->empty.back()) {
    self->buffer += '\n';
    self->buffer.append(2 * (self->open.size() - 1), ' ');
  }
  self->buffer += self->open.back() == '{' ? '}' : ']';
  self->open.pop_back();
  self->lines.pop_back();
  self->empty.pop_back();
}

void BoJsonKey(BoJson *self, const char *key) {
  if (!Place(self, true)) return;
  self->buffer += BoJsonQuote(key);
  self->buffer += ": ";
  self->keyed = true;
}

void BoJsonString(BoJson *self, const std::string &text) {
  Value(self, BoJsonQuote(text));
}

void BoJsonInteger(BoJson *self, long long value) {
  Value(self, std::to_string(value));
}

void BoJsonFixed(BoJson *self, double value) {
  // JSON has no NaN or infinity, so a non-finite value is written as null.
  Value(self, std::isfinite(value) ? BoReportFixed(value, 2) : "null");
}

void BoJsonBool(BoJson *self, bool value) {
  Value(self, value ? "true" : "false");
}

void BoJsonNull(BoJson *self) {
  Value(self, "null");
}

bool BoJsonEnd(BoJson *self) {
  // Unclosed containers or a dangling key fail the emitter before the flush, so the buffered rest
  // is not written. The result needs all three: the emitter still ok, the stream flushed and no
  // error on the stream.
  if (!self->open.empty() || self->keyed) self->ok = false;
  self->buffer += '\n';
  Flush(self);
  return self->ok && std::fflush(self->out) == 0 && !std::ferror(self->out);
}

std::string BoJsonQuote(const std::string &text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t n = Utf8Length(text, i); n > 0) {
      out.append(text, i, n);
      i += n - 1;
    } else {
      out += "\\ufffd";
    }
  }
  return out + "\"";
}

bool BoReportJsonWrite(const BoReport *report, FILE *out) {
  BoJson json = BoJsonCreate(out);
  // The top object is written by lines, and so are the findings, joints and ignored lines within
  // it; the rest of the containers stay on one line.
  BoJsonOpenObject(&json, true);
  Inputs(&json, report);
  BoJsonKey(&json, "state");
  BoJsonString(&json, StateName(report->state));
  BoJsonKey(&json, "stateLine");
  BoJsonString(&json, BoReportStateLine(report));
  BoJsonKey(&json, "differingRow");
  // The differing row has a meaning only for an edited take; every other state writes null.
  report->state == BoReportEdited ? BoJsonInteger(&json, report->differingRow)
                                  : BoJsonNull(&json);
  BoJsonKey(&json, "rows");
  BoJsonInteger(&json, report->take.rows);
  BoJsonKey(&json, "rowWidth");
  BoJsonInteger(&json, report->inputs.totalChannels);
  Counts(&json, report);
  BoJsonKey(&json, "findings");
  BoJsonOpenArray(&json, true);
  for (const BoReportFinding &finding : report->findings)
    BoJsonString(&json, finding.text);
  BoJsonClose(&json);
  BoJsonKey(&json, "joints");
  BoJsonOpenArray(&json, true);
  for (size_t j = 0; j < report->joints.size(); j++) Joint(&json, report, j);
  BoJsonClose(&json);
  Rest(&json, report);
  BoJsonClose(&json);
  return BoJsonEnd(&json);
}
