// The conversion loop in process: the angles it writes, and the buffers it frees at
// every end.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "BoMotion.h"
#include "BoSkeleton.h"
#include "GbTransform.h"
#include "TakeHierarchy.h"
#include "TestSupport.h"

using testsupport::ReadFile;
using testsupport::StdoutCapture;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

TEST(BoMotion, WrittenAnglesRebuildTheComposedRotation) {
  std::mt19937 random(20261211);
  std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
  std::uniform_real_distribution<float> length(-30.0f, 30.0f);
  const int kJoints = 40, kRows = 50;

  BoHierarchy *hierarchy = BoHierarchyCreate();
  std::vector<std::string> axes(kJoints);
  for (int j = 0; j < kJoints; j++) {
    std::string name = "j";
    name += std::to_string(j);
    BoJoint *joint = BoJointCreate(name.c_str());
    BbVector oldPos = {{length(random), length(random), length(random)}};
    BbVector newPos = {{length(random), length(random), length(random)}};
    oldPos.vec[random() % 3] = 0.0f;  // often takes the position-turn path
    BoJointSetOldPosition(joint, oldPos);
    BoJointSetOldRotate(joint, {{angle(random), angle(random), angle(random)}});
    BoJointSetNewRotate(joint, {{angle(random), angle(random), angle(random)}});
    BoJointSetNewPosition(joint, newPos);
    BoJointSetMatrix(joint);
    axes[j] = "xyz";
    std::shuffle(axes[j].begin(), axes[j].end(), random);
    joint->firstChannel = 3 * j + 1;
    joint->lastChannel = 3 * j + 3;
    for (int i = 0; i < 3; i++) joint->Channels[i] = BoChannelXRot + (axes[j][i] - 'x');
    BoHierarchyAddJoint(hierarchy, joint);
  }
  const int total = 3 * kJoints;

  std::vector<std::vector<float>> rows(kRows, std::vector<float>(total + 1));
  std::ostringstream motion;
  for (auto &row : rows) {
    for (int chn = 1; chn <= total; chn++) {
      char text[32];
      std::snprintf(text, sizeof text, "%.4f", (double)angle(random));
      row[chn] = std::strtof(text, nullptr);
      motion << text << (chn < total ? " " : "\n");
    }
  }
  TempDir dir;
  WriteFile(dir / ",walk.dat", motion.str());
  BbFileInfo *in = BoFileCreateInfo((dir / ",walk.dat").c_str(), "r");
  BbFileInfo *out = BoFileCreateInfo((dir / "walk.dat").c_str(), "w");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(BoMotionConvert(hierarchy, total, in, out), BoMotionDone);
  BoFileDeleteInfo(in);
  BoFileDeleteInfo(out);

  std::istringstream written(ReadFile(dir / "walk.dat"));
  std::string line;
  for (int r = 0; r < kRows; r++) {
    ASSERT_TRUE(std::getline(written, line)) << "row " << r;
    std::istringstream values(line);
    std::vector<float> got(total + 1);
    for (int chn = 1; chn <= total; chn++) values >> got[chn];
    for (int j = 0; j < kJoints; j++) {
      BoJoint *joint = BoHierarchyGetJoint(hierarchy, j);
      BbMatrix expected = BoJointGetMatrix(joint);
      for (int i = 0; i < 3; i++) {
        GbXformRotateDeg(&expected, rows[r][joint->firstChannel + i], axes[j][i]);
      }
      float about[3];  // angle about x, y, z as written
      for (int i = 0; i < 3; i++) about[axes[j][i] - 'x'] = got[joint->firstChannel + i];
      BbMatrix rebuilt = GbXformClear();
      GbXformRotateDeg(&rebuilt, about[2], 'z');
      GbXformRotateDeg(&rebuilt, about[1], 'y');
      GbXformRotateDeg(&rebuilt, about[0], 'x');
      for (int a = 0; a < 3; a++) {
        for (int b = 0; b < 3; b++) {
          ASSERT_NEAR(rebuilt.mx[a][b], expected.mx[a][b], 5e-4)
              << "row " << r << " joint " << j << " (" << axes[j] << ") element " << a
              << b;
        }
      }
    }
  }
  EXPECT_FALSE(std::getline(written, line));
  BoHierarchyDelete(hierarchy);
}

