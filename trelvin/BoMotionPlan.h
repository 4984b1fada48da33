// BoMotionPlan: the per-row work of the motion conversion: every joint's rotation
// channels composed onto its correction matrix and read back as Z-Y-X Euler angles,
// bit for bit as the library's rotations and Euler readings give them.
#ifndef TRELVIN_BOMOTIONPLAN_H
#define TRELVIN_BOMOTIONPLAN_H

#include "BoKernel.h"
#include "BoSkeleton.h"

// The per-row work of a conversion, fixed before the first row: for each joint with a
// rotation channel inside columns 1..totalChannels, its correction matrix and those
// channels in slot order.
typedef struct _BoMotionPlan BoMotionPlan;

// The plan for `hierarchy` and a row of totalChannels channels (0 or more), computing its
// sines, cosines and arctangents with `path` (which the processor must offer); null if
// memory runs out.
BoMotionPlan *BoMotionPlanCreate(const BoHierarchy *hierarchy, int totalChannels,
                                 BoKernelPath path);

// Corrects one row in place: channels[1..totalChannels], joint by joint in hierarchy
// order, each joint's rotation channels replaced by the Z-Y-X angles of the rotation
// they compose onto its correction matrix, bit for bit as GbXformRotateDeg and
// BbXfChangeRotOrder give them, whatever the plan's path. The plan holds the row's
// working values: one plan serves one thread at a time.
void BoMotionPlanCorrect(BoMotionPlan *self, float *channels);

// From the next row on, each BoMotionPlanCorrect also leaves, for every joint j (in
// hierarchy order) whose angles it writes, the reading behind them in readings[3 * j],
// [3 * j + 1] and [3 * j + 2]: the angles about z, y and x in float radians, each one
// that GbRadiansToDegrees turns into the degrees written, so that (double)radians x
// GB_DEGREES_PER_RADIAN is the written angle before its rounding (GbRotation.h).
// Entries of angles a joint does not write, and of joints it does not correct, are
// left unspecified. `readings` holds 3 entries per joint of the hierarchy and must
// outlive the plan's use of it; null stops the keeping.
void BoMotionPlanKeepReadings(BoMotionPlan *self, float *readings);

void BoMotionPlanDelete(BoMotionPlan *self);

#endif
