// The files of a take as text: body sites, capture entries, the capture file's input
// block, and writing a whole take (both bodies, the capture file, the recording) into a
// directory. Shared by the tests, the take generator, the fuzz targets and the
// benchmarks; no test framework here.
#ifndef TRELVIN_TAKEFILES_H
#define TRELVIN_TAKEFILES_H

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "FileText.h"

namespace takefiles {

// One body site; an empty `xfm` leaves the xfm line out.
inline std::string Site(const std::string &name, const std::string &xfm) {
  std::string site = "bgnsite\nname " + name + "\n";
  if (!xfm.empty()) site += "xfm " + xfm + "\n";
  return site + "endsite\n";
}

// One joint's capture entry: the object line, the capture line and the tracks block.
inline std::string Entry(const std::string &joint, int first, int last,
                         const std::vector<std::string> &tracks) {
  std::string entry = "object joint body." + joint + "\ncapture " + joint + " " +
                      std::to_string(first) + " " + std::to_string(last) +
                      "\nbgntracks\n";
  for (const std::string &t : tracks) entry += t + "\n";
  return entry + "endtracks\n";
}

// The capture file's input block naming the recording `path`.
inline std::string Input(const std::string &path) {
  return "bgninput\nfilename " + path + "\nendinput\n";
}

// A take as the run finds it: old.bod, new.bod, walk.cap and the recording at
// motionPath (none when that is empty).
struct Take {
  std::string oldBody;
  std::string newBody;
  std::string capture;
  std::string motionPath = "walk.dat";
  std::string motion;
};

// Writes the take's files into the existing directory `dir`, the capture file as
// `captureName`, creating the recording's parent directories.
inline void WriteTake(const std::string &dir, const Take &take,
                      const std::string &captureName = "walk.cap") {
  filetext::WriteFile(dir + "/old.bod", take.oldBody);
  filetext::WriteFile(dir + "/new.bod", take.newBody);
  filetext::WriteFile(dir + "/" + captureName, take.capture);
  if (take.motionPath.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(
      std::filesystem::path(dir + "/" + take.motionPath).parent_path(), ignored);
  filetext::WriteFile(dir + "/" + take.motionPath, take.motion);
}

}  // namespace takefiles

#endif
