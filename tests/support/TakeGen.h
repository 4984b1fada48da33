// A realistic take for benchmarks and comparison tests: 60 joints (a root with
// xpos ypos zpos zrot yrot xrot, then 59 joints with three rotation channels whose order
// cycles through zrot yrot xrot, zrot xrot yrot, xrot yrot zrot, yrot xrot zrot), bodies
// whose rest positions lie off the axes (every other joint turning its direction) and
// whose rest rotations reach +-40 degrees, and tab-separated rows of values with four
// decimals over about +-230.
#ifndef TRELVIN_TAKEGEN_H
#define TRELVIN_TAKEGEN_H

#include <string>

constexpr int kTakeJoints = 60;
constexpr int kTakeChannels = 6 + 3 * (kTakeJoints - 1);

struct TakeJoint {
  float oldPos[3], newPos[3], oldRot[3], newRot[3];
  int firstChannel;
  int count;     // channels
  int codes[6];  // channel codes: 0..2 positions, 3..5 rotations about x, y, z
};

// The joints of the take made with `seed`, in body order.
void TakeLayout(unsigned seed, TakeJoint joints[kTakeJoints]);

// Writes old.bod, new.bod, take.cap (naming take.dat) and take.dat with `rows` rows into
// the existing directory `dir`. `odd` makes about half the values tokens of unusual
// shapes or special values (exponents, signs, signed zeros, multiples of 90, huge and
// tiny values, inf, nan, long digit runs) and mixes in short rows and carriage returns.
// Returns false if a file cannot be written.
bool TakeWrite(const std::string &dir, long rows, unsigned seed, bool odd);

#endif
