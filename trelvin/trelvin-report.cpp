// trelvin-report: shows what a retarget does, without doing it.
//
//   trelvin-report old.bod new.bod file.cap [report.html]
//
// Reads the three inputs as trelvin reads them, converts the recording in memory as
// trelvin converts it, and writes one self-contained HTML page: the run in numbers, the
// joints with their corrections, what trelvin ignores without a word, and every
// corrected rotation channel before and after. The page goes to the motion file's path
// with ".html" appended, or to the fourth argument; no input is renamed, written or
// removed. The steps live in BoReport.
#include <cstdio>

#include "BoReport.h"

int main(int argc, char **argv) {
  if (argc < 4) {
    std::printf("Usage: trelvin-report old.bod new.bod file.cap [report.html]\n");
    return 1;
  }
  BoReport report;
  const int status =
      BoReportWrite(&report, argv[1], argv[2], argv[3], argc > 4 ? argv[4] : nullptr);
  BoReportRelease(&report);
  return status;
}
