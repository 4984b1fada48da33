// The settings' record: the map file's reader and its errors, the partner a new site
// finds under the map, the settings' text and the map's digest in it, the values
// --scale-root takes, and the root with its ratio.
#include <cerrno>
#include <string>
#include <vector>

#include "BoSettings.h"
#include "BoSkeleton.h"
#include "TestSupport.h"

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The map file's text read as a map: its pairs as "old new line", and its errors with
// the file's path left out of each ("line N: ...").
struct MapRead {
  bool read;
  std::vector<std::string> pairs, errors;
};

MapRead ReadMapText(const std::string &text) {
  TempDir dir;
  const std::string path = dir / "rig.map";
  WriteFile(path, text);
  BoSettings settings;
  std::vector<std::string> errors;
  // The read puts each pair it accepts into settings.map and appends one message to errors for
  // each problem line.
  MapRead result = {BoSettingsReadMap(&settings, path.c_str(), &errors), {}, {}};
  for (const BoMapPair &pair : settings.map)
    result.pairs.push_back(pair.oldName + " " + pair.newName + " " +
                           std::to_string(pair.line));
  for (const std::string &error : errors) {
    // An error must begin with the path and one space, and this check runs before substr cuts that
    // many characters, so an error without the prefix fails here.
    EXPECT_EQ(error.compare(0, path.size() + 1, path + " "), 0) << error;
    result.errors.push_back(error.substr(path.size() + 1));
  }
  return result;
}

// The shared text for a line holding other than two names; each case puts "line N: " before it.
const char *const kTwoNames =
    "a line of the map holds two names, the old joint's and the new site's.";

TEST(BoSettings, ReadMapTakesPairsAndNamesEveryProblemsLine) {
  struct Case {
    const char *what;
    const char *text;
    std::vector<std::string> pairs, errors;
  };
  // clang-format off
  const Case cases[] = {
      {"pairs", "hips Hips\nl_knee LeftLeg\n", {"hips Hips 1", "l_knee LeftLeg 2"}, {}},
      {"comments, blanks, tabs and CRLF",
       "# rig v2\n\n \t\n  hips\tHips  # the root\r\nspine Spine#chest\n",
       {"hips Hips 4", "spine Spine 5"}, {}},
      {"no newline at the end", "hips Hips", {"hips Hips 1"}, {}},
      {"an empty file", "", {}, {}},
      {"one name", "hips Hips\nspine\n", {"hips Hips 1"},
       {std::string("line 2: ") + kTwoNames}},
      {"three names", "hips Hips Pelvis\n", {}, {std::string("line 1: ") + kTwoNames}},
      {"an old name twice", "hips Hips\nspine Spine\nhips Pelvis\n",
       {"hips Hips 1", "spine Spine 2"},
       {"line 3: 'hips' is mapped twice on the old side (first on line 1)."}},
      {"a new name twice", "hips Hips\npelvis Hips\n", {"hips Hips 1"},
       {"line 2: 'Hips' is mapped twice on the new side (first on line 1)."}},
      {"both names twice, and every problem of the file", "a A\nb\na A\nc C D\n",
       {"a A 1"},
       {std::string("line 2: ") + kTwoNames,
        "line 3: 'a' is mapped twice on the old side (first on line 1).",
        "line 3: 'A' is mapped twice on the new side (first on line 1).",
        std::string("line 4: ") + kTwoNames}},
  };
  // clang-format on
  for (const Case &c : cases) {
    const MapRead got = ReadMapText(c.text);
    // The read returns true in every case here, even with errors: a bad line is reported and left
    // out, and the rest of the file is still read.
    EXPECT_TRUE(got.read) << c.what;
    EXPECT_EQ(got.pairs, c.pairs) << c.what;
    EXPECT_EQ(got.errors, c.errors) << c.what;
  }
}

TEST(BoSettings, ReadMapFailsWithErrnoOnAFileItCannotRead) {
  TempDir dir;
  const std::string missing = dir / "missing.map";
  // A missing file and a directory both fail to open as a map. The failure shows in errno and not
  // in errors, which holds only problems of the text.
  for (const std::string &path : {missing, dir.path}) {
    BoSettings settings;
    std::vector<std::string> errors;
    // errno is cleared first, so a nonzero value afterwards comes from this read.
    errno = 0;
    EXPECT_FALSE(BoSettingsReadMap(&settings, path.c_str(), &errors)) << path;
    EXPECT_NE(errno, 0) << path;
    EXPECT_TRUE(errors.empty()) << path;
  }
}

