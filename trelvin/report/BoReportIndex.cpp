// BoReportIndex: many takes in workers, and the index of them. The summary travels from
// a worker to the parent as lines of "key<TAB>value", the value with backslash, tab and
// newline escaped.
#include "BoReportIndex.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "BoBatch.h"
#include "BoReportHtml.h"
#include "BoReportJson.h"
#include "BoSkeleton.h"
#include "BoStop.h"

namespace {

const char *const kKindNames[BO_REPORT_FINDING_KINDS] = {
    "jumpsMade", "jumpsRecorded", "gimbalRows", "ignored", "longRows", "noMotion"};

// What each kind counts, singular and plural, as the index says it.
const char *const kKindWords[BO_REPORT_FINDING_KINDS][2] = {
    {"jump made by the conversion", "jumps made by the conversion"},
    {"jump already in the recording", "jumps already in the recording"},
    {"row near gimbal lock", "rows near gimbal lock"},
    {"ignored item", "ignored items"},
    {"row with dropped columns", "rows with dropped columns"},
    {"joint without motion", "joints without motion"}};

const char *const kShortRowWords[2] = {"row shorter than the row width",
                                       "rows shorter than the row width"};
const char *const kWordRowWords[2] = {"row with a word in place of a number",
                                      "rows with a word in place of a number"};

const char *const kStateWords[] = {"preview",
                                   "converted, still trelvin's result",
                                   "changed since trelvin's run",
                                   "moved-aside file only",
                                   "converted with other bodies",
                                   "changed since trelvin converted it",
                                   "a new recording since trelvin's run"};
static_assert(sizeof kStateWords / sizeof kStateWords[0] == BO_REPORT_STATES);

std::string Plural(long long n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The motion file a capture file names, read by the run's own capture reader (with no
// joints: only the filename line matters here); empty when the capture file cannot be
// read, which its worker then reports.
std::string MotionOf(const std::string &capture) {
  struct stat st;
  if (stat(capture.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      access(capture.c_str(), R_OK) != 0)
    return "";
  BoRunInputs inputs;
  inputs.hierarchy = BoHierarchyCreate();
  const BoRunResult result = BoRunReadCapture(&inputs, capture.c_str());
  const std::string motion =
      result == BoRunDone && inputs.motionNamed ? inputs.fileName : "";
  BoRunReleaseInputs(&inputs);
  return motion;
}

// A motion file's identity: its device and inode when it exists, else its path.
std::string MotionKey(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0)
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  return std::filesystem::absolute(path).lexically_normal().string();
}

long long TotalFindings(const BoReportSummary &take) {
  long long total = 0;
  for (long long count : take.counts) total += count;
  return total;
}

// Rows and joints that lost data: what orders the part of takes that lost data.
long long LostData(const BoReportSummary &take) {
  return take.counts[BoReportDroppedColumns] + take.shortRows + take.wordRows +
         take.counts[BoReportNoMotion];
}

// The size of what put a take that needs a look in its part; a take without rows first.
long long LookSize(const BoReportSummary &take) {
  switch (BoReportSummaryLook(&take)) {
    case BoReportLostData:
      return take.rows == 0 ? LLONG_MAX : LostData(take);
    case BoReportJumpsMade:
      return take.counts[BoReportJumps];
    case BoReportRecordingOnly:
      break;
  }
  return TotalFindings(take);
}

// Each part of "need a look": its heading, its id on the page, its JSON key.
const char *const kLookNames[BO_REPORT_LOOKS][3] = {
    {"Lost data", "lost", "lostData"},
    {"Jumps made by the conversion", "made", "jumpsMade"},
    {"Only the recording's own findings", "recorded", "recordingOnly"}};
static_assert(BoReportRecordingOnly + 1 == BO_REPORT_LOOKS, "a name row per part");

// The take's counts by kind, in words: "2 jumps made by the conversion, 3 rows near
// gimbal lock".
std::string CountWords(const BoReportSummary &take) {
  std::string text = take.rows == 0 ? "no rows" : "";
  const std::pair<long long, const char *const *> lost[] = {
      {take.shortRows, kShortRowWords}, {take.wordRows, kWordRowWords}};
  for (const auto &[count, words] : lost) {
    if (count > 0) text += (text.empty() ? "" : ", ") + Plural(count, words[0], words[1]);
  }
  for (int k = 0; k < BO_REPORT_FINDING_KINDS; k++) {
    if (take.counts[k] == 0) continue;
    text += (text.empty() ? "" : ", ") +
            Plural(take.counts[k], kKindWords[k][0], kKindWords[k][1]);
  }
  return text;
}

std::string ClassWords(const BoReportSummary &take) {
  return "Joints: " + std::to_string(take.classes[BoReportCorrected]) + " corrected, " +
         std::to_string(take.classes[BoReportReExpressed]) + " re-expressed, " +
         std::to_string(take.classes[BoReportRoundedOnly]) + " rounded only, " +
         std::to_string(take.classes[BoReportNotConverted]) + " not converted.";
}

// The index page: its parts top-down.
constexpr size_t kMaxShown = 300;

void Head(BoHtml *self, const BoReportIndex *index) {
  long long rows = 0;
  for (const BoReportSummary &take : index->takes) rows += take.rows;
  BoHtmlLeaf(self, "h1", {},
             "trelvin-report: " +
                 Plural(static_cast<long long>(index->takes.size()), "take", "takes"));
  BoHtmlOpen(self, "div", {{"class", "scroll"}});
  BoHtmlOpen(self, "table", {{"class", "facts"}});
  const std::pair<const char *, std::string> facts[] = {
      {"Old body", index->oldBody},
      {"New body", index->newBody},
      {"Takes", std::to_string(index->takes.size())},
      {"Rows", std::to_string(rows)}};
  for (const auto &[what, value] : facts) {
    BoHtmlOpen(self, "tr");
    BoHtmlLeaf(self, "th", {}, what);
    BoHtmlLeaf(self, "td", {}, value, kMaxShown);
    BoHtmlClose(self, "tr");
  }
  BoHtmlClose(self, "table");
  BoHtmlClose(self, "div");
  BoHtmlLeaf(self, "p", {{"class", "state"}, {"id", "summary"}},
             BoReportIndexSentence(index));
}

void TakeLink(BoHtml *self, const BoReportIndex *index, const BoReportSummary &take) {
  BoHtmlLeaf(self, "a", {{"href", BoHtmlPathHref(BoReportIndexLink(index, take.page))}},
             take.capture, kMaxShown);
}

void Unread(BoHtml *self, const BoReportIndex *index) {
  const std::vector<size_t> takes = BoReportIndexGroup(index, BoReportUnread);
  BoHtmlOpen(self, "section", {{"id", "unread"}});
  BoHtmlLeaf(self, "h2", {}, "Could not be read (" + std::to_string(takes.size()) + ")");
  if (takes.empty()) BoHtmlLeaf(self, "p", {}, "Every take could be read.");
  BoHtmlOpen(self, "ul", {{"class", "takes unread"}});
  for (size_t k : takes) {
    const BoReportSummary &take = index->takes[k];
    BoHtmlOpen(self, "li", {{"class", "take"}});
    BoHtmlLeaf(self, "b", {}, take.capture, kMaxShown);
    BoHtmlText(self, ": ");
    BoHtmlText(self, take.reason, kMaxShown);
    BoHtmlClose(self, "li");
  }
  BoHtmlClose(self, "ul");
  BoHtmlClose(self, "section");
}

// Takes per part of "need a look".
std::vector<long long> LookCounts(const BoReportIndex *index) {
  std::vector<long long> counts(BO_REPORT_LOOKS, 0);
  for (size_t k : BoReportIndexGroup(index, BoReportLook))
    counts[BoReportSummaryLook(&index->takes[k])]++;
  return counts;
}

void Look(BoHtml *self, const BoReportIndex *index) {
  const std::vector<size_t> takes = BoReportIndexGroup(index, BoReportLook);
  BoHtmlOpen(self, "section", {{"id", "look"}});
  BoHtmlLeaf(self, "h2", {}, "Need a look (" + std::to_string(takes.size()) + ")");
  if (takes.empty()) BoHtmlLeaf(self, "p", {}, "No take needs a look.");
  const std::vector<long long> counts = LookCounts(index);
  if (!takes.empty()) {
    std::string parts;
    for (int l = 0; l < BO_REPORT_LOOKS; l++)
      parts += std::string(l == 0 ? "" : "; ") + kLookNames[l][0] + ": " +
               std::to_string(counts[static_cast<size_t>(l)]);
    BoHtmlLeaf(self, "p", {{"class", "parts"}}, parts + ".");
  }
  int part = -1;
  for (size_t k : takes) {
    const BoReportSummary &take = index->takes[k];
    if (BoReportSummaryLook(&take) != part) {
      if (part >= 0) BoHtmlClose(self, "ul");
      part = BoReportSummaryLook(&take);
      BoHtmlLeaf(self, "h3", {{"id", kLookNames[part][1]}},
                 std::string(kLookNames[part][0]) + " (" +
                     std::to_string(counts[static_cast<size_t>(part)]) + ")");
      BoHtmlOpen(self, "ul", {{"class", "takes look"}});
    }
    BoHtmlOpen(self, "li", {{"class", "take"}});
    TakeLink(self, index, take);
    BoHtmlText(self, " \xE2\x80\x94 " + CountWords(take) + ".");
    BoHtmlLeaf(self, "span", {{"class", "first"}}, take.firstFinding, kMaxShown);
    BoHtmlLeaf(self, "span", {{"class", "meta"}},
               std::string(kStateWords[take.state]) + "; " + std::to_string(take.rows) +
                   " rows; " + ClassWords(take));
    BoHtmlClose(self, "li");
  }
  if (part >= 0) BoHtmlClose(self, "ul");
  BoHtmlClose(self, "section");
}

void Clean(BoHtml *self, const BoReportIndex *index) {
  const std::vector<size_t> takes = BoReportIndexGroup(index, BoReportClean);
  BoHtmlOpen(self, "section", {{"id", "clean"}});
  BoHtmlLeaf(self, "h2", {}, "Nothing to look at (" + std::to_string(takes.size()) + ")");
  if (takes.empty())
    BoHtmlLeaf(self, "p", {}, "Every take that could be read needs a look.");
  BoHtmlOpen(self, "ul", {{"class", "takes clean"}});
  for (size_t k : takes) {
    BoHtmlOpen(self, "li");
    TakeLink(self, index, index->takes[k]);
    BoHtmlClose(self, "li");
  }
  BoHtmlClose(self, "ul");
  BoHtmlClose(self, "section");
}

void JsonTake(BoJson *json, const BoReportIndex *index, const BoReportSummary &take) {
  BoJsonOpenObject(json);
  BoJsonKey(json, "capture");
  BoJsonString(json, take.capture);
  if (!take.read) {
    BoJsonKey(json, "reason");
    BoJsonString(json, take.reason);
    BoJsonClose(json);
    return;
  }
  const std::pair<const char *, const std::string *> paths[] = {
      {"motionFile", &take.motionFile}, {"page", &take.page}, {"json", &take.json}};
  for (const auto &[key, value] : paths) {
    BoJsonKey(json, key);
    BoJsonString(json, *value);
  }
  BoJsonKey(json, "link");
  BoJsonString(json, BoReportIndexLink(index, take.page));
  BoJsonKey(json, "state");
  const char *states[] = {"preview",
                          "converted",
                          "edited",
                          "moved-aside only",
                          "converted with other bodies",
                          "changed since conversion",
                          "new recording since conversion"};
  static_assert(sizeof states / sizeof states[0] == BO_REPORT_STATES);
  BoJsonString(json, states[take.state]);
  BoJsonKey(json, "rows");
  BoJsonInteger(json, take.rows);
  BoJsonKey(json, "counts");
  BoJsonOpenObject(json);
  const char *classes[] = {"corrected", "reExpressed", "roundedOnly", "notConverted"};
  for (int k = 0; k < 4; k++) {
    BoJsonKey(json, classes[k]);
    BoJsonInteger(json, take.classes[k]);
  }
  BoJsonClose(json);
  BoJsonKey(json, "findingCounts");
  BoJsonOpenObject(json);
  for (int k = 0; k < BO_REPORT_FINDING_KINDS; k++) {
    BoJsonKey(json, kKindNames[k]);
    BoJsonInteger(json, take.counts[k]);
  }
  BoJsonClose(json);
  BoJsonKey(json, "shortRows");
  BoJsonInteger(json, take.shortRows);
  BoJsonKey(json, "wordRows");
  BoJsonInteger(json, take.wordRows);
  if (BoReportSummaryGroup(&take) == BoReportLook) {
    BoJsonKey(json, "lookPart");
    BoJsonString(json, kLookNames[BoReportSummaryLook(&take)][2]);
  }
  BoJsonKey(json, "findings");
  BoJsonInteger(json, take.findings);
  BoJsonKey(json, "firstFinding");
  take.firstFinding.empty() ? BoJsonNull(json) : BoJsonString(json, take.firstFinding);
  BoJsonClose(json);
}

// A take's lines in a call of many: its outputs, its joints, the state line and its
// findings counted (the page and the JSON have them all), so that the call's output and
// the parent's memory stay small per take.
void PrintBrief(const BoReport *report, const BoReportSummary &summary) {
  std::printf("Wrote the report '%s'.\nWrote the report '%s'.\n%s\n",
              summary.page.c_str(), summary.json.c_str(), ClassWords(summary).c_str());
  if (report->state != BoReportPreview)
    std::printf("%s\n", BoReportStateLine(report).c_str());
  if (summary.findings == 0) {
    std::printf("%s\n", BO_REPORT_NOTHING_FOUND);
  } else {
    std::printf("Needs a look: %s (the page lists them).\n", CountWords(summary).c_str());
  }
}

// The reason of a take that sent no summary: how its worker ended, or its last line,
// with the line before when the last is the system's "Reason:" line.
std::string Reason(const BoBatchTake &take) {
  if (take.signal != 0) {
    return "its worker was ended by signal " + std::to_string(take.signal) + " (" +
           strsignal(take.signal) + ")";
  }
  std::string output = take.output;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  size_t line = output.rfind('\n');
  if (output.compare(line == std::string::npos ? 0 : line + 1, 8, "Reason:\t") == 0 &&
      line != std::string::npos && line > 0)
    line = output.rfind('\n', line - 1);
  std::string last = line == std::string::npos ? output : output.substr(line + 1);
  if (last.empty()) return "its worker ended with status " + std::to_string(take.status);
  std::replace(last.begin(), last.end(), '\n', ' ');
  std::replace(last.begin(), last.end(), '\t', ' ');  // a warning's "File I/O:<TAB>"
  return last;
}

// Writes the index page or its JSON, with the stopping signals held back until it is
// whole, as for a take's outputs.
int WriteFile(const BoReportIndex *index, const std::string &path, bool json) {
  sigset_t stops, saved;
  sigemptyset(&stops);
  BoStopAddSignals(&stops);
  sigprocmask(SIG_BLOCK, &stops, &saved);
  FILE *out = std::fopen(path.c_str(), "w");
  bool written = out != nullptr;
  if (written) {
    written =
        json ? BoReportIndexJsonWrite(index, out) : BoReportIndexPageWrite(index, out);
    written = std::fclose(out) == 0 && written;
    if (!written) std::remove(path.c_str());
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (!written) {
    std::printf("Could not write the index '%s'.\n", path.c_str());
    return 1;
  }
  return 0;
}

// The index's outputs may name no input of the call, no motion or moved-aside file and
// no take's own page or JSON.
std::string Clash(const std::vector<std::string> &inputs, const std::string &path) {
  for (const std::string &input : inputs) {
    if (!input.empty() && (input == path || BoRunSameFile(input, path))) return input;
  }
  return "";
}

// The index's own paths: `page`, or the default; `json`, or the page's name with
// ".json" in place of ".html".
void SetIndexPaths(BoReportIndex *index, const char *page, const char *json,
                   const std::string &outDir) {
  index->page = page != nullptr ? page
                : outDir.empty()
                    ? BO_REPORT_INDEX_DEFAULT
                    : (std::filesystem::path(outDir) / BO_REPORT_INDEX_DEFAULT).string();
  if (json != nullptr) {
    index->json = json;
    return;
  }
  index->json = index->page;
  if (index->json.size() >= 5 &&
      index->json.compare(index->json.size() - 5, 5, ".html") == 0)
    index->json.resize(index->json.size() - 5);
  index->json += ".json";
}

// The takes to run, and every path the index's outputs must not name. Everything the
// plan allocates lives until the takes have run: a plan that freed its working records
// before the workers were forked would leave holes all over the heap they share, and
// every worker would copy a page for each hole its allocations landed in.
struct TakePlan {
  std::vector<std::string> inputs;             // the call's inputs and the takes' outputs
  std::set<std::string> inputKeys;             // the call's inputs by BoReportPathKeys
  std::vector<std::vector<std::string>> keys;  // every path's keys, kept (see above)
  std::vector<std::string> motions;            // each take's motion file, empty for none
  std::set<std::string> outputKeys;            // the takes' outputs by their keys
  std::vector<std::string> run;                // the capture files to report, in order
  std::vector<size_t> runIndex;                // each one's place in index->takes
  std::vector<std::string> pages, jsons;  // each one's outputs; empty: beside its motion
  std::map<std::string, size_t> owner;    // each motion file's first capture file
};

// A take's page and JSON beside its motion file: walk.dat.html and walk.dat.json, or,
// when an earlier take of the call writes one of those (two names of one folder),
// walk.dat.2.html and walk.dat.2.json, and so on.
void PlanOutputs(TakePlan *plan, const std::string &motion, const std::string &outDir,
                 std::set<std::string> *used) {
  const std::string base = BoReportOutputStem(motion, outDir);
  for (int n = 1;; n++) {
    const std::string stem = n == 1 ? base : base + "." + std::to_string(n);
    const std::string page = stem + ".html", json = stem + ".json";
    plan->keys.push_back(BoReportPathKeys(page));
    std::vector<std::string> &keys = plan->keys.back();
    for (const std::string &key : BoReportPathKeys(json)) keys.push_back(key);
    if (std::none_of(keys.begin(), keys.end(),
                     [used](const std::string &key) { return used->count(key) > 0; })) {
      used->insert(keys.begin(), keys.end());
      plan->pages.push_back(page);
      plan->jsons.push_back(json);
      plan->inputs.push_back(page);
      plan->inputs.push_back(json);
      return;
    }
  }
}

// Each take's motion file, to report each motion file once (a later capture file that
// names an earlier one's is listed with its reason) and to keep every output off the
// inputs of every take; then each take's outputs, told apart.
TakePlan PlanTakes(BoReportIndex *index, const std::vector<std::string> &captures,
                   const std::string &outDir) {
  TakePlan plan;
  plan.inputs = {index->oldBody, index->newBody};
  std::map<std::string, size_t> &owner = plan.owner;
  std::vector<std::string> &motions = plan.motions;
  index->takes.resize(captures.size());
  for (size_t k = 0; k < captures.size(); k++) {
    index->takes[k].capture = captures[k];
    plan.inputs.push_back(captures[k]);
    const std::string motion = MotionOf(captures[k]);
    if (!motion.empty()) {
      for (const std::string &path : {motion, BoRunMovedAsidePath(motion)})
        plan.inputs.push_back(path);
      const auto [at, fresh] = owner.emplace(MotionKey(motion), k);
      if (!fresh) {
        index->takes[k].reason = "it names the motion file '" + motion + "', which '" +
                                 captures[at->second] +
                                 "' of this call names too: it is reported once, there";
        continue;
      }
    }
    plan.run.push_back(captures[k]);
    plan.runIndex.push_back(k);
    motions.push_back(motion);
  }
  for (const std::string &input : plan.inputs) {
    plan.keys.push_back(BoReportPathKeys(input));
    plan.inputKeys.insert(plan.keys.back().begin(), plan.keys.back().end());
  }
  for (const std::string &motion : motions) {
    if (motion.empty()) {
      plan.pages.push_back("");
      plan.jsons.push_back("");
    } else {
      PlanOutputs(&plan, motion, outDir, &plan.outputKeys);
    }
  }
  return plan;
}

bool OutputsClear(const BoReportIndex *index, const TakePlan &plan) {
  for (const std::string &path : {index->page, index->json}) {
    const std::string input = Clash(plan.inputs, path);
    if (!input.empty()) {
      std::printf("The index '%s' would overwrite '%s'.\n", path.c_str(), input.c_str());
      return false;
    }
  }
  return true;
}

// The takes in workers, each from its own copy of `shared` (the bodies read), and their
// summaries gathered; a take that sent none is listed with the reason its worker gives.
void ReportTakes(BoReportIndex *index, const TakePlan &plan, BoReport *shared) {
  shared->callInputs = plan.inputKeys;
  BoBatch batch;
  BoBatchStart(&batch, plan.run, BoBatchProcessors(), "trelvin-report");
  int take;
  while ((take = BoBatchNext(&batch)) >= 0) {
    const size_t r = static_cast<size_t>(take);
    int status =
        BoReportReadTake(shared, plan.run[r].c_str(),
                         plan.pages[r].empty() ? nullptr : plan.pages[r].c_str(),
                         plan.jsons[r].empty() ? nullptr : plan.jsons[r].c_str(), true);
    if (status == 0) status = BoReportWriteOutputs(shared);
    if (status == 0) {
      const BoReportSummary summary = BoReportSummarize(shared);
      PrintBrief(shared, summary);
      const std::string data = BoReportSummaryEncode(&summary);
      BoBatchSend(&batch, data.data(), data.size());
    }
    BoBatchExit(&batch, status);
  }
  for (size_t r = 0; r < plan.run.size(); r++) {
    BoReportSummary &summary = index->takes[plan.runIndex[r]];
    const BoBatchTake &ended = batch.takes[r];
    if (!ended.result.empty() && BoReportSummaryDecode(ended.result, &summary) &&
        summary.read && ended.status == 0)
      continue;
    summary = BoReportSummary();
    summary.capture = plan.run[r];
    summary.reason = Reason(ended);
  }
  BoBatchRelease(&batch);
}

// The index page and its JSON, and their lines. Returns 1 when a take could not be read
// or an output not written.
int WriteIndex(const BoReportIndex *index) {
  if (WriteFile(index, index->page, false) != 0 ||
      WriteFile(index, index->json, true) != 0) {
    std::remove(index->page.c_str());
    return 1;
  }
  std::printf("Wrote the index '%s'.\nWrote the index '%s'.\n%s\n", index->page.c_str(),
              index->json.c_str(), BoReportIndexSentence(index).c_str());
  for (const BoReportSummary &summary : index->takes) {
    if (!summary.read) return 1;
  }
  return 0;
}

// The finding the index shows beside a take: the one that puts it in its part of "need
// a look" (lost data: the dropped columns, the short or word rows, the joints without
// motion; else the first jump made by the conversion; else the first finding). The
// index lists no ignored lines, so it sends the reader to the take's page for them.
std::string LeadingFinding(const BoReport *report, const BoReportSummary *summary) {
  const BoReportFindingKind order[] = {BoReportDroppedColumns, BoReportNoMotion,
                                       BoReportJumps};
  for (BoReportFindingKind kind : order) {
    if (kind == BoReportNoMotion && !report->lostRows.empty()) return report->lostRows;
    for (const BoReportFinding &finding : report->findings)
      if (finding.kind == kind) return finding.text;
  }
  if (summary->rows == 0) return "The recording has no rows.";
  if (report->findings.empty()) return "";
  const BoReportFinding &first = report->findings.front();
  if (first.kind != BoReportIgnoredLines) return first.text;
  const std::string listed = ", listed below.";
  std::string text = first.text;
  if (text.size() >= listed.size() &&
      text.compare(text.size() - listed.size(), listed.size(), listed) == 0)
    text.replace(text.size() - listed.size(), listed.size(), ", listed on its page.");
  return text;
}

}  // namespace

std::string BoReportSummaryEscape(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string BoReportSummaryUnescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
  }
  return out;
}

BoReportSummary BoReportSummarize(const BoReport *report) {
  BoReportSummary summary;
  summary.capture = report->capture;
  summary.read = true;
  summary.motionFile = report->inputs.fileName;
  summary.page = report->pagePath;
  summary.json = report->jsonPath;
  summary.state = report->state;
  summary.rows = report->take.rows;
  std::copy(report->classes, report->classes + 4, summary.classes);
  std::copy(report->counts, report->counts + BO_REPORT_FINDING_KINDS, summary.counts);
  summary.shortRows = report->take.shortRows.count;
  summary.wordRows = report->take.wordRows.count;
  summary.findings = static_cast<int>(report->findings.size());
  summary.firstFinding = LeadingFinding(report, &summary);
  return summary;
}

std::string BoReportSummaryEncode(const BoReportSummary *summary) {
  std::string out;
  auto put = [&out](const std::string &key, const std::string &value) {
    out += key + "\t" + BoReportSummaryEscape(value) + "\n";
  };
  put("capture", summary->capture);
  put("read", summary->read ? "1" : "0");
  put("reason", summary->reason);
  put("motionFile", summary->motionFile);
  put("page", summary->page);
  put("json", summary->json);
  put("state", std::to_string(summary->state));
  put("rows", std::to_string(summary->rows));
  for (int k = 0; k < 4; k++)
    put("class" + std::to_string(k), std::to_string(summary->classes[k]));
  for (int k = 0; k < BO_REPORT_FINDING_KINDS; k++)
    put(kKindNames[k], std::to_string(summary->counts[k]));
  put("shortRows", std::to_string(summary->shortRows));
  put("wordRows", std::to_string(summary->wordRows));
  put("findings", std::to_string(summary->findings));
  put("firstFinding", summary->firstFinding);
  put("end", "");
  return out;
}

bool BoReportSummaryDecode(const std::string &data, BoReportSummary *summary) {
  std::map<std::string, std::string> fields;
  size_t at = 0;
  while (at < data.size()) {
    const size_t end = data.find('\n', at);
    if (end == std::string::npos) return false;
    const std::string line = data.substr(at, end - at);
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    fields[line.substr(0, tab)] = BoReportSummaryUnescape(line.substr(tab + 1));
    at = end + 1;
  }
  if (fields.count("end") == 0) return false;
  auto number = [&fields](const std::string &key) {
    return std::strtoll(fields[key].c_str(), nullptr, 10);
  };
  summary->capture = fields["capture"];
  summary->read = fields["read"] == "1";
  summary->reason = fields["reason"];
  summary->motionFile = fields["motionFile"];
  summary->page = fields["page"];
  summary->json = fields["json"];
  const long long state = number("state");
  summary->state = state >= 0 && state < BO_REPORT_STATES
                       ? static_cast<BoReportState>(state)
                       : BoReportPreview;
  summary->rows = number("rows");
  for (int k = 0; k < 4; k++)
    summary->classes[k] = static_cast<int>(number("class" + std::to_string(k)));
  for (int k = 0; k < BO_REPORT_FINDING_KINDS; k++)
    summary->counts[k] = number(kKindNames[k]);
  summary->shortRows = number("shortRows");
  summary->wordRows = number("wordRows");
  summary->findings = static_cast<int>(number("findings"));
  summary->firstFinding = fields["firstFinding"];
  return true;
}

BoReportGroup BoReportSummaryGroup(const BoReportSummary *summary) {
  if (!summary->read) return BoReportUnread;
  return summary->findings > 0 || summary->rows == 0 ? BoReportLook : BoReportClean;
}

BoReportLookPart BoReportSummaryLook(const BoReportSummary *summary) {
  if (summary->rows == 0 || LostData(*summary) > 0) return BoReportLostData;
  if (summary->counts[BoReportJumps] > 0) return BoReportJumpsMade;
  return BoReportRecordingOnly;
}

std::vector<size_t> BoReportIndexGroup(const BoReportIndex *index, BoReportGroup group) {
  std::vector<size_t> takes;
  for (size_t k = 0; k < index->takes.size(); k++) {
    if (BoReportSummaryGroup(&index->takes[k]) == group) takes.push_back(k);
  }
  if (group == BoReportLook) {
    std::stable_sort(takes.begin(), takes.end(), [index](size_t a, size_t b) {
      const BoReportSummary &x = index->takes[a], &y = index->takes[b];
      const BoReportLookPart lx = BoReportSummaryLook(&x), ly = BoReportSummaryLook(&y);
      if (lx != ly) return lx < ly;
      return LookSize(x) > LookSize(y);
    });
  }
  return takes;
}

std::string BoReportIndexSentence(const BoReportIndex *index) {
  long long groups[3] = {0, 0, 0}, states[BO_REPORT_STATES] = {};
  for (const BoReportSummary &take : index->takes) {
    groups[BoReportSummaryGroup(&take)]++;
    if (take.read) states[take.state]++;
  }
  std::string text = Plural(groups[BoReportUnread], "take", "takes") +
                     " could not be read, " + std::to_string(groups[BoReportLook]) +
                     (groups[BoReportLook] == 1 ? " needs" : " need") + " a look, " +
                     std::to_string(groups[BoReportClean]) +
                     (groups[BoReportClean] == 1 ? " has" : " have") +
                     " nothing to look at. Of those read: " +
                     Plural(states[BoReportPreview], "preview", "previews") + ", " +
                     std::to_string(states[BoReportConverted]) +
                     " converted (and still trelvin's result), " +
                     std::to_string(states[BoReportEdited]) + " changed since";
  if (states[BoReportMovedAsideOnly] > 0)
    text += ", " + std::to_string(states[BoReportMovedAsideOnly]) +
            " with the moved-aside file only";
  if (states[BoReportOtherBodies] > 0)
    text += ", " + std::to_string(states[BoReportOtherBodies]) +
            " converted with other bodies";
  if (states[BoReportChangedSince] > 0)
    text += ", " + std::to_string(states[BoReportChangedSince]) +
            " changed since trelvin converted them";
  if (states[BoReportNewRecording] > 0)
    text += ", " + std::to_string(states[BoReportNewRecording]) +
            " new recordings since trelvin's run";
  return text + ".";
}

std::string BoReportIndexLink(const BoReportIndex *index, const std::string &path) {
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::absolute(fs::path(index->page)).lexically_normal().parent_path();
  const fs::path target = fs::absolute(fs::path(path)).lexically_normal();
  const fs::path relative = target.lexically_relative(folder);
  return relative.empty() ? target.string() : relative.string();
}

bool BoReportIndexPageWrite(const BoReportIndex *index, FILE *out) {
  BoHtml page{out, {}};
  BoHtmlRaw(&page, "<!DOCTYPE html>\n<html lang=\"en\"><head>\n");
  BoHtmlRaw(&page, BoHtmlHead);
  BoHtmlLeaf(&page, "title", {},
             "trelvin-report: " + std::to_string(index->takes.size()) + " takes");
  BoHtmlRaw(&page, "</head>");
  BoHtmlOpen(&page, "body");
  BoHtmlOpen(&page, "main", {{"class", "index"}});
  Head(&page, index);
  Unread(&page, index);
  Look(&page, index);
  Clean(&page, index);
  BoHtmlClose(&page, "main");
  BoHtmlClose(&page, "body");
  BoHtmlRaw(&page, "</html>\n");
  BoHtmlFlush(&page);
  return page.ok && std::fflush(out) == 0 && !std::ferror(out);
}

bool BoReportIndexJsonWrite(const BoReportIndex *index, FILE *out) {
  BoJson json = BoJsonCreate(out);
  BoJsonOpenObject(&json, true);
  BoJsonKey(&json, "oldBody");
  BoJsonString(&json, index->oldBody);
  BoJsonKey(&json, "newBody");
  BoJsonString(&json, index->newBody);
  BoJsonKey(&json, "page");
  BoJsonString(&json, index->page);
  long long rows = 0, groups[3] = {0, 0, 0};
  for (const BoReportSummary &take : index->takes) {
    rows += take.rows;
    groups[BoReportSummaryGroup(&take)]++;
  }
  BoJsonKey(&json, "takes");
  BoJsonInteger(&json, static_cast<long long>(index->takes.size()));
  BoJsonKey(&json, "rows");
  BoJsonInteger(&json, rows);
  BoJsonKey(&json, "summary");
  BoJsonString(&json, BoReportIndexSentence(index));
  BoJsonKey(&json, "lookParts");
  BoJsonOpenObject(&json);
  const std::vector<long long> looks = LookCounts(index);
  for (int l = 0; l < BO_REPORT_LOOKS; l++) {
    BoJsonKey(&json, kLookNames[l][2]);
    BoJsonInteger(&json, looks[static_cast<size_t>(l)]);
  }
  BoJsonClose(&json);
  const std::pair<const char *, BoReportGroup> groupNames[] = {
      {"unread", BoReportUnread}, {"look", BoReportLook}, {"clean", BoReportClean}};
  for (const auto &[key, group] : groupNames) {
    BoJsonKey(&json, key);
    BoJsonOpenArray(&json, true);
    for (size_t k : BoReportIndexGroup(index, group))
      JsonTake(&json, index, index->takes[k]);
    BoJsonClose(&json);
  }
  BoJsonClose(&json);
  return BoJsonEnd(&json);
}

int BoReportIndexWrite(const char *oldBody, const char *newBody,
                       const std::vector<std::string> &captures, const char *page,
                       const char *json, const std::string &outDir,
                       const BoSettings *settings) {
  BoReportIndex index;
  index.oldBody = oldBody;
  index.newBody = newBody;
  SetIndexPaths(&index, page, json, outDir);
  TakePlan plan = PlanTakes(&index, captures, outDir);
  if (!OutputsClear(&index, plan)) return 1;
  if (!outDir.empty()) {
    BoReportMakeFolders(index.page);
    BoReportMakeFolders(index.json);
  }
  BoReport shared;
  if (settings != nullptr) shared.inputs.settings = *settings;
  shared.outDir = outDir;
  const int read = BoReportReadBodies(&shared, oldBody, newBody);
  if (read == 0) ReportTakes(&index, plan, &shared);
  BoReportRelease(&shared);
  if (read != 0) return 1;
  return WriteIndex(&index);
}
