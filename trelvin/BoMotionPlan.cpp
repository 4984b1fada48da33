// BoMotionPlan: the per-row work of the motion conversion, fixed before the first row,
// and its rotation arithmetic.
//
// Each joint is reduced to the list of its rotation slots that lie inside the row
// (column and axis), in slot order; a joint without such slots changes nothing and is
// left out. On the scalar path the math of a stage is batched: the sines and cosines of
// all its rotation channels, then the matrix compositions, then all the arctangents of
// the read-back (BoKernel). The plan is allocated once and never grows.
//
// The scalar per-joint math gives the library's results bit for bit but does less
// work: the products with the rotation work matrix's zero entries are skipped (see
// TurnColumns), column 3 of the working matrix, which the Z-Y-X read-back never reads
// and which never feeds the other columns, is not computed, and only the angles the
// joint writes back are read.
//
// On x86-64 processors with AVX2 the vector paths correct four joints at once (eight
// with AVX-512), one in each lane of a group, from the row to the row: each step gathers
// a rotation channel per lane from the row and takes its sine and cosine in registers
// (BoKernelLanes.h), every lane forms the library's own products in full (the work
// matrix from the general formula, every element of columns 0 to 2 summed over its four
// terms in the library's order, row 3 too unless it never changes), which needs no care
// for the signs of zeros, and a lane whose joint has run out of rotations keeps its
// matrix; then the arctangents of the reading, in registers too, and the degrees written
// back into the row. Every factor of these products is a float held as a double, so each
// product is exact, which lets the sums use fused multiply-adds and the work matrix go
// unrounded (see the lane loops). A joint whose correction is not tame, where products
// may meet infinities, a joint whose row holds an angle that is not finite, whose NaNs
// would meet in operations ordered as the compiler chose them, and a locked joint are
// corrected on their own by the scalar path. The joints of a stage whose correction has
// identity columns with +0 zeros (those of joints whose rest pose both bodies share)
// fill groups of their own, whose first composition is the work matrix itself. With
// AVX-512 a row goes over a stage's groups three times (sines and cosines, compositions,
// arctangents and write-backs, through the plan's LaneTurns), so that each pass holds
// several groups' independent work at once, which the processor overlaps.
#include "BoMotionPlan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "BoKernelLanes.h"
#include "GbRotation.h"
#include "GbTransform.h"

namespace {

// The snapped sine and cosine of a rotation, rounded to float. A work matrix about one
// axis holds them only as (float)(1 * v), (float)(0 * v) and the like, so their floats
// and signs are all it takes from them (a snapped value is +0 or at least 1e-6 in size,
// so its float is never a zero of another sign).
struct SineCosine {
  float s, c;
};

// Element [i][j] of w x t, summed in full as BbMxMultLeft sums it.
inline double FullElement(const BbMatrix &w, const BbMatrix &t, int i, int j) {
  return BbMxElementSum(&w, &t, i, j);
}

// Row i of w x t where row i of w is that of the identity (1 on the diagonal, zeros
// elsewhere): 1 x t[i][j] is t[i][j] exactly, and a zero term leaves a nonzero sum
// unchanged, so the row stays as it is except where an entry is zero; there the sign
// of the result depends on the zero terms, and the element is summed in full.
inline void KeepIdentityRow(BbMatrix *d, const BbMatrix &w, const BbMatrix &t, int i) {
  for (int j = 0; j < 3; j++) {
    if (t.mx[i][j] == 0.0f) d->mx[i][j] = (float)FullElement(w, t, i, j);
  }
}

// Element [3][j] of W x t: row 3 of every work matrix is (+0, +0, +0, 1), and the sum
// is formed with those very factors, since in a rotation matrix the elements of row 3
// are zeros whose signs come from the zero terms.
inline float RowThreeElement(const BbMatrix &t, int j) {
  double sum = 0.0 * (double)t.mx[0][j];
  sum = sum + 0.0 * (double)t.mx[1][j];
  sum = sum + 0.0 * (double)t.mx[2][j];
  sum = sum + 1.0 * (double)t.mx[3][j];
  return (float)sum;
}

// True when RowThreeElement gives every element of row 3 back as it is: a sum of zeros
// and t[3][j] is t[3][j] unless that is -0 (then the zeros' signs decide), so a row 3
// without -0 in columns 0 to 2 never changes.
bool RowThreeStays(const BbMatrix &m) {
  bool stays = true;
  for (int j = 0; j < 3; j++)
    stays = stays && !(m.mx[3][j] == 0.0f && std::signbit(m.mx[3][j]));
  return stays;
}

// Columns 0 to 2 of W x t into d, for the work matrix W of a rotation about the axis
// whose turning rows are A and B (their nonzero entries in columns A and B) and whose
// row KEEP is the identity's. Of W only the four turning entries enter the
// two-term sums, and from the general formula they are, rounded to float, the cosine
// on the diagonal, the sine at [A][B] and its negation at [B][A] (about y the other way
// round); where a sine or cosine is zero its entry may be a zero of the other sign,
// which cannot change a nonzero sum. The sums are formed without branches; the rare
// zero results, whose sign the zero terms decide, are summed in full with W built as
// the library builds it.
template <int A, int B, int KEEP>
inline void TurnColumns(BbMatrix *d, const BbMatrix &t, SineCosine sc, char axis,
                        bool rowThreeStays) {
  const float cosine = sc.c, sine = sc.s;
  const double waa = cosine, wbb = cosine;
  const double wab = A == 0 && B == 2 ? -sine : sine;
  const double wba = A == 0 && B == 2 ? sine : -sine;
  double rowA[3], rowB[3], keep[3];
  for (int j = 0; j < 3; j++) {
    const double ta = t.mx[A][j], tb = t.mx[B][j];
    double sumA = waa * ta;
    sumA = sumA + wab * tb;
    double sumB = wba * ta;
    sumB = sumB + wbb * tb;
    rowA[j] = sumA;
    rowB[j] = sumB;
    keep[j] = t.mx[KEEP][j];
  }
  // Whether any of the sums or any entry of row KEEP is zero, as one product: the
  // factors are finite and far below overflow, and a product that underflows only sends
  // the row to the exact treatment below, which looks at every entry on its own.
  const bool zero = ((rowA[0] * rowA[1]) * (rowA[2] * rowB[0])) *
                        ((rowB[1] * rowB[2]) * (keep[0] * keep[1] * keep[2])) ==
                    0.0;
  for (int j = 0; j < 3; j++) {
    d->mx[A][j] = (float)rowA[j];
    d->mx[B][j] = (float)rowB[j];
  }
  if (!rowThreeStays) {
    for (int j = 0; j < 3; j++) d->mx[3][j] = RowThreeElement(t, j);
  }
  if (!zero) return;
  const BbMatrix w = GbAxisWorkMatrix(sc.s, sc.c, axis);
  for (int j = 0; j < 3; j++) {
    if (rowA[j] == 0.0) d->mx[A][j] = (float)FullElement(w, t, A, j);
    if (rowB[j] == 0.0) d->mx[B][j] = (float)FullElement(w, t, B, j);
  }
  KeepIdentityRow(d, w, t, KEEP);
}

// Sets columns 0 to 2 of *self to those of W x *self, bit for bit as the library's
// rotation, for a finite angle about `axis` and a finite *self whose entries stay far
// from overflow (so every product is finite and the work matrix's structural zeros are
// zeros). Column 3 is left as it was. `rowThreeStays` is RowThreeStays(*self).
void RotateColumns(BbMatrix *self, SineCosine sc, char axis, bool rowThreeStays) {
  const BbMatrix t = *self;
  if (axis == 'x') {
    TurnColumns<1, 2, 0>(self, t, sc, axis, rowThreeStays);
  } else if (axis == 'y') {
    TurnColumns<0, 2, 1>(self, t, sc, axis, rowThreeStays);
  } else {
    TurnColumns<0, 1, 2>(self, t, sc, axis, rowThreeStays);
  }
}

// Entries below this keep every product and sum of up to twelve compositions finite
// (each multiplies the largest entry by at most sqrt(2)). NaN and infinities fail it.
constexpr float kTameLimit = 1e30f;

bool Tame(const BbMatrix &m) {
  bool tame = true;
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) tame = tame && std::fabs(m.mx[i][j]) < kTameLimit;
  }
  return tame;
}

