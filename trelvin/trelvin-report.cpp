// trelvin-report: shows what a retarget does, without doing it.
//
//   trelvin-report old.bod new.bod file.cap [report.html] [facts.json]
//   trelvin-report old.bod new.bod take1.cap take2.cap... [index.html] [index.json]
//
// Reads the inputs as trelvin reads them, converts the recording in memory as trelvin
// converts it, and writes one self-contained HTML page per take (and its JSON facts
// where asked): the run in numbers, the joints with their corrections, what trelvin
// ignores without a word, and every corrected rotation channel before and after. Given
// several capture files, it reports every take beside its motion file and writes an
// index of them all. An output is only ever a name ending in ".html" or ".json"; no
// input is renamed, written or removed. The steps live in BoReport and BoReportIndex.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BoGuard.h"
#include "BoOptions.h"
#include "BoReport.h"
#include "BoReportCompare.h"
#include "BoReportIndex.h"

namespace {

const char kUsage[] =
    "Usage: trelvin-report old.bod new.bod file.cap [report.html] [facts.json]\n"
    "       trelvin-report old.bod new.bod take1.cap take2.cap... [index.html] "
    "[index.json]\n"
    "       trelvin-report --help | --version\n";

const char kHelp[] =
    "\n"
    "Shows what trelvin does to a take, without doing it: reads the same bodies and\n"
    "capture file, converts the recording in memory, and writes a self-contained HTML\n"
    "page (beside the motion file, walk.dat.html, unless named) with what needs a look\n"
    "first; with a .json name, the same facts as JSON. Given several capture files, it\n"
    "writes every take's page and JSON beside its motion file and an index of all takes\n"
    "(" BO_REPORT_INDEX_DEFAULT
    " unless named). It renames, writes and removes no input.\n"
    "\n"
    "       trelvin-report --against new2.bod [--fail-above DEGREES] old.bod new.bod\n"
    "                      take.cap... [page.html] [facts.json]\n"
    "With --against new2.bod it converts each take with both new bodies and compares\n"
    "the two results joint by joint (walk.dat.compared.html and .json beside the motion\n"
    "file; an index of many takes, trelvin-report-compared.html unless named);\n"
    "--fail-above DEGREES ends the call with status 2 when a take changes by more.\n"
    "\n"
    "--out DIR writes every page, JSON and the default index under DIR, at each motion\n"
    "file's path (relative to the current folder, or whole), not beside the takes.\n"
    "\n"
    "Options (before the files), as trelvin takes them, to preview their effect:\n"
    "  --map FILE, --scale-root auto|FACTOR, --root NAME, --continuous\n"
    "The report then lists the joints the map matched, by the map and by name, and\n"
    "those left without a partner; the root's ratio; and with --continuous no jump\n"
    "made by the conversion is left.\n"
    "\n"
    "Example: trelvin-report --map rig.map --continuous old.bod new.bod walk.cap\n"
    "\n"
    "See man trelvin-report (from the source tree: man -l man/trelvin-report.1).\n";

bool EndsWith(const char *text, const char *end) {
  const size_t n = std::strlen(text), m = std::strlen(end);
  return n >= m && std::strcmp(text + n - m, end) == 0;
}

// What the options ask for; each is off unless given.
typedef struct _Options {
  BoOptions shared;               // --help, --version and the settings
  const char *against = nullptr;  // --against: the second new body to compare with
  double failAbove = -1.0;        // --fail-above, in degrees; negative for none
  const char *out = nullptr;  // --out: the folder of the outputs, else beside the takes
} Options;

// Reads the options into *self. Returns the index of the first positional argument, or -1
// after the line that says what is wrong with them.
int ParseOptions(Options *self, int argc, char **argv) {
  static const struct option kOptions[] = {
      BO_OPTIONS_SHARED,
      {"against", required_argument, nullptr, 'a'},
      {"fail-above", required_argument, nullptr, 'f'},
      {"out", required_argument, nullptr, 'o'},
      {nullptr, 0, nullptr, 0},
  };
  const char *value;
  int code;
  while ((code = BoOptionsNext(&self->shared, argc, argv, kOptions, &value)) > 0) {
    if (code == 'a') self->against = value;
    if (code == 'o') self->out = value;
    if (code != 'f') continue;
    const char *end = value + std::strlen(value);
    const auto [at, error] = std::from_chars(value, end, self->failAbove);
    if (error != std::errc() || at != end || !(self->failAbove >= 0.0) ||
        !std::isfinite(self->failAbove)) {
      std::printf("The option '--fail-above' needs a number of degrees, not '%s'.\n",
                  value);
      return -1;
    }
  }
  return code < 0 ? -1 : self->shared.first;
}

}  // namespace

int main(int argc, char **argv) {
  BoGuardCatchOutOfMemory();
  Options options;
  const int first = ParseOptions(&options, argc, argv);
  if (first < 0) {
    std::printf("%s", kUsage);
    return 1;
  }
  if (options.shared.help) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (options.shared.version) {
    std::printf("trelvin-report %s\n", TRELVIN_VERSION);
    return 0;
  }
  argc -= first - 1;
  argv += first - 1;
  // Past the bodies: the outputs by their endings, every other argument a capture file.
  const char *page = nullptr, *json = nullptr;
  std::vector<std::string> captures;
  bool twice = false;
  for (int i = 3; i < argc; i++) {
    const char **output = EndsWith(argv[i], ".html")   ? &page
                          : EndsWith(argv[i], ".json") ? &json
                                                       : nullptr;
    if (output == nullptr) {
      captures.push_back(argv[i]);
    } else {
      twice = twice || *output != nullptr;
      *output = argv[i];
    }
  }
  if (captures.empty() || twice) {
    std::printf("%s", kUsage);
    return 1;
  }
  if (options.failAbove >= 0.0 && options.against == nullptr) {
    std::printf("The option '--fail-above' needs '--against'.\n%s", kUsage);
    return 1;
  }
  const std::string outDir = options.out != nullptr ? options.out : "";
  if (options.against != nullptr) {
    return BoReportCompareCall(argv[1], argv[2], options.against, captures, page, json,
                               options.failAbove, outDir);
  }
  if (captures.size() > 1)
    return BoReportIndexWrite(argv[1], argv[2], captures, page, json, outDir,
                              &options.shared.settings);
  BoReport report;
  report.inputs.settings = options.shared.settings;
  report.outDir = outDir;
  const int status =
      BoReportWrite(&report, argv[1], argv[2], captures[0].c_str(), page, json);
  BoReportRelease(&report);
  return status;
}
