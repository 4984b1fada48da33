// Takes for benchmarks and comparison tests, in two shapes.
//
// The benchmark shape: 60 joints (a root with xpos ypos zpos zrot yrot xrot, then 59
// joints with three rotation channels whose order cycles through zrot yrot xrot, zrot
// xrot yrot, xrot yrot zrot, yrot xrot zrot), bodies whose rest positions lie off the
// axes (every other joint turning its direction) and whose rest rotations reach +-40
// degrees, and tab-separated rows of values with four decimals over about +-230.
//
// The export shape, as motion databases and exporters write takes: 31 joints (a root with
// xpos ypos zpos and three rotations, then 30 joints with three rotation channels in
// the orders zrot yrot xrot, zrot xrot yrot and xrot yrot zrot), 96 channels; most
// joints have the same rest pose in both bodies (identity corrections), five are turned
// by 8 to 40 degrees about one or more axes and three change direction; rows of values
// with six decimals separated by single spaces, most with 8 or 9 significant digits,
// about a fifth of the channels tiny ("-0.000001", "0.000004", "-0.000000").
#ifndef TRELVIN_TAKEGEN_H
#define TRELVIN_TAKEGEN_H

#include <string>

constexpr int kTakeJoints = 60;
constexpr int kTakeChannels = 6 + 3 * (kTakeJoints - 1);
constexpr int kRealJoints = 31;
constexpr int kRealChannels = 6 + 3 * (kRealJoints - 1);

enum TakeShape { TakeShapeBench, TakeShapeReal };

struct TakeJoint {
  float oldPos[3], newPos[3], oldRot[3], newRot[3];
  int firstChannel;
  int count;     // channels
  int codes[6];  // channel codes (BoChannelCode): positions, rotations about x, y, z
};

int TakeShapeJoints(TakeShape shape);
int TakeShapeChannels(TakeShape shape);

// The joints of the take of `shape` made with `seed`, in body order;
// `joints` holds TakeShapeJoints(shape) entries.
void TakeShapeLayout(TakeShape shape, unsigned seed, TakeJoint *joints);

// The benchmark shape's joints.
void TakeLayout(unsigned seed, TakeJoint joints[kTakeJoints]);

// Writes old.bod, new.bod, take.cap (naming take.dat) and take.dat with `rows` rows of
// the benchmark shape into the existing directory `dir`. `odd` makes about half the
// values tokens of unusual shapes or special values (exponents, signs, signed zeros,
// multiples of 90, huge and tiny values, inf, nan, long digit runs) and mixes in short
// rows and carriage returns. Returns false if a file cannot be written.
bool TakeWrite(const std::string &dir, long rows, unsigned seed, bool odd);

// The same files with `rows` rows of the export shape.
bool TakeWriteReal(const std::string &dir, long rows, unsigned seed);

#endif