// A correction matrix whose columns 0 to 2 are those of the identity: ones on the
// diagonal, zeros of either sign elsewhere (the corrections of joints whose rest pose is
// the same in both bodies).
bool IdentityColumns(const BbMatrix &m) {
  bool identity = true;
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 3; j++)
      identity = identity && m.mx[i][j] == (i == j ? 1.0f : 0.0f);
  }
  return identity;
}

// A correction matrix whose columns 0 to 2 are those of the identity with +0 for every
// zero. The first rotation composed onto it, W x C, gives each element of those columns
// as W's own plus +0: where W's element is not zero, the one term that holds it (times
// one) among zero terms; where it is, a sum of zeros whose last, +0 x +0, makes it +0.
bool IdentityStart(const BbMatrix &m) {
  bool plusZeros = true;
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 3; j++)
      plusZeros = plusZeros && !(m.mx[i][j] == 0.0f && std::signbit(m.mx[i][j]));
  }
  return plusZeros && IdentityColumns(m);
}

// The class of a snapped sine or cosine that decides the signs of the zeros of its work
// matrix: 0 for +0, 1 for a positive value, 2 for a negative one.
inline int SignClass(float v) {
  return (v != 0.0f) + (v < 0.0f);
}

// The first rotation composed onto a correction with identity columns, W x C, for each
// of the nine classes of the sine and the cosine (index 3 * class of sine + class of
// cosine), worked out with the library's own work matrix and sums. Where W holds the
// sine or the cosine, so does the product (times one, plus zeros); every other entry of
// columns 0 to 2 is a sum of zero products, whose sign depends only on the signs of W's
// entries and so only on the classes. A row's W x C is therefore its class's product
// with the sine and cosine put in their four places (see FirstTurn).
struct FirstTurns {
  BbMatrix product[9];
};

void FirstTurnsMake(FirstTurns *self, const BbMatrix &c, char axis) {
  const float representative[3] = {0.0f, 0.5f, -0.5f};
  for (int sine = 0; sine < 3; sine++) {
    for (int cosine = 0; cosine < 3; cosine++) {
      const BbMatrix w =
          GbAxisWorkMatrix(representative[sine], representative[cosine], axis);
      BbMatrix &d = self->product[3 * sine + cosine];
      d = c;
      for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) d.mx[i][j] = (float)BbMxElementSum(&w, &c, i, j);
      }
    }
  }
}

struct JointPlan {
  BbMatrix mx;         // the joint's correction matrix
  int hierarchyJoint;  // its index in the hierarchy
  int firstTurns;      // with identity columns: its FirstTurns in the plan, else -1
  bool tame;           // mx qualifies for the fast composition
  bool rowThreeStays;  // RowThreeStays(mx): the compositions leave row 3 alone
  bool wanted[3];      // the read-back angles written back: about z, y, x (vec order)
  int count;           // rotation slots inside the row
  int firstSlot;       // index of the first in the plan's slot arrays
  int column[BO_JOINT_SLOTS];  // their columns, in slot order
  char axis[BO_JOINT_SLOTS];   // 'x', 'y' or 'z'
};

// Eight joints of one stage composed side by side, one in each lane (with AVX2, four
// lanes at a time); a group of a stage's last joints may have fewer. Lanes past them,
// and lanes whose joint has no rotation left at a step, compose nothing.
constexpr int kLanes = 8;