// The conversion allocates its row, plan and block buffers once and frees them at every
// end: a completed run (with a line longer than the input block, which grows it), a
// read error, the widest row it takes, and one channel more, too wide to allocate.
TEST(BoMotion, ConversionBuffersOnEveryEnd) {
  TempDir dir;
  std::string longLine(3 << 20, ' ');
  longLine += "10 20 30\n";
  WriteFile(dir / "in.dat", "1 2 3\n" + longLine + "4 5 6");
  WriteFile(dir / "short.dat", "1 2 3\n");
  struct Case {
    const char *what;
    std::string input;
    int totalChannels;
    BoMotionResult result;
  } cases[] = {
      {"completed", dir / "in.dat", 3, BoMotionDone},
      {"read error", dir.path, 3, BoMotionReadError},
      {"the widest row", dir / "short.dat", BO_MOTION_MAX_CHANNELS, BoMotionDone},
      {"too wide", dir / "in.dat", BO_MOTION_MAX_CHANNELS + 1, BoMotionNoRow},
  };
  for (const Case &c : cases) {
    StdoutCapture capture;
    capture.Start();
    BbFileInfo *in = BoFileCreateInfo(c.input.c_str(), "r");
    BbFileInfo *out = BoFileCreateInfo((dir / "out.dat").c_str(), "w");
    BoHierarchy *hierarchy = OneJointHierarchy();
    BoMotionResult result = BoMotionDone;
    if (in != nullptr && out != nullptr)
      result = BoMotionConvert(hierarchy, c.totalChannels, in, out);
    capture.Stop();
    BoHierarchyDelete(hierarchy);
    ASSERT_NE(in, nullptr) << c.what;
    ASSERT_NE(out, nullptr) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    BoFileDeleteInfo(in);
    BoFileDeleteInfo(out);
  }
}

}  // namespace

namespace {

// Whether a motion file is already the conversion of the recording, as a rerun asks. A
// row of positions and rotations: the positions must be the recording's, the rotations
// anything "% 4.2f\t" writes of a float (at most 39 digits before the point). A row width
// below 1 (a last capture line whose channel is negative) gives lines without values.
TEST(BoMotion, IsConversionKnowsWhatTheConversionWrites) {
  struct Case {
    const char *what;
    int totalChannels;
    std::string recording, motion;
    BoMotionCheck result;
  } cases[] = {
      {"the conversion", 2, "10 45\n", " 10.00\t 45.00\t\n", BoMotionConverted},
      {"39 digits", 2, "10 45\n", " 10.00\t " + std::string(39, '9') + ".00\t\n",
       BoMotionConverted},
      {"40 digits", 2, "10 45\n", " 10.00\t " + std::string(40, '9') + ".00\t\n",
       BoMotionOther},
      {"a position that is not the recording's", 2, "10 45\n", " 11.00\t 45.00\t\n",
       BoMotionOther},
      {"a row width below 1: empty lines", -1, "10 45\n20 50\n", "\n\n",
       BoMotionConverted},
      {"a row width below 1: a line with values", -1, "10 45\n", " 10.00\t\n",
       BoMotionOther},
  };
  for (const Case &c : cases) {
    TempDir dir;
    WriteFile(dir / "recording", c.recording);
    WriteFile(dir / "motion", c.motion);
    // One joint: a position in column 1, a rotation about z in column 2.
    BoHierarchy *hierarchy = BoHierarchyCreate();
    BoJoint *joint = BoJointCreate("hip");
    BoHierarchyAddJoint(hierarchy, joint);
    joint->firstChannel = 1;
    joint->lastChannel = 2;
    joint->Channels[0] = 0;
    joint->Channels[1] = 5;
    FILE *recording = std::fopen((dir / "recording").c_str(), "r");
    FILE *motion = std::fopen((dir / "motion").c_str(), "r");
    ASSERT_NE(recording, nullptr);
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(BoMotionIsConversion(hierarchy, c.totalChannels, recording, motion),
              c.result)
        << c.what;
    std::fclose(recording);
    std::fclose(motion);
    BoHierarchyDelete(hierarchy);
  }
}

}  // namespace
