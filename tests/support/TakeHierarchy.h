// Hierarchies built in process as the run builds them from bodies and a capture file,
// for tests and benchmarks that call the conversion directly: the generated take's, and
// one joint of rotations. Links with the skeleton module.
#ifndef TRELVIN_TAKEHIERARCHY_H
#define TRELVIN_TAKEHIERARCHY_H

#include "BoSkeleton.h"
#include "TakeGen.h"

// The caller releases the result with BoHierarchyDelete.
inline BoHierarchy *TakeHierarchy(unsigned seed, TakeShape shape = TakeShapeBench) {
  TakeJoint layout[kTakeJoints > kRealJoints ? kTakeJoints : kRealJoints];
  TakeShapeLayout(shape, seed, layout);
  BoHierarchy *hierarchy = BoHierarchyCreate();
  for (int j = 0; j < TakeShapeJoints(shape); j++) {
    const TakeJoint &t = layout[j];
    BoJoint *joint = BoJointCreate("j");
    BoJointSetOldPosition(joint, {{t.oldPos[0], t.oldPos[1], t.oldPos[2]}});
    BoJointSetOldRotate(joint, {{t.oldRot[0], t.oldRot[1], t.oldRot[2]}});
    BoJointSetNewRotate(joint, {{t.newRot[0], t.newRot[1], t.newRot[2]}});
    BoJointSetNewPosition(joint, {{t.newPos[0], t.newPos[1], t.newPos[2]}});
    BoJointSetMatrix(joint);
    joint->firstChannel = t.firstChannel;
    joint->lastChannel = t.firstChannel + t.count - 1;
    for (int i = 0; i < t.count; i++) joint->Channels[i] = t.codes[i];
    BoHierarchyAddJoint(hierarchy, joint);
  }
  return hierarchy;
}

// A hierarchy of one joint "hip" with rotation channels zrot yrot xrot in columns 1 to
// 3 and no correction. The caller releases it with BoHierarchyDelete.
inline BoHierarchy *OneJointHierarchy() {
  BoHierarchy *hierarchy = BoHierarchyCreate();
  BoJoint *joint = BoJointCreate("hip");
  joint->firstChannel = 1;
  joint->lastChannel = 3;
  joint->Channels[0] = BoChannelZRot;
  joint->Channels[1] = BoChannelYRot;
  joint->Channels[2] = BoChannelXRot;
  BoHierarchyAddJoint(hierarchy, joint);
  return hierarchy;
}

#endif
