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
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BoReport.h"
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
    "See man trelvin-report (from the source tree: man -l man/trelvin-report.1).\n";

bool EndsWith(const char *text, const char *end) {
  const size_t n = std::strlen(text), m = std::strlen(end);
  return n >= m && std::strcmp(text + n - m, end) == 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 &&
      (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (argc == 2 &&
      (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("trelvin-report %s\n", TRELVIN_VERSION);
    return 0;
  }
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
  if (captures.size() > 1)
    return BoReportIndexWrite(argv[1], argv[2], captures, page, json);
  BoReport report;
  const int status =
      BoReportWrite(&report, argv[1], argv[2], captures[0].c_str(), page, json);
  BoReportRelease(&report);
  return status;
}
