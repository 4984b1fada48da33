// BoSettings: what a run is asked to do beyond the plain conversion, the same in every
// program: a joint name map (--map), the root's positions scaled to the new body
// (--scale-root, --root) and continuous Euler angles (--continuous). A fresh record asks
// for none of them, and a run with it writes every byte as without options.
#ifndef TRELVIN_BOSETTINGS_H
#define TRELVIN_BOSETTINGS_H

#include <string>
#include <vector>

#include "BoSkeleton.h"

// One pair of the map: the new body's site newName completes the joint oldName.
typedef struct _BoMapPair {
  std::string oldName;
  std::string newName;
  int line = 0;  // of the map file, counting from 1
} BoMapPair;

typedef struct _BoSettings {
  std::string mapPath;         // the map file as given, empty for none
  std::vector<BoMapPair> map;  // its pairs in the order of the file
  std::string mapDigest;       // the pairs' hash, 16 hex digits, for the settings text
  bool scaleRoot = false;      // --scale-root given
  bool scaleAuto = false;      // ... as auto: the ratio of the hip heights
  double factor = 1.0;         // ... as a factor: the ratio
  std::string rootName;        // --root, empty for the first joint of the old body
  bool continuous = false;     // --continuous
  // Set by BoSettingsFindRoot once the bodies are read.
  int rootJoint = -1;      // the root's index in the hierarchy, -1 for none
  double ratio = 1.0;      // the ratio the root's positions are scaled by
  float oldHeight = 0.0f;  // auto: the root's rest height in the old body
  float newHeight = 0.0f;  // ... and in the new body
} BoSettings;

// Whether the record asks for anything beyond the plain conversion.
bool BoSettingsAny(const BoSettings *self);

// Reads `text`, the value of --scale-root: "auto", or a factor, a finite decimal
// number above 0 (the whole text, read as a double). Returns false, changing nothing, for
// anything else.
bool BoSettingsSetScaleRoot(BoSettings *self, const char *text);

// Takes one option of the settings, by its long name without dashes ("map",
// "scale-root", "root", "continuous") and its value (null for "continuous"). Returns
// false with *error set to the line that says why, for a value --scale-root does not
// take, or a name that is none of these.
bool BoSettingsSetOption(BoSettings *self, const char *name, const char *value,
                         std::string *error);

// Whether the options go together, once all are read: --root only with --scale-root.
// Returns false with *error set to the line that says why.
bool BoSettingsCheckOptions(const BoSettings *self, std::string *error);

// Reads the map file `path` into self->map: one pair a line, "old_name new_name",
// separated by white space; '#' starts a comment, blank lines are skipped. Every problem
// is a line appended to *errors, naming the file and its line: a line that is not two
// names, a name mapped twice on either side. Returns false when the file cannot be read
// (errno says why; nothing appended).
bool BoSettingsReadMap(BoSettings *self, const char *path,
                       std::vector<std::string> *errors);

// The old joint that the new body's site `newName` completes under the map: the pair's
// old name when newName is mapped; newName itself when no pair names it on either side
// (joints named alike); null when the map gives newName's joint to another site.
const char *BoSettingsPartner(const BoSettings *self, const std::string &newName);

// The map's problems with the bodies, appended to *errors, one a line naming the map
// file and its line: an old name that is no joint of `hierarchy` (the old body), a new
// name that is no site of the new body (`newSites`, its site names).
void BoSettingsCheckMap(const BoSettings *self, const BoHierarchy *hierarchy,
                        const std::vector<std::string> &newSites,
                        std::vector<std::string> *errors);

// Finds the root (rootName, or the first joint of the old body) and, for --scale-root,
// its ratio: the factor as given, or for auto the root's rest height in the new body
// over its rest height in the old body, each the y component of the root's rest position
// as the body gives it (rounded to two decimals). Returns false with *error set when the
// root is missing from either body or a height is 0 or not finite.
bool BoSettingsFindRoot(BoSettings *self, const BoHierarchy *hierarchy,
                        std::string *error);

// The ratio as the run prints it: the shortest decimal text that reads back as it.
std::string BoSettingsRatioText(double ratio);

// The line that says how the root is scaled, for a record whose root was found.
std::string BoSettingsScaleLine(const BoSettings *self);

// The settings as one short, stable text, empty when none is asked for:
// "map=<digest>;scale-root=auto(<ratio>);root=<name>;continuous", each part only when
// given ("scale-root=<factor>" for a factor; the root's name once found).
std::string BoSettingsText(const BoSettings *self);

#endif