// The digest names the pairs, not the file: order, comments and blank lines do not
// count; another pair does.
TEST(BoSettings, MapDigestIsThatOfThePairs) {
  struct Case {
    const char *text;
    bool same;  // as the first one's digest
  };
  // The second case holds the same two pairs, reordered, with comments and extra spacing. The last
  // case swaps the new names between the old ones: the same names in other pairs give another
  // digest.
  const Case cases[] = {
      {"hips Hips\nl_knee LeftLeg\n", true},
      {"# rig\nl_knee LeftLeg\n\nhips   Hips # root\n", true},
      {"hips Hips\nl_knee LeftKnee\n", false},
      {"hips Hips\n", false},
      {"hips LeftLeg\nl_knee Hips\n", false},
  };
  std::string first;
  for (const Case &c : cases) {
    TempDir dir;
    WriteFile(dir / "rig.map", c.text);
    BoSettings settings;
    std::vector<std::string> errors;
    ASSERT_TRUE(BoSettingsReadMap(&settings, (dir / "rig.map").c_str(), &errors));
    ASSERT_EQ(settings.mapDigest.size(), 16u) << settings.mapDigest;
    // first is empty only before the first case, since every stored digest here has 16 characters.
    if (first.empty()) first = settings.mapDigest;
    EXPECT_EQ(settings.mapDigest == first, c.same) << c.text;
  }
}

TEST(BoSettings, PartnerIsTheMappedJointOrTheSameNameUnlessMappedAway) {
  BoSettings settings;
  // "a" and "b" are mapped onto each other, so each of them gets its partner from the map, not
  // from sharing a name.
  settings.map = {
      {"hips", "Hips", 1}, {"l_knee", "LeftLeg", 2}, {"a", "b", 3}, {"b", "a", 4}};
  struct Case {
    const char *site;
    const char *partner;  // null for none
  };
  // clang-format off
  const Case cases[] = {
      {"Hips", "hips"}, {"LeftLeg", "l_knee"},  // mapped
      {"spine", "spine"},                       // named alike
      {"hips", nullptr}, {"l_knee", nullptr},   // their joints went to other sites
      {"a", "b"}, {"b", "a"},                   // swapped
  };
  // clang-format on
  for (const Case &c : cases) {
    // A name alike comes back as the caller's own string.
    const std::string site = c.site;
    // A mapped site gets its old name. An unmapped site keeps its own name, unless that name is an
    // old name mapped to another site; then the result is null. For example, "hips" has no partner
    // because hips maps to Hips.
    const char *got = BoSettingsPartner(&settings, site);
    if (c.partner == nullptr) {
      EXPECT_EQ(got, nullptr) << c.site;
    } else {
      ASSERT_NE(got, nullptr) << c.site;
      EXPECT_STREQ(got, c.partner) << c.site;
    }
  }
  BoSettings none;
  const std::string hips = "Hips";
  // With an empty map, the result is the argument's own c_str pointer, not a copy, so it is valid
  // only while that string lives.
  EXPECT_EQ(BoSettingsPartner(&none, hips), hips.c_str());
}

TEST(BoSettings, ScaleRootTakesAutoOrAFactorAboveZero) {
  // Only exact text is taken. Surrounding spaces, a capital in Auto and trailing characters are
  // refused. So are zero, negative zero, infinity, NaN and 1e400, which overflows a double.
  struct Case {
    const char *text;
    bool taken, automatic;
    double factor;
  };
  // clang-format off
  const Case cases[] = {
      {"auto", true, true, 1.0}, {"1.25", true, false, 1.25}, {"2", true, false, 2.0},
      {"1e-3", true, false, 1e-3}, {"0.5", true, false, 0.5},
      {"0", false, false, 0}, {"-1", false, false, 0}, {"-0", false, false, 0},
      {"inf", false, false, 0}, {"nan", false, false, 0}, {"1e400", false, false, 0},
      {"", false, false, 0}, {"1.2x", false, false, 0}, {" 1.2", false, false, 0},
      {"1.2 ", false, false, 0}, {"Auto", false, false, 0}, {"auto ", false, false, 0},
  };
  // clang-format on
  for (const Case &c : cases) {
    BoSettings settings;
    // factor starts at 7 so that a refused text, and also "auto", can be seen to leave it
    // untouched.
    settings.factor = 7.0;
    EXPECT_EQ(BoSettingsSetScaleRoot(&settings, c.text), c.taken) << "'" << c.text << "'";
    EXPECT_EQ(settings.scaleRoot, c.taken) << "'" << c.text << "'";
    // scaleRoot is set by any accepted text, scaleAuto only by "auto".
    EXPECT_EQ(settings.scaleAuto, c.taken && c.automatic) << "'" << c.text << "'";
    EXPECT_EQ(settings.factor, c.taken && !c.automatic ? c.factor : 7.0)
        << "'" << c.text << "'";
  }
}