struct LaneGroup {
  double correction[4][3][kLanes];  // rows 0 to 3, columns 0 to 2 of each correction
  int joint[kLanes];                // each lane's joint, in plan order
  int reading[kLanes];              // 3 x its index in the hierarchy
  int lanes;                        // joints in the group
  int steps;                        // the most rotations of a joint of the group
  int32_t column[BO_JOINT_SLOTS][kLanes];  // each step's column (a valid one for every
                                           // lane)
  int32_t axis[BO_JOINT_SLOTS][kLanes];    // 0 about x, 1 about y, 2 about z, 3 nothing
  bool everyLane[BO_JOINT_SLOTS];  // every lane of the group's joints turns at the step
  unsigned turnBits[BO_JOINT_SLOTS];  // the lanes that turn at each step
  unsigned scalar;                    // lanes whose correction is not tame
  bool rowThreeStays;  // RowThreeStays of every lane's correction: row 3 never changes
  bool identity;       // every lane's correction is IdentityStart's
  // The write-back of the group, lane by lane and slot by slot: each rotation column and
  // where its angle is among the group's degrees (GroupAngles, [reading][lane] flat).
  int nwrites;
  int32_t writeColumn[kLanes * BO_JOINT_SLOTS];
  int32_t writeFrom[kLanes * BO_JOINT_SLOTS];
  int64_t wanted[3][kLanes];  // all bits set where the lane's joint writes back
                              // the angle about z, y, x (its `wanted`)
  unsigned wantedBits[3];     // the same as bits
};

// A lane group's working values of one row (AVX-512): its sines and cosines, step by
// step, each a float held as a double, and the lanes where one of a step that turns is
// not a number; then the arguments of its arctangents (about z, y, x) and the lanes that
// are corrected on their own.
struct LaneTurns {
  double sine[BO_JOINT_SLOTS][kLanes];
  double cosine[BO_JOINT_SLOTS][kLanes];
  unsigned notFinite;
  double pairY[3][kLanes], pairX[3][kLanes];
  unsigned alone;
};

}  // namespace

// Joints are corrected in stages: a stage is a run of joints whose rotation columns are
// all different, so that all their angles can be read before any is written back. A joint
// that reads a column an earlier joint of the stage writes starts the next stage (the
// capture file may give two joints overlapping channels); a usual take is one stage.
// The slot arrays hold, per row, the angles and their sines and cosines in plan order;
// the pair arrays hold three arctangent arguments per joint (about z, y, x) and their
// results.
struct _BoMotionPlan {
  int njoints;
  JointPlan *joints;
  int nstages;
  int *stageStart;  // first joint of each stage, and njoints at the end
  BoKernelPath path;
  float *angles, *sines, *cosines;
  double *pairY, *pairX;
  float *radians;
  bool *locked;            // per joint: the reading is the gimbal-lock one
  BbVector *lockAngles;    // per joint: its lock reading, in radians
  FirstTurns *firstTurns;  // for the joints whose correction has identity columns
  int ngroups;             // with the vector compositions: the stages' lane groups
  LaneGroup *groups;
  LaneTurns *turns;  // per group, its sines and cosines of the row (AVX-512)
  int *stageGroup;   // first group of each stage, and ngroups at the end
  float *readings;   // where the joints' readings in radians are kept, or null
};

namespace {

void PlanFree(BoMotionPlan *self) {
  std::free(self->joints);
  std::free(self->stageStart);
  std::free(self->angles);
  std::free(self->sines);
  std::free(self->cosines);
  std::free(self->pairY);
  std::free(self->pairX);
  std::free(self->radians);
  std::free(self->locked);
  std::free(self->lockAngles);
  std::free(self->firstTurns);
  std::free(self->groups);
  std::free(self->turns);
  std::free(self->stageGroup);
  std::free(self);
}

template <typename T>
T *Allocate(size_t count) {
  return static_cast<T *>(std::malloc((count > 0 ? count : 1) * sizeof(T)));
}

// Whether the compositions go four joints at a time: on the vector paths, where the
// processor has AVX2.
bool ComposesInLanes(BoKernelPath path) {
#if defined(__x86_64__)
  return path != BoKernelScalar && __builtin_cpu_supports("avx2");
#else
  (void)path;
  return false;
#endif
}

// The lane groups of every stage: the stage's joints whose correction is IdentityStart's
// first, then the others, each kind in plan order, taken eight at a time (so that as
// many groups as can be compose their first rotation as IdentityStart allows); the joints
// of a stage share no column, so their order within it is free.
bool MakeGroups(BoMotionPlan *self) {
  int ngroups = 0;
  for (int stage = 0; stage < self->nstages; stage++) {
    const int joints = self->stageStart[stage + 1] - self->stageStart[stage];
    ngroups += (joints + kLanes - 1) / kLanes;
  }
  self->groups = Allocate<LaneGroup>(static_cast<size_t>(ngroups));
  self->turns = Allocate<LaneTurns>(static_cast<size_t>(ngroups));
  self->stageGroup = Allocate<int>(static_cast<size_t>(self->nstages) + 1);
  int *order = Allocate<int>(static_cast<size_t>(self->njoints));
  if (self->groups == nullptr || self->turns == nullptr || self->stageGroup == nullptr ||
      order == nullptr) {
    std::free(order);
    return false;
  }
  int g = 0;
  for (int stage = 0; stage < self->nstages; stage++) {
    self->stageGroup[stage] = g;
    const int start = self->stageStart[stage], last = self->stageStart[stage + 1];
    int n = start;
    for (int pass = 0; pass < 2; pass++) {
      for (int j = start; j < last; j++) {
        if (IdentityStart(self->joints[j].mx) == (pass == 0)) order[n++] = j;
      }
    }
    for (int first = start; first < last; first += kLanes, g++) {
      LaneGroup *group = &self->groups[g];
      group->lanes = last - first < kLanes ? last - first : kLanes;
      group->steps = 0;
      group->scalar = 0;
      group->rowThreeStays = true;
      group->identity = true;
      for (int k = 0; k < BO_JOINT_SLOTS; k++) {
        group->everyLane[k] = true;
        group->turnBits[k] = 0;
      }
      group->nwrites = 0;
      group->wantedBits[0] = group->wantedBits[1] = group->wantedBits[2] = 0;
      for (int lane = 0; lane < kLanes; lane++) {
        // A lane past the stage's joints borrows the group's first joint's column and
        // matrix.
        group->joint[lane] = order[lane < group->lanes ? first + lane : first];
        const JointPlan *joint = &self->joints[group->joint[lane]];
        group->reading[lane] = 3 * joint->hierarchyJoint;
        if (lane < group->lanes && joint->count > group->steps)
          group->steps = joint->count;
        if (!joint->tame) group->scalar |= 1u << lane;
        group->rowThreeStays = group->rowThreeStays && joint->rowThreeStays;
        group->identity = group->identity && IdentityStart(joint->mx);
        for (int a = 0; a < 3; a++) {
          const bool wanted = lane < group->lanes && joint->wanted[a];
          group->wanted[a][lane] = wanted ? -1 : 0;
          group->wantedBits[a] |= (unsigned)wanted << lane;
        }
        for (int i = 0; i < 4; i++) {
          for (int j = 0; j < 3; j++) group->correction[i][j][lane] = joint->mx.mx[i][j];
        }
        for (int k = 0; lane < group->lanes && k < joint->count; k++) {
          // The reading holds the angles about z, y, x in that order.
          group->writeColumn[group->nwrites] = joint->column[k];
          group->writeFrom[group->nwrites++] = ('z' - joint->axis[k]) * kLanes + lane;
        }
        for (int k = 0; k < BO_JOINT_SLOTS; k++) {
          const bool turns = lane < group->lanes && k < joint->count;
          group->column[k][lane] = joint->column[turns ? k : 0];
          group->axis[k][lane] = turns ? joint->axis[k] - 'x' : 3;
          if (lane < group->lanes && !turns) group->everyLane[k] = false;
          group->turnBits[k] |= (unsigned)turns << lane;
        }
      }
    }
  }
  std::free(order);
  self->stageGroup[self->nstages] = g;
  self->ngroups = g;
  return true;
}

}  // namespace

