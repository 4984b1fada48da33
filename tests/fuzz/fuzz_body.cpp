// Fuzz target: the body reader, from memory. The input is the old body, or the old body,
// a NUL byte and the new body (the example's new body otherwise); the example's capture
// file then lays out the channels. The files are in memory (FuzzSupport's MemoryFile),
// read through the run's own readers, so no input touches the disk.
//
// Properties: the joints the readers built agree bit for bit with the reader model (names
// in order, rest values, done flags, correction matrices, channel layouts); no body can
// make the readers fail or print anything; no file is left open, and the run gives back
// everything it made (the fuzzer's leak detection).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BoRun.h"
#include "FuzzSupport.h"
#include "ReaderModel.h"

namespace {

std::string Example(const char *name) {
  return fuzzsupport::ReadFile(std::string(TRELVIN_SOURCE_DIR) + "/examples/" + name);
}

std::string exampleNewBody, exampleCapture;
fuzzsupport::MemoryFile oldFile, newFile, captureFile;

bool SameBits(const void *a, const void *b, size_t size) {
  return std::memcmp(a, b, size) == 0;
}

// Compares the run's joints with the model's; returns what differs, or "".
std::string CompareJoints(const BoHierarchy *hierarchy,
                          const std::vector<readermodel::Joint> &model,
                          const readermodel::Capture &capture) {
  if (hierarchy->njoints != static_cast<int>(model.size())) {
    return "the run has " + std::to_string(hierarchy->njoints) + " joints, the model " +
           std::to_string(model.size());
  }
  for (size_t j = 0; j < model.size(); j++) {
    const BoJoint *got = hierarchy->joints[j];
    const BoJoint *want = model[j].joint;
    const readermodel::Layout &layout = capture.layouts[j];
    std::string which = "joint " + std::to_string(j) + " '" + model[j].name + "': ";
    if (model[j].name != got->name) return which + "the name " + got->name;
    if (got->done != want->done) return which + "the done flag";
    if (!SameBits(&got->oldPos, &want->oldPos, sizeof got->oldPos) ||
        !SameBits(&got->oldRot, &want->oldRot, sizeof got->oldRot) ||
        !SameBits(&got->newPos, &want->newPos, sizeof got->newPos) ||
        !SameBits(&got->newRot, &want->newRot, sizeof got->newRot)) {
      return which + "a rest value";
    }
    if (!SameBits(&got->mx, &want->mx, sizeof got->mx)) return which + "the matrix";
    if (got->firstChannel != layout.firstChannel ||
        got->lastChannel != layout.lastChannel ||
        !SameBits(got->Channels, layout.Channels, sizeof layout.Channels)) {
      return which + "the channel layout";
    }
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzzsupport::CatchStdout();
  exampleNewBody = Example("new.bod");
  exampleCapture = Example("walk.cap");
  oldFile = fuzzsupport::MemoryFileCreate("old.bod");
  newFile = fuzzsupport::MemoryFileCreate("new.bod");
  captureFile = fuzzsupport::MemoryFileCreate("walk.cap");
  fuzzsupport::MemoryFileSet(&captureFile, exampleCapture);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  std::string::size_type split = input.find('\0');
  std::string oldBody = input.substr(0, split);
  std::string newBody =
      split == std::string::npos ? exampleNewBody : input.substr(split + 1);

  std::vector<readermodel::Joint> model;
  readermodel::ReadBodies(oldBody, newBody, &model);
  std::vector<std::string> names;
  for (const readermodel::Joint &j : model) names.push_back(j.name);
  // The capture file is always the example's: its model changes only with the joints.
  static std::vector<std::string> modelNames;
  static readermodel::Capture capture;
  if (capture.layouts.empty() || names != modelNames) {
    capture = readermodel::ReadCapture(exampleCapture, names);
    modelNames = names;
  }

  int freeFd = fuzzsupport::LowestFreeFd();
  fuzzsupport::MemoryFileSet(&oldFile, oldBody);
  fuzzsupport::MemoryFileSet(&newFile, newBody);
  fuzzsupport::ClearOutput();
  BoRun run;
  BoRunResult bodies = BoRunReadBodies(&run, oldFile.path.c_str(), newFile.path.c_str());
  BoRunResult captured =
      bodies == BoRunDone ? BoRunReadCapture(&run, captureFile.path.c_str()) : bodies;
  std::string out = fuzzsupport::TakeOutput();
  std::string joints = run.hierarchy != nullptr
                           ? CompareJoints(run.hierarchy, model, capture)
                           : "no hierarchy";
  if (run.totalChannels != capture.totalChannels) joints = "the row width";
  BoRunRelease(&run);
  for (readermodel::Joint &j : model) {
    std::free(j.joint->name);
    std::free(j.joint);
  }

  if (!joints.empty()) fuzzsupport::Fail(joints, data, size);
  if (bodies != BoRunDone || captured != BoRunDone || !out.empty()) {
    fuzzsupport::Fail("the readers ended with " + std::to_string(bodies) + " and " +
                          std::to_string(captured) + ", output: " + out,
                      data, size);
  }
  if (fuzzsupport::LowestFreeFd() != freeFd) {
    fuzzsupport::Fail("a file left open", data, size);
  }
  return 0;
}
