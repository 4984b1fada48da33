// BoSettings: the options' record, the map file's reader and the text that names the
// settings. The map is checked as a whole before any body is read with it: every
// problem is collected, each naming its line, so that a user fixes the file in one go.
// The digest in the settings text hashes the pairs sorted by their old names, so that
// the order of the lines, comments and blank lines do not count as other settings.
#include "BoSettings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace {

// The white-space separated names of `line` before its first '#'.
std::vector<std::string> Names(const char *line) {
  // Scans in one pass, stopping at the first '#' or the end: it skips white space, marks the start
  // of a name, then runs to the next white space. For "Hips  hip # root\n" the result is {"Hips",
  // "hip"}, and the trailing newline counts as white space.
  std::vector<std::string> names;
  const char *p = line;
  while (*p != '\0' && *p != '#') {
    while (*p != '\0' && *p != '#' && std::isspace(static_cast<unsigned char>(*p))) p++;
    const char *first = p;
    while (*p != '\0' && *p != '#' && !std::isspace(static_cast<unsigned char>(*p))) p++;
    // A name is kept only when it has at least one character, so trailing white space before '#'
    // or the end adds nothing.
    if (p > first) names.emplace_back(first, static_cast<size_t>(p - first));
  }
  return names;
}

std::string At(const BoSettings *self, int line) {
  return self->mapPath + " line " + std::to_string(line) + ": ";
}

// The first pair before `count` whose name on one side is `name`, or null.
const BoMapPair *Earlier(const BoSettings *self, size_t count, const std::string &name,
                         bool oldSide) {
  // Only the first `count` pairs are searched, which are the pairs taken from earlier lines.
  for (size_t i = 0; i < count; i++) {
    const BoMapPair &pair = self->map[i];
    if ((oldSide ? pair.oldName : pair.newName) == name) return &pair;
  }
  return nullptr;
}

std::string Digest(const std::vector<BoMapPair> &map) {
  // Sorts a copy, so self->map keeps the file's order. The names on the old side are unique
  // because ReadMap drops duplicates, so the sort has no ties and its result is fixed.
  std::vector<BoMapPair> sorted = map;
  std::sort(sorted.begin(), sorted.end(),
            [](const BoMapPair &a, const BoMapPair &b) { return a.oldName < b.oldName; });
  std::string text;
  // Names never hold white space, so the tab and the newline separate the names without ambiguity.
  for (const BoMapPair &pair : sorted) text += pair.oldName + "\t" + pair.newName + "\n";
  // 16 hex digits plus the terminating NUL.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(text.data(), text.size())));
  return hex;
}

}  // namespace

// A rootName on its own does not count here; CheckOptions rejects it without --scale-root.
bool BoSettingsAny(const BoSettings *self) {
  return !self->mapPath.empty() || self->scaleRoot || self->continuous;
}

bool BoSettingsSetScaleRoot(BoSettings *self, const char *text) {
  // "auto" leaves factor as it was; FindRoot uses the height ratio instead.
  if (std::strcmp(text, "auto") == 0) {
    self->scaleRoot = self->scaleAuto = true;
    return true;
  }
  const char *end = text + std::strlen(text);
  double factor = 0.0;
  // from_chars takes no leading white space or '+', so " 2" and "+2" fail.
  const std::from_chars_result read = std::from_chars(text, end, factor);
  // Every part of the text must be read: "1.5x" stops short of the end and fails. "inf" reads but
  // is not finite. "nan" fails the > 0 test because a NaN compares false.
  if (read.ec != std::errc() || read.ptr != end || !std::isfinite(factor) ||
      !(factor > 0.0))
    return false;
  // The record is written only after every check has passed, which is why a failure changes
  // nothing.
  self->scaleRoot = true;
  self->scaleAuto = false;
  self->factor = factor;
  return true;
}