TEST(BoSettings, OptionsAndTheirErrors) {
  struct Case {
    const char *name, *value;
    const char *error;  // null when taken
  };
  // clang-format off
  const Case cases[] = {
      {"map", "rig.map", nullptr}, {"root", "hips", nullptr},
      {"continuous", nullptr, nullptr}, {"scale-root", "auto", nullptr},
      {"scale-root", "0",
       "The option '--scale-root' takes auto or a factor above 0, not '0'."},
      {"scale", "1", "Unknown option '--scale'."},
  };
  // clang-format on
  for (const Case &c : cases) {
    BoSettings settings;
    std::string error;
    // The return says whether the option was taken; error stays empty when it was.
    EXPECT_EQ(BoSettingsSetOption(&settings, c.name, c.value, &error), c.error == nullptr)
        << c.name;
    EXPECT_EQ(error, c.error == nullptr ? "" : c.error) << c.name;
    // BoSettingsAny is false for --root alone and after a refused option, and true after each of
    // the other accepted options.
    EXPECT_EQ(BoSettingsAny(&settings),
              c.error != nullptr ? false : std::string(c.name) != "root")
        << c.name;
  }
  BoSettings rootAlone;
  rootAlone.rootName = "hips";
  std::string error;
  // SetOption took --root above; it is CheckOptions that refuses --root without --scale-root.
  EXPECT_FALSE(BoSettingsCheckOptions(&rootAlone, &error));
  EXPECT_EQ(error, "The option '--root' goes with '--scale-root'.");
  rootAlone.scaleRoot = true;
  EXPECT_TRUE(BoSettingsCheckOptions(&rootAlone, &error));
}

// The settings' text, one part for each setting asked for, in one order.
TEST(BoSettings, TextNamesEverySettingInOneOrder) {
  BoSettings map;
  map.mapPath = "rig.map";
  map.mapDigest = "0123456789abcdef";
  BoSettings automatic;
  automatic.scaleRoot = automatic.scaleAuto = true;
  // 99/90 prints as 1.1 in the text below, since the ratio text is the shortest that reads back as
  // the same double.
  automatic.ratio = 99.0 / 90.0;
  automatic.rootName = "hips";
  BoSettings factor;
  factor.scaleRoot = true;
  // With a given factor the text shows the factor alone, with no auto(...). No root part appears
  // because rootName is empty.
  factor.factor = factor.ratio = 1.25;
  BoSettings continuous;
  continuous.continuous = true;
  BoSettings all = automatic;
  all.mapPath = map.mapPath;
  all.mapDigest = map.mapDigest;
  all.continuous = true;
  struct Case {
    const BoSettings *settings;
    const char *text;
  };
  const BoSettings none;
  // Parts are joined by ';' in a fixed order: map, scale-root, root, continuous. With no settings
  // the text is empty. The map appears by its digest, not its path.
  const Case cases[] = {
      {&none, ""},
      {&map, "map=0123456789abcdef"},
      {&automatic, "scale-root=auto(1.1);root=hips"},
      {&factor, "scale-root=1.25"},
      {&continuous, "continuous"},
      {&all, "map=0123456789abcdef;scale-root=auto(1.1);root=hips;continuous"},
  };
  for (const Case &c : cases) EXPECT_EQ(BoSettingsText(c.settings), c.text);
}

// The ratio as it is printed: the shortest text that reads back as the same double.
TEST(BoSettings, RatioTextReadsBackAsTheRatio) {
  struct Case {
    double ratio;
    const char *text;
  };
  // 0.1 + 0.2 needs 17 digits to read back as itself. 1e-5 comes out in exponent form with two
  // exponent digits.
  const Case cases[] = {{1.1, "1.1"},    {99.0 / 90.0, "1.1"},
                        {2.0, "2"},      {0.1 + 0.2, "0.30000000000000004"},
                        {1e-5, "1e-05"}, {1.0 / 3.0, "0.3333333333333333"}};
  for (const Case &c : cases) EXPECT_EQ(BoSettingsRatioText(c.ratio), c.text) << c.ratio;
}

