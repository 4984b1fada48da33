// Take generator: the fixed layouts of both shapes and reproducible streams of values.
#include "TakeGen.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BoSkeleton.h"
#include "TakeFiles.h"

namespace {

// The track name of each channel code, as the capture file writes it.
const char *const kTrackNames[] = {"xpos", "ypos", "zpos", "xrot", "yrot", "zrot"};
constexpr int XP = BoChannelXPos, YP = BoChannelYPos, ZP = BoChannelZPos;
constexpr int X = BoChannelXRot, Y = BoChannelYRot, Z = BoChannelZRot;
// zrot yrot xrot, zrot xrot yrot, xrot yrot zrot, yrot xrot zrot.
const int kOrders[4][3] = {{Z, Y, X}, {Z, X, Y}, {X, Y, Z}, {Y, X, Z}};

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
bool WriteBodiesAndCapture(const std::string &dir, const TakeJoint *joints, int count) {
  takefiles::Take take;
  take.capture = takefiles::Input("take.dat");
  take.motionPath = "";
  for (int j = 0; j < count; j++) {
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

// Export shape: zrot yrot xrot, zrot xrot yrot, xrot yrot zrot in this proportion.
const int kRealOrders[6][3] = {{Z, Y, X}, {Z, X, Y}, {Z, Y, X},
                               {X, Y, Z}, {Z, X, Y}, {Z, Y, X}};
// Joints of the export shape turned between the bodies, and joints whose rest position
// leaves an axis in the new body (a direction change).
bool RealTurned(int j) {
  return j == 4 || j == 9 || j == 15 || j == 21 || j == 27;
}
bool RealTurnsDirection(int j) {
  return j == 6 || j == 13 || j == 24;
}

void RealLayout(unsigned seed, TakeJoint joints[kRealJoints]) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> bone(2.0f, 20.0f), turn(8.0f, 40.0f),
      side(-6.0f, 6.0f), unit(0.0f, 1.0f);
  int chn = 1;
  for (int j = 0; j < kRealJoints; j++) {
    TakeJoint &t = joints[j];
    // Bones along one axis mostly, a few with a sideways offset; the same in both bodies.
    for (int i = 0; i < 3; i++) t.oldPos[i] = 0.0f;
    if (j > 0) {
      t.oldPos[j % 3 == 0 ? 0 : 1] = std::round(bone(random) * 100.0f) / 100.0f;
      if (j % 5 == 2) t.oldPos[2] = std::round(side(random) * 100.0f) / 100.0f;
    }
    for (int i = 0; i < 3; i++) {
      t.newPos[i] = t.oldPos[i];
      t.oldRot[i] = 0.0f;
      t.newRot[i] = 0.0f;
    }
    if (RealTurned(j)) {
      // Turned about one, two or three axes, by 8 to 40 degrees either way, in the old
      // body or the new one.
      float *rot = j % 2 == 0 ? t.oldRot : t.newRot;
      int axes = 1 + j % 3;
      for (int a = 0; a < axes; a++) {
        float angle = std::round(turn(random) * 10.0f) / 10.0f;
        rot[(j + a) % 3] = unit(random) < 0.5f ? -angle : angle;
      }
    }
    if (RealTurnsDirection(j)) {
      int axis = t.oldPos[0] == 0.0f ? 0 : 2;
      t.newPos[axis] = std::round(side(random) * 100.0f) / 100.0f + 7.0f;
    }
    t.firstChannel = chn;
    if (j == 0) {
      const int root[6] = {XP, YP, ZP, Z, X, Y};
      t.count = 6;
      for (int i = 0; i < 6; i++) t.codes[i] = root[i];
    } else {
      t.count = 3;
      for (int i = 0; i < 3; i++) t.codes[i] = kRealOrders[(j - 1) % 6][i];
    }
    chn += t.count;
  }
}

}  // namespace

int TakeShapeJoints(TakeShape shape) {
  return shape == TakeShapeReal ? kRealJoints : kTakeJoints;
}

int TakeShapeChannels(TakeShape shape) {
  return shape == TakeShapeReal ? kRealChannels : kTakeChannels;
}

void TakeShapeLayout(TakeShape shape, unsigned seed, TakeJoint *joints) {
  if (shape == TakeShapeReal) {
    RealLayout(seed, joints);
  } else {
    TakeLayout(seed, joints);
  }
}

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
      const int root[6] = {XP, YP, ZP, Z, Y, X};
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
  if (!WriteBodiesAndCapture(dir, joints, kTakeJoints)) return false;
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

bool TakeWriteReal(const std::string &dir, long rows, unsigned seed) {
  TakeJoint joints[kRealJoints];
  RealLayout(seed, joints);
  if (!WriteBodiesAndCapture(dir, joints, kRealJoints)) return false;
  FILE *take = std::fopen((dir + "/take.dat").c_str(), "w");
  if (take == nullptr) return false;
  // Per channel: tiny (a few millionths either way, or a zero of either sign), a root
  // position, or an angle swinging around an offset within +-180 degrees.
  struct Channel {
    bool tiny;
    double offset, amplitude, speed, phase;
  } channels[kRealChannels + 1];
  std::mt19937 random(seed + 1);
  std::uniform_real_distribution<double> unit(0.0, 1.0), noise(-0.05, 0.05);
  std::uniform_int_distribution<int> millionths(-5, 5);
  for (int chn = 1; chn <= kRealChannels; chn++) {
    Channel &c = channels[chn];
    c.tiny = chn > 6 && unit(random) < 0.2;
    c.speed = 0.002 + 0.03 * unit(random);
    c.phase = 6.283 * unit(random);
    if (chn <= 3) {
      c.offset = chn == 2 ? 92.0 : 400.0 * unit(random) - 200.0;
      c.amplitude = chn == 2 ? 4.0 : 150.0;
    } else {
      c.amplitude = 5.0 + 100.0 * unit(random);
      c.offset = (179.0 - c.amplitude) * (2.0 * unit(random) - 1.0);
    }
  }
  char line[4096];
  for (long row = 0; row < rows; row++) {
    size_t used = 0;
    for (int chn = 1; chn <= kRealChannels; chn++) {
      const Channel &c = channels[chn];
      const char *sep = chn < kRealChannels ? " " : "";
      double value;
      if (c.tiny) {
        int m = millionths(random);
        value = m != 0 ? m * 1e-6 : (unit(random) < 0.5 ? -0.0 : 0.0);
      } else {
        value =
            c.offset + c.amplitude * std::sin(c.speed * row + c.phase) + noise(random);
      }
      used += std::snprintf(line + used, sizeof line - used, "%.6f%s", value, sep);
    }
    line[used++] = '\n';
    if (std::fwrite(line, 1, used, take) != used) {
      std::fclose(take);
      return false;
    }
  }
  return std::fclose(take) == 0;
}
