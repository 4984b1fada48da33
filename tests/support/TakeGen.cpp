// Take generator: the fixed 60-joint layout and a reproducible stream of values.
#include "TakeGen.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "TakeFiles.h"

namespace {

const char *const kTrackNames[] = {"xpos", "ypos", "zpos", "xrot", "yrot", "zrot"};
// zrot yrot xrot, zrot xrot yrot, xrot yrot zrot, yrot xrot zrot.
const int kOrders[4][3] = {{5, 4, 3}, {5, 3, 4}, {3, 4, 5}, {4, 3, 5}};

const char *const kOddTokens[] = {
    "1e2",   "-.5",     "+3.",      "1e 5",      "nan",
    "-inf",  "nan(12)", "0x1.8p3",  "1e-50",     "3e39",
    "-0",    "0.125",   "-0.00001", "12abc",     "x",
    "1.e",   ".",       "-",        "1e+",       "123456789012.5",
    "0.375", "2.675",   "1.005",    "-1e-45",    "99999999999999999999",
    "90",    "-90",     "180.0",    "-180",      "270",
    "-0.0",  "360",     "720",      "-720.0001", "1e30",
    "-3e38", "INF",     "-nan",     "1e-40",     "-450"};
constexpr int kOddCount = sizeof kOddTokens / sizeof kOddTokens[0];

std::string Xfm(const float pos[3], const float rot[3]) {
  char text[160];
  std::snprintf(text, sizeof text, "%g %g %g %g %g %g", pos[0], pos[1], pos[2], rot[0],
                rot[1], rot[2]);
  return text;
}

// Both bodies and the capture file naming take.dat.
bool WriteBodiesAndCapture(const std::string &dir, const TakeJoint *joints) {
  takefiles::Take take;
  take.capture = takefiles::Input("take.dat");
  take.motionPath = "";
  for (int j = 0; j < kTakeJoints; j++) {
    const TakeJoint &t = joints[j];
    char name[16];
    std::snprintf(name, sizeof name, "joint%02d", j);
    take.oldBody += takefiles::Site(name, Xfm(t.oldPos, t.oldRot));
    take.newBody += takefiles::Site(name, Xfm(t.newPos, t.newRot));
    std::vector<std::string> tracks;
    for (int i = 0; i < t.count; i++) tracks.push_back(kTrackNames[t.codes[i]]);
    take.capture +=
        takefiles::Entry(name, t.firstChannel, t.firstChannel + t.count - 1, tracks);
  }
  takefiles::WriteTake(dir, take, "take.cap");
  return filetext::ReadFile(dir + "/take.cap") == take.capture;
}

}  // namespace

void TakeLayout(unsigned seed, TakeJoint joints[kTakeJoints]) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> angle(-40.0f, 40.0f), length(-30.0f, 30.0f);
  int chn = 1;
  for (int j = 0; j < kTakeJoints; j++) {
    TakeJoint &t = joints[j];
    // Rest positions off the axes; every other joint's old position lies in the y-z
    // plane and leaves it in the new body, which turns the joint's direction.
    for (int i = 0; i < 3; i++) {
      t.oldPos[i] = std::round(length(random) * 100.0f) / 100.0f;
      t.newPos[i] = std::round(t.oldPos[i] * 110.0f) / 100.0f;
    }
    if (j % 2 == 0) t.oldPos[0] = 0.0f;
    for (int i = 0; i < 3; i++) t.oldRot[i] = std::round(angle(random) * 10.0f) / 10.0f;
    for (int i = 0; i < 3; i++) t.newRot[i] = std::round(angle(random) * 10.0f) / 10.0f;
    t.firstChannel = chn;
    if (j == 0) {
      const int root[6] = {0, 1, 2, 5, 4, 3};
      t.count = 6;
      for (int i = 0; i < 6; i++) t.codes[i] = root[i];
    } else {
      t.count = 3;
      for (int i = 0; i < 3; i++) t.codes[i] = kOrders[(j - 1) % 4][i];
    }
    chn += t.count;
  }
}

bool TakeWrite(const std::string &dir, long rows, unsigned seed, bool odd) {
  TakeJoint joints[kTakeJoints];
  TakeLayout(seed, joints);
  if (!WriteBodiesAndCapture(dir, joints)) return false;
  FILE *take = std::fopen((dir + "/take.dat").c_str(), "w");
  if (take == nullptr) return false;
  std::mt19937 random(seed + 1);
  std::uniform_real_distribution<double> noise(-2.0, 2.0);
  std::uniform_int_distribution<int> oddPick(0, 2 * kOddCount);
  char line[16384];
  for (long row = 0; row < rows; row++) {
    size_t used = 0;
    for (int chn = 1; chn <= kTakeChannels; chn++) {
      const char *sep = chn < kTakeChannels ? "\t" : "";
      int pick = odd ? oddPick(random) : kOddCount;
      if (pick < kOddCount) {
        used +=
            std::snprintf(line + used, sizeof line - used, "%s%s", kOddTokens[pick], sep);
        continue;
      }
      double value = 228.0 * std::sin(0.01 * row + 0.37 * chn) + noise(random);
      used += std::snprintf(line + used, sizeof line - used, "%.4f%s", value, sep);
    }
    if (odd && row % 97 == 5) used /= 2;  // a row cut short
    if (odd && row % 89 == 3) line[used++] = '\r';
    line[used++] = '\n';
    if (std::fwrite(line, 1, used, take) != used) {
      std::fclose(take);
      return false;
    }
  }
  return std::fclose(take) == 0;
}