bool BoSettingsSetOption(BoSettings *self, const char *name, const char *value,
                         std::string *error) {
  const std::string option = name;
  // "map" stores only the path; the file is read later by ReadMap. For "map" and "root", `value`
  // must point to text.
  if (option == "map") {
    self->mapPath = value;
  } else if (option == "root") {
    self->rootName = value;
  } else if (option == "continuous") {
    self->continuous = true;
  } else if (option == "scale-root") {
    if (!BoSettingsSetScaleRoot(self, value)) {
      *error = "The option '--scale-root' takes auto or a factor above 0, not '" +
               std::string(value) + "'.";
      return false;
    }
  } else {
    *error = "Unknown option '--" + option + "'.";
    return false;
  }
  return true;
}

bool BoSettingsCheckOptions(const BoSettings *self, std::string *error) {
  // For example, "--root Hips" without "--scale-root" fails.
  if (!self->rootName.empty() && !self->scaleRoot) {
    *error = "The option '--root' goes with '--scale-root'.";
    return false;
  }
  return true;
}

bool BoSettingsReadMap(BoSettings *self, const char *path,
                       std::vector<std::string> *errors) {
  // The 'e' in the mode asks glibc to open the file with close-on-exec.
  std::FILE *file = std::fopen(path, "re");
  if (file == nullptr) return false;
  // mapPath is set only after the open succeeds, so At names this file in every message that
  // follows.
  self->mapPath = path;
  self->map.clear();
  char *line = nullptr;
  size_t capacity = 0;
  int number = 0;
  // POSIX getline reuses and grows one buffer; the buffer is freed once after the loop.
  while (getline(&line, &capacity, file) != -1) {
    number++;
    const std::vector<std::string> names = Names(line);
    // Blank lines and lines holding only a comment still advance `number`, so the line numbers
    // match the file.
    if (names.empty()) continue;
    if (names.size() != 2) {
      errors->push_back(At(self, number) +
                        "a line of the map holds two names, the old joint's and the new "
                        "site's.");
      continue;
    }
    // The size is taken before the current line's pair is added, so the search looks only at
    // earlier lines.
    const size_t count = self->map.size();
    bool twice = false;
    // Both sides are checked, so one line can report two duplicates.
    for (int side = 0; side < 2; side++) {
      const std::string &name = names[static_cast<size_t>(side)];
      const BoMapPair *earlier = Earlier(self, count, name, side == 0);
      if (earlier == nullptr) continue;
      errors->push_back(At(self, number) + "'" + name + "' is mapped twice on the " +
                        (side == 0 ? "old" : "new") + " side (first on line " +
                        std::to_string(earlier->line) + ").");
      twice = true;
    }
    // A line with a duplicate is left out, so any later repeat is reported against the first line
    // that used the name.
    if (!twice) self->map.push_back({names[0], names[1], number});
  }
  // Problems with the content do not make the result false; only a failed open or a failed read
  // does.
  const bool failed = std::ferror(file) != 0;
  std::free(line);
  std::fclose(file);
  // After a failed read, map keeps the pairs read so far, and mapDigest is left as it was.
  if (failed) return false;
  self->mapDigest = Digest(self->map);
  return true;
}

const char *BoSettingsPartner(const BoSettings *self, const std::string &newName) {
  // If no pair names newName, the site keeps its own name.
  const char *partner = newName.c_str();
  for (const BoMapPair &pair : self->map) {
    if (pair.newName == newName) return pair.oldName.c_str();
    // This does not return at once: a later pair whose new name is newName still returns its old
    // name.
    if (pair.oldName == newName) partner = nullptr;
  }
  return partner;
}

void BoSettingsCheckMap(const BoSettings *self, const BoHierarchy *hierarchy,
                        const std::vector<std::string> &newSites,
                        std::vector<std::string> *errors) {
  // The two checks are independent, so one pair can add two lines.
  for (const BoMapPair &pair : self->map) {
    if (BoHierarchyFindJoint(hierarchy, pair.oldName.c_str()) == nullptr)
      errors->push_back(At(self, pair.line) + "'" + pair.oldName +
                        "' is no joint of the old body.");
    if (std::find(newSites.begin(), newSites.end(), pair.newName) == newSites.end())
      errors->push_back(At(self, pair.line) + "'" + pair.newName +
                        "' is no site of the new body.");
  }
}

