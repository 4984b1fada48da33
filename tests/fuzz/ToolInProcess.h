// A whole run of the tool in the fuzzer's process, on real files: the readers, the
// rename, the opens, the conversion and the restore, through the same module calls as
// the tool's main. The run's state stays alive after RunTool so that a target can look
// at the joints; ReleaseRun then ends the run as the tool does (putting the recording
// back when it did not complete) and gives everything back, which the fuzzer's leak
// detection checks on every input.
#ifndef TRELVIN_TOOLINPROCESS_H
#define TRELVIN_TOOLINPROCESS_H

#include <string>
#include <vector>

#include "BoRun.h"

namespace toolinprocess {

inline BoRun &LastRun() {
  static BoRun run;
  return run;
}

// The hierarchy of the last run, or null when the run ended before the body phase.
inline const BoHierarchy *LastHierarchy() {
  return LastRun().hierarchy;
}

// Runs `trelvin old new capture` in the current directory and returns its exit status.
// What it made stays alive until ReleaseRun.
inline int RunTool(const std::vector<std::string> &args) {
  LastRun() = BoRun();
  return BoRunRetarget(&LastRun(), args.at(0).c_str(), args.at(1).c_str(),
                       args.at(2).c_str());
}

inline void ReleaseRun() {
  BoRunRelease(&LastRun());
}

}  // namespace toolinprocess

#endif