BoMotionPlan *BoMotionPlanCreate(const BoHierarchy *hierarchy, int totalChannels,
                                 BoKernelPath path) {
  BoMotionPlan *self = static_cast<BoMotionPlan *>(std::calloc(1, sizeof(BoMotionPlan)));
  if (self == nullptr) return nullptr;
  const size_t njoints = static_cast<size_t>(BoHierarchyGetNumJoints(hierarchy));
  self->path = path;
  self->joints = Allocate<JointPlan>(njoints);
  self->stageStart = Allocate<int>(njoints + 1);
  self->firstTurns = Allocate<FirstTurns>(njoints);
  // The stage that last used each column, 0 for none.
  int *columnStage = static_cast<int *>(
      std::calloc(static_cast<size_t>(totalChannels) + 1, sizeof(int)));
  if (self->joints == nullptr || self->stageStart == nullptr ||
      self->firstTurns == nullptr || columnStage == nullptr) {
    std::free(columnStage);
    PlanFree(self);
    return nullptr;
  }
  int nplans = 0, nslots = 0, nfirstTurns = 0;
  const bool inLanes = ComposesInLanes(path);
  for (int jnt = 0; jnt < BoHierarchyGetNumJoints(hierarchy); jnt++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, jnt);
    JointPlan plan;
    plan.mx = BoJointGetMatrix(joint);
    plan.hierarchyJoint = jnt;
    plan.tame = Tame(plan.mx);
    plan.rowThreeStays = RowThreeStays(plan.mx);
    plan.wanted[0] = plan.wanted[1] = plan.wanted[2] = false;
    plan.count = 0;
    plan.firstSlot = nslots;
    BoJointSlot slots[BO_JOINT_SLOTS];
    const int jointSlots = BoJointGetSlots(joint, slots);
    for (int i = 0; i < jointSlots; i++) {
      const int chn = slots[i].column, code = slots[i].code;
      if (chn < 1 || chn > totalChannels || !BoChannelIsRotation(code)) continue;
      plan.column[plan.count] = chn;
      plan.axis[plan.count] = BoChannelAxis(code);
      plan.wanted[BoChannelZRot - code] = true;  // z, y, x as the reading gives them
      plan.count++;
    }
    // A joint without rotation channels in the row changes nothing.
    if (plan.count == 0) continue;
    // The first turns serve the scalar compositions alone (a tame joint in lanes never
    // takes the scalar path).
    plan.firstTurns = -1;
    if (!inLanes && plan.tame && IdentityColumns(plan.mx)) {
      FirstTurnsMake(&self->firstTurns[nfirstTurns], plan.mx, plan.axis[0]);
      plan.firstTurns = nfirstTurns++;
    }
    bool overlaps = self->nstages == 0;
    for (int k = 0; k < plan.count; k++) {
      overlaps = overlaps || columnStage[plan.column[k]] == self->nstages;
    }
    if (overlaps) self->stageStart[self->nstages++] = nplans;
    for (int k = 0; k < plan.count; k++) columnStage[plan.column[k]] = self->nstages;
    self->joints[nplans++] = plan;
    nslots += plan.count;
  }
  std::free(columnStage);
  self->njoints = nplans;
  self->stageStart[self->nstages] = nplans;

  const size_t slots = static_cast<size_t>(nslots),
               pairs = 3 * static_cast<size_t>(nplans);
  self->angles = Allocate<float>(slots);
  self->sines = Allocate<float>(slots);
  self->cosines = Allocate<float>(slots);
  self->pairY = Allocate<double>(pairs);
  self->pairX = Allocate<double>(pairs);
  self->radians = Allocate<float>(pairs);
  self->locked = Allocate<bool>(static_cast<size_t>(nplans));
  self->lockAngles = Allocate<BbVector>(static_cast<size_t>(nplans));
  if (self->angles == nullptr || self->sines == nullptr || self->cosines == nullptr ||
      self->pairY == nullptr || self->pairX == nullptr || self->radians == nullptr ||
      self->locked == nullptr || self->lockAngles == nullptr ||
      (inLanes && !MakeGroups(self))) {
    PlanFree(self);
    return nullptr;
  }
  return self;
}

