// BoReportJson: the report as JSON, written field by field into one string per joint.
#include "BoReportJson.h"

#include <cmath>
#include <string>

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0.
size_t Utf8Length(const std::string &text, size_t i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (c >= 0xF5 || n == 0 || i + n > text.size()) return 0;
  for (size_t k = 1; k < n; k++) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  const unsigned char d = static_cast<unsigned char>(text[i + 1]);
  if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
      (c == 0xF4 && d >= 0x90))
    return 0;  // overlong, a surrogate, or past U+10FFFF
  return n;
}

std::string String(const std::string &text) {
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

std::string Number(double value) {
  return std::isfinite(value) ? BoReportFixed(value, 2) : "null";
}

std::string Rows(const BoReportTakeRows &rows) {
  std::string out = "{\"count\": " + std::to_string(rows.count) + ", \"first\": [";
  for (size_t i = 0; i < rows.first.size(); i++)
    out += (i == 0 ? "" : ", ") + std::to_string(rows.first[i]);
  return out + "]}";
}

const char *StateName(BoReportState state) {
  switch (state) {
    case BoReportConverted:
      return "converted";
    case BoReportEdited:
      return "edited";
    case BoReportMovedAsideOnly:
      return "moved-aside only";
    case BoReportPreview:
      break;
  }
  return "preview";
}

std::string Joint(const BoReport *report, size_t j) {
  const BoReportJoint &entry = report->joints[j];
  const BoJoint *joint = entry.joint;
  const BbVector &c = entry.correction;
  std::string out = "    {\"name\": " + String(joint->name) + ", \"class\": \"" +
                    BoReportClassName(entry.kind) +
                    "\", \"inNewBody\": " + (entry.inNewBody ? "true" : "false") +
                    ", \"correction\": [" + Number(c.vec[0]) + ", " + Number(c.vec[1]) +
                    ", " + Number(c.vec[2]) + "], \"largestChange\": ";
  out += entry.rotations == 0 || entry.traced < entry.rotations
             ? "null"
             : Number(entry.largestChange);
  out += ", \"jumps\": [";
  bool first = true;
  for (const BoReportTakeColumn &column : report->take.columns) {
    if (column.joint != static_cast<int>(j) || column.jumps.count == 0) continue;
    out += std::string(first ? "" : ", ") + "{\"column\": " +
           std::to_string(column.column) + ", \"axis\": \"" + column.axis +
           "\", \"rows\": " + Rows(column.jumps) + "}";
    first = false;
  }
  const BoReportTakeJoint &trace = report->take.joints[j];
  out += "], \"gimbalLock\": ";
  out += trace.gimbalRows == 0 ? "null"
                               : "{\"count\": " + std::to_string(trace.gimbalRows) +
                                     ", \"first\": " + std::to_string(trace.gimbalFirst) +
                                     ", \"last\": " + std::to_string(trace.gimbalLast) +
                                     "}";
  return out + "}";
}

struct Out {
  FILE *file;
  bool ok = true;
};

void Put(Out *self, const std::string &text) {
  if (self->ok && std::fwrite(text.data(), 1, text.size(), self->file) != text.size())
    self->ok = false;
}

}  // namespace

bool BoReportJsonWrite(const BoReport *report, FILE *out) {
  Out json{out};
  const BoRun &run = report->run;
  Put(&json, "{\n  \"inputs\": {\"oldBody\": " + String(report->oldBody) +
                 ", \"newBody\": " + String(report->newBody) +
                 ", \"capture\": " + String(report->capture) +
                 ", \"motionFile\": " + String(run.fileName) +
                 ", \"movedAside\": " + String(run.newMove) +
                 ", \"recording\": " + String(report->recording) + "},\n");
  Put(&json, "  \"state\": \"" + std::string(StateName(report->state)) +
                 "\",\n  \"differingRow\": " +
                 (report->state == BoReportEdited ? std::to_string(report->differingRow)
                                                  : std::string("null")) +
                 ",\n  \"rows\": " + std::to_string(report->take.rows) +
                 ",\n  \"rowWidth\": " + std::to_string(run.totalChannels) + ",\n");
  Put(&json, "  \"counts\": {\"corrected\": " +
                 std::to_string(report->classes[BoReportCorrected]) +
                 ", \"reExpressed\": " + std::to_string(report->classes[BoReportReExpressed]) +
                 ", \"roundedOnly\": " + std::to_string(report->classes[BoReportRoundedOnly]) +
                 ", \"notConverted\": " +
                 std::to_string(report->classes[BoReportNotConverted]) + "},\n");
  Put(&json, "  \"findings\": [");
  for (size_t i = 0; i < report->findings.size(); i++)
    Put(&json, (i == 0 ? "\n    " : ",\n    ") + String(report->findings[i].text));
  Put(&json, report->findings.empty() ? "],\n" : "\n  ],\n");
  Put(&json, "  \"joints\": [");
  for (size_t j = 0; j < report->joints.size(); j++)
    Put(&json, (j == 0 ? "\n" : ",\n") + Joint(report, j));
  Put(&json, report->joints.empty() ? "],\n" : "\n  ],\n");
  Put(&json, "  \"noMotion\": [");
  for (size_t i = 0; i < report->noMotion.size(); i++)
    Put(&json, (i == 0 ? "" : ", ") + String(report->noMotion[i]));
  Put(&json, "],\n  \"ignored\": [");
  for (size_t i = 0; i < report->ignored.size(); i++) {
    const BoReportIgnored &line = report->ignored[i];
    Put(&json, std::string(i == 0 ? "\n" : ",\n") + "    {\"file\": " +
                   (line.file.empty() ? "null" : String(line.file)) + ", \"line\": " +
                   (line.line > 0 ? std::to_string(line.line) : "null") +
                   ", \"text\": " + String(line.text) + "}");
  }
  Put(&json, report->ignored.empty() ? "]\n}\n" : "\n  ]\n}\n");
  return json.ok && std::fflush(out) == 0 && !std::ferror(out);
}
