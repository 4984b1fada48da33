// Fuzz target: the capture reader, from memory. The input is the capture file; the
// joints are the example's, read once. The files are in memory (FuzzSupport's
// MemoryFile), read through the run's own readers; nothing is moved or opened beside them
// (fuzz_capture runs the moves on real files).
//
// Properties: the joints' channel layouts, the row width and the motion file's path agree
// with the reader model; no capture file can make the reader fail or print anything; the
// notes it keeps stay within their bound and in reading order; no file is left open, and
// the run gives back everything it made (the fuzzer's leak detection).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BoRun.h"
#include "FuzzSupport.h"
#include "ReaderModel.h"

namespace {

fuzzsupport::MemoryFile captureFile;

// The example's joints, read once: the capture reader fills in only their channel
// layouts, which each input starts again from the copies taken before any capture file.
BoHierarchy *exampleHierarchy = nullptr;
std::vector<BoJoint> pristine;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::CatchStdout();
  const std::string examples = std::string(TRELVIN_SOURCE_DIR) + "/examples/";
  fuzzsupport::MemoryFile oldFile = fuzzsupport::MemoryFileCreate("old.bod");
  fuzzsupport::MemoryFile newFile = fuzzsupport::MemoryFileCreate("new.bod");
  captureFile = fuzzsupport::MemoryFileCreate("in.cap");
  fuzzsupport::MemoryFileSet(&oldFile, fuzzsupport::ReadFile(examples + "old.bod"));
  fuzzsupport::MemoryFileSet(&newFile, fuzzsupport::ReadFile(examples + "new.bod"));
  BoRun run;
  if (BoRunReadBodies(&run, oldFile.path.c_str(), newFile.path.c_str()) != BoRunDone) {
    std::fprintf(stderr, "the example's bodies could not be read\n");
    std::exit(2);
  }
  // The hierarchy stays for the whole process; the rest of the run is released.
  exampleHierarchy = run.hierarchy;
  run.hierarchy = nullptr;
  BoRunRelease(&run);
  for (int j = 0; j < exampleHierarchy->njoints; j++)
    pristine.push_back(*exampleHierarchy->joints[j]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  const int freeFd = fuzzsupport::LowestFreeFd();
  fuzzsupport::MemoryFileSet(&captureFile, input);
  fuzzsupport::ClearOutput();
  for (int j = 0; j < exampleHierarchy->njoints; j++)
    *exampleHierarchy->joints[j] = pristine[j];
  BoRun run;
  run.keepNotes = true;
  run.hierarchy = exampleHierarchy;
  const BoRunResult captured = BoRunReadCapture(&run, captureFile.path.c_str());
  const std::string out = fuzzsupport::TakeOutput();

  const BoHierarchy *hierarchy = run.hierarchy;
  std::vector<std::string> names;
  for (int j = 0; j < hierarchy->njoints; j++)
    names.push_back(hierarchy->joints[j]->name);
  const readermodel::Capture model = readermodel::ReadCapture(input, names);
  std::string differs;
  for (int j = 0; j < hierarchy->njoints && differs.empty(); j++) {
    const BoJoint *got = hierarchy->joints[j];
    const readermodel::Layout &want = model.layouts[j];
    if (got->firstChannel != want.firstChannel || got->lastChannel != want.lastChannel ||
        std::memcmp(got->Channels, want.Channels, sizeof want.Channels) != 0) {
      differs = "the channel layout of " + names[j];
    }
  }
  if (differs.empty() && run.totalChannels != model.totalChannels) {
    differs = "the row width " + std::to_string(run.totalChannels) + ", not " +
              std::to_string(model.totalChannels);
  }
  if (differs.empty() &&
      (run.motionNamed != model.named || run.fileName != model.fileName)) {
    differs = "the motion file '" + run.fileName + "', not '" + model.fileName + "'";
  }
  if (differs.empty() && (run.notes.size() > static_cast<size_t>(BO_RUN_MAX_NOTES) ||
                          (run.notesDropped > 0 &&
                           run.notes.size() != static_cast<size_t>(BO_RUN_MAX_NOTES)))) {
    differs = "more notes kept than their bound";
  }
  for (size_t i = 1; i < run.notes.size() && differs.empty(); i++) {
    if (run.notes[i].line < run.notes[i - 1].line) differs = "notes out of reading order";
  }
  run.hierarchy = nullptr;
  BoRunRelease(&run);

  if (!differs.empty()) fuzzsupport::Fail(differs, data, size);
  if (captured != BoRunDone || !out.empty()) {
    fuzzsupport::Fail(
        "the reader ended with " + std::to_string(captured) + ", output: " + out, data,
        size);
  }
  if (fuzzsupport::LowestFreeFd() != freeFd)
    fuzzsupport::Fail("a file left open", data, size);
  return 0;
}