void BoMotionPlanKeepReadings(BoMotionPlan *self, float *readings) {
  self->readings = readings;
}

void BoMotionPlanDelete(BoMotionPlan *self) {
  if (self != nullptr) PlanFree(self);
}

namespace {

// W x C for a correction C with identity columns and the work matrix W of a finite angle
// about `axis`: the class's product with the sine and cosine in their places, where they
// are not zero (a zero stands there as its class has it).
template <int A, int B>
inline BbMatrix FirstTurnAbout(const FirstTurns &turns, SineCosine sc) {
  BbMatrix d = turns.product[3 * SignClass(sc.s) + SignClass(sc.c)];
  const float wab = A == 0 && B == 2 ? -sc.s : sc.s;
  if (sc.s != 0.0f) {
    d.mx[A][B] = wab;
    d.mx[B][A] = -wab;
  }
  if (sc.c != 0.0f) {
    d.mx[A][A] = sc.c;
    d.mx[B][B] = sc.c;
  }
  return d;
}

inline BbMatrix FirstTurn(const FirstTurns &turns, SineCosine sc, char axis) {
  if (axis == 'x') return FirstTurnAbout<1, 2>(turns, sc);
  if (axis == 'y') return FirstTurnAbout<0, 2>(turns, sc);
  return FirstTurnAbout<0, 1>(turns, sc);
}

// Composes a joint's rotation channels onto its correction matrix, with the sines and
// cosines of the plan's slot arrays, and sets out the arguments of its Z-Y-X reading
// (or takes the lock reading).
void ComposeJoint(BoMotionPlan *plan, int j) {
  const JointPlan *joint = &plan->joints[j];
  BbMatrix mx;
  bool fast = joint->tame;
  int k = 0;
  const int firstSlot = joint->firstSlot;
  if (joint->firstTurns >= 0 && std::isfinite(plan->angles[firstSlot])) {
    mx = FirstTurn(plan->firstTurns[joint->firstTurns],
                   {plan->sines[firstSlot], plan->cosines[firstSlot]}, joint->axis[0]);
    k = 1;
  } else {
    mx = joint->mx;
  }
  for (; k < joint->count; k++) {
    const int slot = joint->firstSlot + k;
    const float angle = plan->angles[slot];
    const char axis = joint->axis[k];
    if (fast && std::isfinite(angle)) {
      RotateColumns(&mx, {plan->sines[slot], plan->cosines[slot]}, axis,
                    joint->rowThreeStays);
    } else {
      // Columns 0 to 2 of a product depend on columns 0 to 2 alone, so the column 3
      // left stale by the fast path does not matter here either.
      GbXformRotateDeg(&mx, angle, axis);
      fast = false;
    }
  }

  const GbOrderRule &rule = GB_ORDER_ZYX;
  double *y = plan->pairY + 3 * j, *x = plan->pairX + 3 * j;
  // Angles the joint does not write back, and a locked joint's, take atan2(1, 1).
  y[0] = y[1] = y[2] = 1.0;
  x[0] = x[1] = x[2] = 1.0;
  plan->locked[j] = GbEulerLocked(rule, mx.mx);
  if (plan->locked[j]) {
    plan->lockAngles[j] = GbEulerLock(rule, mx.mx);
    return;
  }
  if (joint->wanted[0]) {
    y[0] = GbReadElement(mx.mx, rule.phiY);
    x[0] = GbReadElement(mx.mx, rule.phiX);
  }
  if (joint->wanted[1]) {
    y[1] = GbReadElement(mx.mx, rule.thetaY);
    x[1] = (double)GbEulerCosTheta(rule, mx.mx);
  }
  if (joint->wanted[2]) {
    y[2] = GbReadElement(mx.mx, rule.psiY);
    x[2] = GbReadElement(mx.mx, rule.psiX);
  }
}

// Writes a joint's Z-Y-X angles, in degrees, back into its rotation channels.
void WriteBackJoint(const BoMotionPlan *plan, int j, float *channels) {
  const JointPlan *joint = &plan->joints[j];
  const float *radians =
      plan->locked[j] ? plan->lockAngles[j].vec : plan->radians + 3 * j;
  for (int k = 0; k < joint->count; k++) {
    // Index 0 is the angle about z, 1 about y, 2 about x.
    channels[joint->column[k]] = GbRadiansToDegrees(radians['z' - joint->axis[k]]);
  }
  if (plan->readings != nullptr) {
    float *kept = plan->readings + 3 * joint->hierarchyJoint;
    for (int a = 0; a < 3; a++) kept[a] = radians[a];
  }
}

#if defined(__x86_64__)
// Corrects joint j on its own with the scalar path: its angles and their sines and
// cosines into the plan's slot arrays, its composition and reading (ComposeJoint), its
// arctangents and its write-back.
void CorrectJointAlone(BoMotionPlan *plan, int j, float *channels) {
  const JointPlan *joint = &plan->joints[j];
  for (int k = 0; k < joint->count; k++)
    plan->angles[joint->firstSlot + k] = channels[joint->column[k]];
  BoKernelSineCosine(BoKernelScalar, plan->angles + joint->firstSlot, joint->count,
                     plan->sines + joint->firstSlot, plan->cosines + joint->firstSlot);
  ComposeJoint(plan, j);
  BoKernelArcTangent(BoKernelScalar, plan->pairY + 3 * j, plan->pairX + 3 * j, 3,
                     plan->radians + 3 * j);
  WriteBackJoint(plan, j, channels);
}

// What the vector compositions of a lane group leave for its write-back: each lane's
// Z-Y-X angles in degrees (about z, y, x), and the lanes that are corrected on their own
// instead: a correction that is not tame, an angle that is not finite, a locked reading.
// Where the plan keeps its readings, also the angles in radians they come from.
struct GroupAngles {
  float degrees[3][kLanes];
  float radians[3][kLanes];
  unsigned alone;
};

// The readings in radians of a group's lanes that were not corrected on their own (those
// keep theirs in WriteBackJoint).
void KeepGroupReadings(BoMotionPlan *plan, const LaneGroup *group,
                       const GroupAngles &angles) {
  for (int lane = 0; lane < group->lanes; lane++) {
    if (angles.alone >> lane & 1) continue;
    float *kept = plan->readings + group->reading[lane];
    for (int a = 0; a < 3; a++) kept[a] = angles.radians[a][lane];
  }
}

// Every lane's angles written back into its rotation channels; the lanes in `alone` are
// corrected on their own.
void WriteBackGroup(BoMotionPlan *plan, const LaneGroup *group, const GroupAngles &angles,
                    float *channels) {
  if (plan->readings != nullptr) KeepGroupReadings(plan, group, angles);
  if (angles.alone == 0) {
    const float *degrees = angles.degrees[0];
    for (int w = 0; w < group->nwrites; w++)
      channels[group->writeColumn[w]] = degrees[group->writeFrom[w]];
    return;
  }
  for (int lane = 0; lane < group->lanes; lane++) {
    const int j = group->joint[lane];
    if (angles.alone >> lane & 1) {
      CorrectJointAlone(plan, j, channels);
      continue;
    }
    const JointPlan *joint = &plan->joints[j];
    for (int k = 0; k < joint->count; k++) {
      // Index 0 is the angle about z, 1 about y, 2 about x.
      channels[joint->column[k]] = angles.degrees['z' - joint->axis[k]][lane];
    }
  }
}

// Corrects lanes base to base + 3 of a group, their angles read from the row, up to
// their angles in degrees in *angles.
__attribute__((target("avx2,fma"))) void ComposeFourLanes(const LaneGroup *group,
                                                          int base, const float *channels,
                                                          bool keepRadians,
                                                          GroupAngles *angles) {
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  __m256d t[4][3];
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 3; j++) t[i][j] = _mm256_loadu_pd(group->correction[i][j] + base);
  }
  __m256d notFinite = zero;  // a sine or cosine that is not a number
  // +0 x row 3 of t, the last term of every sum of a column; computed again at each
  // step only where row 3 may change.
  __m256d last[3];
  for (int j = 0; j < 3; j++) last[j] = _mm256_mul_pd(zero, t[3][j]);
  for (int k = 0; k < group->steps; k++) {
    const __m128i columns =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(group->column[k] + base));
    const __m128 angle = _mm_i32gather_ps(channels, columns, 4);
    const __m256i axis = _mm256_cvtepi32_epi64(
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(group->axis[k] + base)));
    const __m256d aboutX =
        _mm256_castsi256_pd(_mm256_cmpeq_epi64(axis, _mm256_set1_epi64x(0)));
    const __m256d aboutY =
        _mm256_castsi256_pd(_mm256_cmpeq_epi64(axis, _mm256_set1_epi64x(1)));
    const __m256d aboutZ =
        _mm256_castsi256_pd(_mm256_cmpeq_epi64(axis, _mm256_set1_epi64x(2)));
    const __m256d turns = _mm256_or_pd(aboutX, _mm256_or_pd(aboutY, aboutZ));
    __m128 sineFloat, cosineFloat;
    BoKernelSineCosineEvery4(angle, (unsigned)_mm256_movemask_pd(turns), &sineFloat,
                             &cosineFloat);
    const __m256d sine = _mm256_cvtps_pd(sineFloat);
    const __m256d cosine = _mm256_cvtps_pd(cosineFloat);
    notFinite = _mm256_or_pd(
        notFinite, _mm256_and_pd(turns, _mm256_cmp_pd(sine, cosine, _CMP_UNORD_Q)));
    // The two neutral axes of each lane take sine +0 and cosine 1, which leaves every
    // entry of the work matrix a float.
    __m256d w[9];
    GbRotationWorkMatrix4(
        _mm256_and_pd(aboutX, sine), _mm256_blendv_pd(one, cosine, aboutX),
        _mm256_and_pd(aboutY, sine), _mm256_blendv_pd(one, cosine, aboutY),
        _mm256_and_pd(aboutZ, sine), _mm256_blendv_pd(one, cosine, aboutZ), w, false);
    if (k == 0 && group->identity) {
      // W x C is W plus +0 (IdentityStart), already floats; a lane that does not turn
      // has the W of sines +0 and cosines 1, which plus +0 is its C.
      for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) t[i][j] = _mm256_add_pd(w[3 * i + j], zero);
      }
      continue;
    }
    // Every entry of W and t is a float. Rows 0 to 2 of W end in +0, whose product with
    // row 3 of t each column's three sums share; row 3 of W is (+0, +0, +0, 1), which
    // leaves row 3 of t as it is when it stays.
    __m256d product[3][3];
    if (!group->rowThreeStays) {
      for (int j = 0; j < 3; j++) last[j] = _mm256_mul_pd(zero, t[3][j]);
    }
    for (int j = 0; j < 3; j++) {
      for (int i = 0; i < 3; i++) {
        product[i][j] = BbMxElementSumOfFloatsLastZero4(
            w[3 * i], t[0][j], w[3 * i + 1], t[1][j], w[3 * i + 2], t[2][j], last[j]);
      }
    }
    if (!group->rowThreeStays) {
      __m256d row3[3];
      for (int j = 0; j < 3; j++)
        row3[j] =
            BbMxElementSum4(zero, t[0][j], zero, t[1][j], zero, t[2][j], one, t[3][j]);
      for (int j = 0; j < 3; j++) {
        t[3][j] = group->everyLane[k]
                      ? GbRoundToFloat4(row3[j])
                      : _mm256_blendv_pd(t[3][j], GbRoundToFloat4(row3[j]), turns);
      }
    }
    // Where every joint turns, the lanes past them (which nothing reads) may compose too.
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) {
        t[i][j] = group->everyLane[k]
                      ? GbRoundToFloat4(product[i][j])
                      : _mm256_blendv_pd(t[i][j], GbRoundToFloat4(product[i][j]), turns);
      }
    }
  }
  // The Z-Y-X reading as ComposeJoint sets it out for an unlocked joint: phi from [0][1]
  // and [0][0], theta from -[0][2] and the cosine term, psi from [1][2] and [2][2],
  // (1, 1) for an angle the joint does not write back; locked where [0][2] is +-1.
  const __m256d squares =
      _mm256_add_pd(_mm256_mul_pd(t[0][0], t[0][0]), _mm256_mul_pd(t[0][1], t[0][1]));
  const __m256d y[3] = {t[0][1], _mm256_xor_pd(t[0][2], _mm256_set1_pd(-0.0)), t[1][2]};
  const __m256d x[3] = {t[0][0], GbRoundToFloat4(_mm256_sqrt_pd(squares)), t[2][2]};
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), t[0][2]);
  const __m256d locked = _mm256_cmp_pd(magnitude, one, _CMP_EQ_OQ);
  const unsigned alone = ((unsigned)_mm256_movemask_pd(_mm256_or_pd(notFinite, locked)) |
                          group->scalar >> base) &
                         ((1u << group->lanes) - 1) >> base & 0xF;
  for (int a = 0; a < 3; a++) {
    const __m256d wanted =
        _mm256_loadu_pd(reinterpret_cast<const double *>(group->wanted[a] + base));
    const __m256d pairY = _mm256_blendv_pd(one, y[a], wanted);
    const __m256d pairX = _mm256_blendv_pd(one, x[a], wanted);
    const __m128 radians = BoKernelArcTangentEvery4(pairY, pairX, ~alone & 0xF);
    if (keepRadians) _mm_storeu_ps(angles->radians[a] + base, radians);
    _mm_storeu_ps(angles->degrees[a] + base,
                  _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(radians),
                                                _mm256_set1_pd(GB_DEGREES_PER_RADIAN))));
  }
  angles->alone |= alone << base;
}

