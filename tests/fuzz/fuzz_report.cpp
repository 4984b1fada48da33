// Fuzz target: trelvin-report on real files, in the fuzzer's process. The input is cut at
// its first three NUL bytes into the old body, the new body, the capture file and the
// motion file (parts it lacks are the example's); its last byte, when it is below 64,
// also decides whether a moved-aside file exists beside the motion file, so every state
// of the recording is reached.
//
// Properties: the run ends with status 0 or 1; with 0 the report exists at the motion
// file's path with ".html" appended, is a whole page and is smaller than 5 MB, and
// nothing else in the directory changed; with 1 a line was printed and nothing in the
// directory changed. No file is left open; the fuzzer's leak detection checks that the
// report gives back everything it made.
//
// Inputs that could reach outside the run directory (a "..", or a path starting with
// '/') are skipped, and so are channel numbers between 4096 and the row limit, which
// only make the run slow.
#include <cctype>
#include <cstdint>
#include <string>

#include "BoMotion.h"
#include "BoReport.h"
#include "FuzzSupport.h"

namespace {

std::string example[4];

// Where a report written without a fourth argument goes.
std::string ReportPath(const BoReport &report) {
  return report.inputs.fileName + ".html";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzzsupport::MakeBaseDir(8 << 20, argc, argv);
  fuzzsupport::CatchStdout();
  const std::string examples = std::string(TRELVIN_SOURCE_DIR) + "/examples/";
  const char *names[4] = {"old.bod", "new.bod", "walk.cap", "walk.dat"};
  for (int i = 0; i < 4; i++) example[i] = fuzzsupport::ReadFile(examples + names[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  if (!fuzzsupport::Admissible(input, BO_MOTION_MAX_CHANNELS)) return -1;
  std::string parts[4] = {example[0], example[1], example[2], example[3]};
  size_t start = 0;
  for (int i = 0; i < 4 && start <= input.size(); i++) {
    size_t end = i < 3 ? input.find('\0', start) : std::string::npos;
    if (end == std::string::npos) end = input.size();
    if (end > start || i < 3) parts[i] = input.substr(start, end - start);
    start = end + 1;
    if (end == input.size()) break;
  }
  const bool asideToo = size > 0 && data[size - 1] < 64;

  const int freeFd = fuzzsupport::LowestFreeFd();
  fuzzsupport::RunDir dir = fuzzsupport::EnterFreshRunDir();
  fuzzsupport::WriteFile("old.bod", parts[0]);
  fuzzsupport::WriteFile("new.bod", parts[1]);
  fuzzsupport::WriteFile("walk.cap", parts[2]);
  fuzzsupport::WriteFile("walk.dat", parts[3]);
  if (asideToo) fuzzsupport::WriteFile(",walk.dat", example[3]);
  mkdir("sub", 0700);
  fuzzsupport::WriteFile("sub/walk.dat", "1 2 3\n4 5\n");
  const fuzzsupport::Snapshot before = fuzzsupport::Snap(".");

  fuzzsupport::ClearOutput();
  BoReport report;
  const int status =
      BoReportWrite(&report, "old.bod", "new.bod", "walk.cap", nullptr, nullptr);
  const std::string reportPath = status == 0 ? ReportPath(report) : "";
  BoReportRelease(&report);
  const std::string out = fuzzsupport::TakeOutput();
  fuzzsupport::Snapshot after = fuzzsupport::Snap(".");
  fuzzsupport::LeaveRunDir(&dir);

  if (status != 0 && status != 1)
    fuzzsupport::Fail("status " + std::to_string(status), data, size);
  if (status == 1 && out.empty())
    fuzzsupport::Fail("a failure without a line", data, size);
  if (status == 0) {
    const std::string key = std::filesystem::path(reportPath).lexically_normal().string();
    auto page = after.find(key);
    if (page == after.end() || page->second.rfind("f:", 0) != 0) {
      fuzzsupport::Fail("no report at " + key, data, size);
    }
    const std::string &html = page->second;
    if (html.size() > 5000000) fuzzsupport::Fail("a report of 5 MB or more", data, size);
    if (html.compare(2, 15, "<!DOCTYPE html>") != 0 || html.size() < 8 ||
        html.compare(html.size() - 8, 8, "</html>\n") != 0) {
      fuzzsupport::Fail("the report is not a whole page", data, size);
    }
    if (before.count(key) == 0) after.erase(key);
  }
  if (after != before) fuzzsupport::Fail("the inputs' directory changed", data, size);
  if (fuzzsupport::LowestFreeFd() != freeFd)
    fuzzsupport::Fail("a file left open", data, size);
  return 0;
}
