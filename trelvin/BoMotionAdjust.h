// BoMotionAdjust: what the settings (BoSettings) change in a converted row, as a pass of
// its own after the correction: the root's position channels scaled about the rest
// positions of the two bodies, and every joint's Z-Y-X angles made continuous from row
// to row. Without such settings there is no pass, and the conversion is untouched.
#ifndef TRELVIN_BOMOTIONADJUST_H
#define TRELVIN_BOMOTIONADJUST_H

#include "BoSettings.h"
#include "BoSkeleton.h"

typedef struct _BoMotionAdjust BoMotionAdjust;

// Whether the settings change the rows (--scale-root with its root found, or
// --continuous); the map changes only which joints are corrected.
bool BoMotionAdjustWanted(const BoSettings *settings);

// The pass for `hierarchy`, a row of totalChannels channels and `settings`; null when
// the settings change no row (BoMotionAdjustWanted false) or memory runs out.
// Continuity takes the joints with a rotation channel inside the row whose rotation
// columns no other joint's rotation channel reaches; a joint that writes all three
// angles may take the second solution, one that writes fewer only shifts by whole
// turns. The root's position channels are scaled unless some joint's rotation channel
// reaches their column.
BoMotionAdjust *BoMotionAdjustCreate(const BoHierarchy *hierarchy, int totalChannels,
                                     const BoSettings *settings);

// Where the plan that corrects the rows keeps its readings (BoMotionPlanKeepReadings):
// 3 entries per joint of the hierarchy, owned by the pass. Null when no joint is made
// continuous, and then the plan need keep none.
float *BoMotionAdjustReadings(BoMotionAdjust *self);

// Adjusts the corrected row in place: each continuous joint's angles become, of the
// triples that give the rotation the correction computed, the one nearest the joint's
// previous row as written (as GbXfNearestZYX chooses; the first row stays as it is),
// and each scaled position becomes GbXfScaleAboutRest of its value. An angle that is
// not shifted keeps the correction's bits; a shifted one is computed from the double
// angle behind it (the readings the plan kept for this very row) and rounded once,
// bit for bit as GbXfNearestZYX gives it. The pass remembers the row for the next one.
void BoMotionAdjustApply(BoMotionAdjust *self, float *channels);

void BoMotionAdjustDelete(BoMotionAdjust *self);

#endif