// A lane group four lanes at a time (AVX2), then its write-back.
__attribute__((target("avx2,fma"))) void CorrectGroupAvx2(BoMotionPlan *plan,
                                                          const LaneGroup *group,
                                                          float *channels) {
  GroupAngles angles;
  angles.alone = 0;
  for (int base = 0; base < group->lanes; base += 4)
    ComposeFourLanes(group, base, channels, plan->readings != nullptr, &angles);
  WriteBackGroup(plan, group, angles, channels);
}

// A lane group's sines and cosines of the row (AVX-512), every step's from its angles.
__attribute__((target("avx2,fma,avx512f"))) void TurnGroupAvx512(const LaneGroup *group,
                                                                 const float *channels,
                                                                 LaneTurns *turns) {
  __mmask8 notFinite = 0;
  for (int k = 0; k < group->steps; k++) {
    // Each lane's angle loaded on its own: on some processors a gather instruction
    // costs more than eight loads, eight stores and one load of what they stored.
    alignas(32) float angles[kLanes];
    for (int lane = 0; lane < kLanes; lane++)
      angles[lane] = channels[group->column[k][lane]];
    const __m256 angle = _mm256_load_ps(angles);
    const __mmask8 turning = (__mmask8)group->turnBits[k];
    __m256 sineFloat, cosineFloat;
    BoKernelSineCosineEvery8(angle, turning, &sineFloat, &cosineFloat);
    const __m512d sine = _mm512_maskz_cvtps_pd(0xFF, sineFloat);
    const __m512d cosine = _mm512_maskz_cvtps_pd(0xFF, cosineFloat);
    _mm512_storeu_pd(turns->sine[k], sine);
    _mm512_storeu_pd(turns->cosine[k], cosine);
    notFinite |= _mm512_mask_cmp_pd_mask(turning, sine, cosine, _CMP_UNORD_Q);
  }
  turns->notFinite = notFinite;
}