// The root and its ratio from two joints, hips then chest, each with its rest heights
// in the old and the new body.
TEST(BoSettings, FindRootGivesTheRatioOrSaysWhyNot) {
  struct Case {
    const char *what;
    const char *scale;  // --scale-root
    const char *root;   // --root, "" for none
    // A height is the middle coordinate of a position: hips stands at (1, hipsOld, 2) in the old
    // body and (3, hipsNew, 4) in the new.
    float hipsOld, hipsNew;
    // When false, chest gets a new position but no new rotation, and FindRoot then reports that it
    // has no site in the new body.
    bool chestInNewBody;
    int rootJoint;  // -1 when refused
    double ratio;
    const char *message;  // the error, or the scale line
  };
  // clang-format off
  const Case cases[] = {
      {"auto", "auto", "", 90.0f, 99.0f, true, 0, 99.0 / 90.0,
       "The root 'hips' moves scaled by 1.1 (its height 99.00 in the new body over 90.00 "
       "in the old body)."},
      {"a factor", "1.25", "", 90.0f, 99.0f, true, 0, 1.25,
       "The root 'hips' moves scaled by 1.25."},
      {"another root", "auto", "chest", 90.0f, 99.0f, true, 1, 12.0 / 10.0,
       "The root 'chest' moves scaled by 1.2 (its height 12.00 in the new body over "
       "10.00 in the old body)."},
      {"a factor with heights of 0", "2", "", 0.0f, 0.0f, true, 0, 2.0,
       "The root 'hips' moves scaled by 2."},
      {"no such joint", "auto", "tail", 90.0f, 99.0f, true, -1, 0.0,
       "The root 'tail' is no joint of the old body."},
      {"no site in the new body", "auto", "chest", 90.0f, 99.0f, false, -1, 0.0,
       "The root 'chest' has no site in the new body: its positions cannot be scaled."},
      {"an old height of 0", "auto", "", 0.0f, 99.0f, true, -1, 0.0,
       "The root 'hips' stands at heights 0.00 in the old body and 99.00 in the new "
       "body: --scale-root auto needs a ratio above 0."},
      {"heights of opposite signs", "auto", "", -90.0f, 99.0f, true, -1, 0.0,
       "The root 'hips' stands at heights -90.00 in the old body and 99.00 in the new "
       "body: --scale-root auto needs a ratio above 0."},
  };
  // clang-format on
  for (const Case &c : cases) {
    BoHierarchy *hierarchy = BoHierarchyCreate();
    BoJoint *hips = BoJointCreate("hips");
    BoJoint *chest = BoJointCreate("chest");
    BoHierarchyAddJoint(hierarchy, hips);
    BoHierarchyAddJoint(hierarchy, chest);
    // All the heights used (90, 99, 10, 12, 0, -90) are exact in float, so the ratio below can be
    // compared exactly with the double quotient.
    BoJointSetOldPosition(hips, {{1.0f, c.hipsOld, 2.0f}});
    BoJointSetNewPosition(hips, {{3.0f, c.hipsNew, 4.0f}});
    BoJointSetNewRotate(hips, {{0.0f, 0.0f, 0.0f}});
    BoJointSetOldPosition(chest, {{0.0f, 10.0f, 0.0f}});
    BoJointSetNewPosition(chest, {{0.0f, 12.0f, 0.0f}});
    if (c.chestInNewBody) BoJointSetNewRotate(chest, {{0.0f, 0.0f, 0.0f}});
    BoSettings settings;
    // Every case's scale text must be accepted, so that only FindRoot can refuse.
    ASSERT_TRUE(BoSettingsSetScaleRoot(&settings, c.scale)) << c.what;
    // An empty rootName leaves the choice to FindRoot, which picks hips, the first joint added, as
    // rootJoint 0.
    settings.rootName = c.root;
    std::string error;
    // With auto, the ratio is the new height over the old: 99/90 for hips, 12/10 for chest. An old
    // height of 0, or heights of opposite signs, give no ratio above 0 and are refused. A given
    // factor ignores the heights, so heights of 0 pass with factor 2.
    const bool found = BoSettingsFindRoot(&settings, hierarchy, &error);
    EXPECT_EQ(found, c.rootJoint >= 0) << c.what;
    // rootJoint is -1 in every refused case here.
    EXPECT_EQ(settings.rootJoint, c.rootJoint) << c.what;
    if (found) {
      EXPECT_EQ(settings.ratio, c.ratio) << c.what;
      // The line prints the ratio as its shortest text and the heights with two decimals. With a
      // given factor it names no heights.
      EXPECT_EQ(BoSettingsScaleLine(&settings), c.message) << c.what;
    } else {
      EXPECT_EQ(error, c.message) << c.what;
    }
    BoHierarchyDelete(hierarchy);
  }
  // scaleRoot is set directly and scaleAuto stays false. With no joints there is no first joint to
  // fall back on, and FindRoot says so.
  BoHierarchy *empty = BoHierarchyCreate();
  BoSettings settings;
  settings.scaleRoot = true;
  std::string error;
  EXPECT_FALSE(BoSettingsFindRoot(&settings, empty, &error));
  EXPECT_EQ(error, "The old body has no joints: there is no root to scale.");
  BoHierarchyDelete(empty);
}

}  // namespace
