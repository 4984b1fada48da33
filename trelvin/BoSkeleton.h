// BoSkeleton: the joints of a run, the list that holds them in order of first
// appearance, each joint's correction matrix, and the program's warning output.
//
// A hierarchy owns the joints added to it, with their names and per-frame transforms:
// BoHierarchyDelete releases them all.
#ifndef TRELVIN_BOSKELETON_H
#define TRELVIN_BOSKELETON_H

#include "BbVector.h"
#include "BoFileIO.h"
#include "BoXform.h"

// A joint's channel layout: the joint has BO_JOINT_SLOTS channel slots, and slot i
// holds the channel code of motion column firstChannel + i, for the slots that its
// column range firstChannel..lastChannel reaches.
constexpr int BO_JOINT_SLOTS = 12;

// The channel codes, in the order of their track names in a capture file. A slot may
// hold any int (one that no track line set holds 0); only these six are channels.
typedef enum _BoChannelCode {
  BoChannelXPos = 0,  // "xpos": a position along x
  BoChannelYPos = 1,  // "ypos"
  BoChannelZPos = 2,  // "zpos"
  BoChannelXRot = 3,  // "xrot": a rotation about x
  BoChannelYRot = 4,  // "yrot"
  BoChannelZRot = 5   // "zrot"
} BoChannelCode;

constexpr int BO_CHANNEL_CODES = 6;

// The track name of a channel code ("xpos" for BoChannelXPos), or null for an int that
// is no code.
const char *BoChannelTrackName(int code);

// The code whose track name `track` is exactly (case-sensitive), or -1.
int BoChannelFromTrackName(const char *track);

// The axis of a channel code: 'x', 'y' or 'z'. Requires a code.
char BoChannelAxis(int code);

// True for the rotation codes (BoChannelXRot, BoChannelYRot, BoChannelZRot), false for
// every other int.
bool BoChannelIsRotation(int code);

typedef struct _BoJoint {
  char *name;        // own copy of the joint's name
  int done;          // 1 once the new rest rotation is set
  int match;         // kept for the record layout; nothing reads it
  BbVector oldPos;   // old rest position, each component rounded to two decimals
  BbVector newPos;   // new rest position, rounded the same way
  BbVector oldRot;   // old rest rotation, degrees about x, y, z
  BbVector newRot;   // new rest rotation, degrees about x, y, z
  BbMatrix mx;       // correction matrix
  char *rotOrder;    // rotation order text; unused, null
  int firstChannel;  // first motion column of this joint (columns count from 1)
  int lastChannel;   // last motion column, inclusive
  // The channel code (BoChannelCode) of each slot, from firstChannel on.
  int Channels[BO_JOINT_SLOTS];
  int frames;    // number of entries in Xf
  BoXform **Xf;  // one transform per frame
} BoJoint;

typedef struct _BoHierarchy {
  int njoints;
  BoJoint **joints;  // in order of addition
} BoHierarchy;

// A new, empty hierarchy.
BoHierarchy *BoHierarchyCreate(void);

// Releases the hierarchy, every joint added to it, their names, their per-frame
// transforms and the joint array. A null hierarchy is accepted. A joint must not be
// added to two hierarchies, nor used after its hierarchy is deleted.
void BoHierarchyDelete(BoHierarchy *self);

// The first joint whose name equals jointName exactly (case-sensitive), or null.
BoJoint *BoHierarchyFindJoint(const BoHierarchy *self, const char *jointName);

// Appends joint; duplicates are not refused (look the name up first).
void BoHierarchyAddJoint(BoHierarchy *self, BoJoint *joint);

int BoHierarchyGetNumJoints(const BoHierarchy *self);

// The joint at index; requires 0 <= joint < njoints.
BoJoint *BoHierarchyGetJoint(const BoHierarchy *self, int joint);

// A new joint with its own copy of jointName: zero rest values, identity matrix,
// done 0, channel range 0..0, every Channels slot and frames 0, no transforms.
BoJoint *BoJointCreate(const char *jointName);

// Store a rest value. Positions are rounded per component to two decimals (as their
// text "%.2f" reads back, so -0.004 becomes -0.0); rotations are stored unchanged.
// BoJointSetNewRotate also sets done to 1.
void BoJointSetOldPosition(BoJoint *self, BbVector pos);
void BoJointSetOldRotate(BoJoint *self, BbVector rotate);
void BoJointSetNewPosition(BoJoint *self, BbVector pos);
void BoJointSetNewRotate(BoJoint *self, BbVector rotate);

// A copy of the correction matrix (the identity until BoJointSetMatrix has run).
BbMatrix BoJointGetMatrix(const BoJoint *self);

// Rebuilds the correction matrix from the four rest values: the old rest rotation
// followed by the inverse of the new one, with the turn from the old position's
// direction to the new one's when a position component that was zero in the old body is
// not zero in the new body; a z twist beyond +-150 degrees is then composed away once.
void BoJointSetMatrix(BoJoint *self);

// Which optional steps BoJointSetMatrix takes for the joint's current rest values: the
// turn between the rest positions' directions (*directionTurn) and the twist limit
// (*twistLimit), each 1 or 0. Changes nothing.
void BoJointGetCorrectionSteps(const BoJoint *self, int *directionTurn, int *twistLimit);

// One slot of a joint that its column range reaches: the motion column (which may lie
// outside a row) and the slot's code as stored.
typedef struct _BoJointSlot {
  int column;
  int code;
} BoJointSlot;

// The slots of the joint's column range in slot order, at most BO_JOINT_SLOTS: slot i
// has column firstChannel + i and code Channels[i]. Fills slots[0 .. n-1] and returns n,
// 0 when lastChannel is below firstChannel.
int BoJointGetSlots(const BoJoint *self, BoJointSlot slots[BO_JOINT_SLOTS]);

// Gives the joint `frames` new transforms (BoXformCreate) in a fresh array and sets
// frames. A negative count makes none: Xf null, frames 0. A null joint is ignored; an
// earlier array is not released.
void BoJointCreateXforms(BoJoint *self, int frames);

#endif