// A lane group's compositions all eight lanes at once (AVX-512), with its sines and
// cosines of the row, up to the arguments of its arctangents.
__attribute__((target("avx2,fma,avx512f"))) void ComposeGroupAvx512(
    const LaneGroup *group, LaneTurns *turns) {
  const __m512d zero = _mm512_setzero_pd(), one = _mm512_set1_pd(1.0);
  __m512d t[4][3];
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 3; j++) t[i][j] = _mm512_loadu_pd(group->correction[i][j]);
  }
  const __mmask8 notFinite = (__mmask8)turns->notFinite;
  // +0 x row 3 of t, as ComposeFourLanes forms it.
  __m512d last[3];
  for (int j = 0; j < 3; j++) last[j] = _mm512_mul_pd(zero, t[3][j]);
  for (int k = 0; k < group->steps; k++) {
    const __m512i axis = _mm512_maskz_cvtepi32_epi64(
        0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(group->axis[k])));
    const __mmask8 aboutX = _mm512_cmpeq_epi64_mask(axis, _mm512_set1_epi64(0));
    const __mmask8 aboutY = _mm512_cmpeq_epi64_mask(axis, _mm512_set1_epi64(1));
    const __mmask8 aboutZ = _mm512_cmpeq_epi64_mask(axis, _mm512_set1_epi64(2));
    const __mmask8 turning = aboutX | aboutY | aboutZ;
    const __m512d sine = _mm512_loadu_pd(turns->sine[k]);
    const __m512d cosine = _mm512_loadu_pd(turns->cosine[k]);
    // The two neutral axes of each lane take sine +0 and cosine 1, which leaves every
    // entry of the work matrix a float.
    __m512d w[9];
    GbRotationWorkMatrix8(
        _mm512_maskz_mov_pd(aboutX, sine), _mm512_mask_blend_pd(aboutX, one, cosine),
        _mm512_maskz_mov_pd(aboutY, sine), _mm512_mask_blend_pd(aboutY, one, cosine),
        _mm512_maskz_mov_pd(aboutZ, sine), _mm512_mask_blend_pd(aboutZ, one, cosine), w,
        false);
    // The steps as ComposeFourLanes takes them.
    if (k == 0 && group->identity) {
      for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) t[i][j] = _mm512_add_pd(w[3 * i + j], zero);
      }
      continue;
    }
    __m512d product[3][3];
    if (!group->rowThreeStays) {
      for (int j = 0; j < 3; j++) last[j] = _mm512_mul_pd(zero, t[3][j]);
    }
    for (int j = 0; j < 3; j++) {
      for (int i = 0; i < 3; i++) {
        product[i][j] = BbMxElementSumOfFloatsLastZero8(
            w[3 * i], t[0][j], w[3 * i + 1], t[1][j], w[3 * i + 2], t[2][j], last[j]);
      }
    }
    if (!group->rowThreeStays) {
      __m512d row3[3];
      for (int j = 0; j < 3; j++)
        row3[j] =
            BbMxElementSum8(zero, t[0][j], zero, t[1][j], zero, t[2][j], one, t[3][j]);
      for (int j = 0; j < 3; j++) {
        t[3][j] = group->everyLane[k]
                      ? GbRoundToFloat8(row3[j])
                      : _mm512_mask_blend_pd(turning, t[3][j], GbRoundToFloat8(row3[j]));
      }
    }
    // Where every joint turns, the lanes past them (which nothing reads) may compose too.
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) {
        t[i][j] =
            group->everyLane[k]
                ? GbRoundToFloat8(product[i][j])
                : _mm512_mask_blend_pd(turning, t[i][j], GbRoundToFloat8(product[i][j]));
      }
    }
  }
  // The Z-Y-X reading as ComposeFourLanes sets it out.
  const __m512d squares =
      _mm512_add_pd(_mm512_mul_pd(t[0][0], t[0][0]), _mm512_mul_pd(t[0][1], t[0][1]));
  const __m512i signBit = _mm512_set1_epi64((long long)0x8000000000000000ull);
  const __m512d y[3] = {
      t[0][1],
      _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(t[0][2]), signBit)),
      t[1][2]};
  const __m512d x[3] = {t[0][0], GbRoundToFloat8(_mm512_maskz_sqrt_pd(0xFF, squares)),
                        t[2][2]};
  const __mmask8 locked = _mm512_cmp_pd_mask(_mm512_abs_pd(t[0][2]), one, _CMP_EQ_OQ);
  turns->alone = (group->scalar | notFinite | locked) & ((1u << group->lanes) - 1);
  for (int a = 0; a < 3; a++) {
    const __mmask8 wanted = (__mmask8)group->wantedBits[a];
    _mm512_storeu_pd(turns->pairY[a], _mm512_mask_blend_pd(wanted, one, y[a]));
    _mm512_storeu_pd(turns->pairX[a], _mm512_mask_blend_pd(wanted, one, x[a]));
  }
}