bool BoSettingsFindRoot(BoSettings *self, const BoHierarchy *hierarchy,
                        std::string *error) {
  // rootJoint is reset first, so any failure leaves it at -1.
  self->rootJoint = -1;
  const BoJoint *root = nullptr;
  // With no --root, the first joint the hierarchy lists is taken as the root.
  if (self->rootName.empty()) {
    if (BoHierarchyGetNumJoints(hierarchy) == 0) {
      *error = "The old body has no joints: there is no root to scale.";
      return false;
    }
    root = BoHierarchyGetJoint(hierarchy, 0);
  } else {
    root = BoHierarchyFindJoint(hierarchy, self->rootName.c_str());
    if (root == nullptr) {
      *error = "The root '" + self->rootName + "' is no joint of the old body.";
      return false;
    }
  }
  // `done` is set by BoJointSetNewRotate, which marks a joint that has a site in the new body.
  if (!root->done) {
    *error = "The root '" + std::string(root->name) +
             "' has no site in the new body: its positions cannot be scaled.";
    return false;
  }
  // y is up in the bodies: the root's height is the y of its rest position.
  self->oldHeight = root->oldPos.vec[1];
  self->newHeight = root->newPos.vec[1];
  double ratio = self->factor;
  // For example, a new height of 0.95 over an old height of 1.00 gives 0.95. An old height of 0
  // gives inf or NaN, and a negative height gives a ratio below 0; the next test rejects all of
  // these.
  if (self->scaleAuto) ratio = (double)self->newHeight / (double)self->oldHeight;
  if (!std::isfinite(ratio) || !(ratio > 0.0)) {
    char heights[128];
    std::snprintf(heights, sizeof heights,
                  "%.2f in the old body and %.2f in the new body",
                  (double)self->oldHeight, (double)self->newHeight);
    *error = "The root '" + std::string(root->name) + "' stands at heights " + heights +
             ": --scale-root auto needs a ratio above 0.";
    return false;
  }
  // The index is found by comparing pointers with the joint that was found.
  for (int j = 0; j < BoHierarchyGetNumJoints(hierarchy); j++) {
    if (BoHierarchyGetJoint(hierarchy, j) == root) self->rootJoint = j;
  }
  // The found name is stored, so the settings text and the scale line name the root even when it
  // was chosen by default.
  self->rootName = root->name;
  self->ratio = ratio;
  return true;
}

std::string BoSettingsRatioText(double ratio) {
  char text[64];
  // to_chars with no format gives the shortest text that reads back as the same double: 0.95 gives
  // "0.95" and 1.0 gives "1". 64 characters hold any double.
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, ratio);
  return std::string(text, result.ptr);
}

std::string BoSettingsScaleLine(const BoSettings *self) {
  std::string line = "The root '" + self->rootName + "' moves scaled by " +
                     BoSettingsRatioText(self->ratio);
  // For example: "The root 'Hips' moves scaled by 0.95 (its height 0.95 in the new body over 1.00
  // in the old body)."
  if (self->scaleAuto) {
    char heights[128];
    std::snprintf(heights, sizeof heights,
                  " (its height %.2f in the new body over %.2f in the old body)",
                  (double)self->newHeight, (double)self->oldHeight);
    line += heights;
  }
  return line + ".";
}

std::string BoSettingsText(const BoSettings *self) {
  std::vector<std::string> parts;
  // Each part is added in a fixed order, for example
  // "map=<digest>;scale-root=auto(0.95);root=Hips;continuous".
  if (!self->mapPath.empty()) parts.push_back("map=" + self->mapDigest);
  if (self->scaleRoot) {
    parts.push_back(self->scaleAuto
                        ? "scale-root=auto(" + BoSettingsRatioText(self->ratio) + ")"
                        : "scale-root=" + BoSettingsRatioText(self->factor));
    if (!self->rootName.empty()) parts.push_back("root=" + self->rootName);
  }
  if (self->continuous) parts.push_back("continuous");
  std::string text;
  // ';' is placed only between parts, so a record that asks for nothing gives an empty text.
  for (const std::string &part : parts) text += (text.empty() ? "" : ";") + part;
  return text;
}