// A lane group's arctangents (AVX-512), from the arguments its composition left, and
// its write-back.
__attribute__((target("avx2,fma,avx512f"))) void ReadGroupAvx512(BoMotionPlan *plan,
                                                                 const LaneGroup *group,
                                                                 const LaneTurns *turns,
                                                                 float *channels) {
  GroupAngles angles;
  angles.alone = turns->alone;
  for (int a = 0; a < 3; a++) {
    const __m256 radians =
        BoKernelArcTangentEvery8(_mm512_loadu_pd(turns->pairY[a]),
                                 _mm512_loadu_pd(turns->pairX[a]), ~angles.alone & 0xFF);
    if (plan->readings != nullptr) _mm256_storeu_ps(angles.radians[a], radians);
    _mm256_storeu_ps(angles.degrees[a],
                     _mm512_maskz_cvtpd_ps(
                         0xFF, _mm512_mul_pd(_mm512_maskz_cvtps_pd(0xFF, radians),
                                             _mm512_set1_pd(GB_DEGREES_PER_RADIAN))));
  }
  WriteBackGroup(plan, group, angles, channels);
}
#endif

}  // namespace

void BoMotionPlanCorrect(BoMotionPlan *self, float *channels) {
  for (int stage = 0; stage < self->nstages; stage++) {
#if defined(__x86_64__)
    // In lanes, each group reads its angles from the row, composes and writes them back
    // on its own: no joint of the stage reads a column another one writes.
    if (self->groups != nullptr) {
      const int firstGroup = self->stageGroup[stage],
                lastGroup = self->stageGroup[stage + 1];
      if (self->path == BoKernelAvx512) {
        // Every group's sines and cosines first, which depend on nothing else, then the
        // compositions, then the arctangents and write-backs: each pass holds work of
        // several groups that does not wait on itself, which the processor overlaps.
        for (int g = firstGroup; g < lastGroup; g++)
          TurnGroupAvx512(&self->groups[g], channels, &self->turns[g]);
        for (int g = firstGroup; g < lastGroup; g++)
          ComposeGroupAvx512(&self->groups[g], &self->turns[g]);
        for (int g = firstGroup; g < lastGroup; g++)
          ReadGroupAvx512(self, &self->groups[g], &self->turns[g], channels);
        continue;
      }
      for (int g = firstGroup; g < lastGroup; g++)
        CorrectGroupAvx2(self, &self->groups[g], channels);
      continue;
    }
#endif
    const int first = self->stageStart[stage], last = self->stageStart[stage + 1];
    // The stage's angles, then all their sines and cosines at once.
    const int firstSlot = self->joints[first].firstSlot;
    int nslots = 0;
    for (int j = first; j < last; j++) {
      const JointPlan *joint = &self->joints[j];
      for (int k = 0; k < joint->count; k++) {
        self->angles[firstSlot + nslots++] = channels[joint->column[k]];
      }
    }
    BoKernelSineCosine(self->path, self->angles + firstSlot, nslots,
                       self->sines + firstSlot, self->cosines + firstSlot);
    // The compositions, then all the arctangents at once, then the write-back.
    for (int j = first; j < last; j++) ComposeJoint(self, j);
    BoKernelArcTangent(self->path, self->pairY + 3 * first, self->pairX + 3 * first,
                       3 * (last - first), self->radians + 3 * first);
    for (int j = first; j < last; j++) WriteBackJoint(self, j, channels);
  }
}
