// BoMotionPlan: the per-row work of the motion conversion, fixed before the first row,
// and its rotation arithmetic.
//
// Each joint is reduced to the list of its rotation slots that lie inside the row
// (column and axis), in slot order; a joint without such slots changes nothing and is
// left out. Per row the math is batched: the sines and cosines of all the row's rotation
// channels, then the matrix compositions, then all the arctangents of the read-back, the
// batches computed by the vector path the processor offers (BoKernel). The plan is
// allocated once and never grows.
//
// The per-joint math gives the library's results bit for bit but does less work: the
// products with the rotation work matrix's zero entries are skipped (see
// TurnColumns), column 3 of the working matrix, which the Z-Y-X read-back never
// reads and which never feeds the other columns, is not computed, and only the angles
// the joint writes back are read.
#include "BoMotionPlan.h"

#include <cmath>
#include <cstdlib>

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
  return GbMxElementSum(&w, &t, i, j);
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
    for (int j = 0; j < 3; j++) identity = identity && m.mx[i][j] == (i == j ? 1.0f : 0.0f);
  }
  return identity;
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
        for (int j = 0; j < 3; j++) d.mx[i][j] = (float)GbMxElementSum(&w, &c, i, j);
      }
    }
  }
}

struct JointPlan {
  BbMatrix mx;         // the joint's correction matrix
  int firstTurns;      // with identity columns: its FirstTurns in the plan, else -1
  bool tame;           // mx qualifies for the fast composition
  bool rowThreeStays;  // RowThreeStays(mx): the compositions leave row 3 alone
  bool wanted[3];      // the read-back angles written back: about z, y, x (vec order)
  int count;           // rotation slots inside the row
  int firstSlot;       // index of the first in the plan's slot arrays
  int column[BO_JOINT_SLOTS];  // their columns, in slot order
  char axis[BO_JOINT_SLOTS];   // 'x', 'y' or 'z'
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
  bool *locked;          // per joint: the reading is the gimbal-lock one
  BbVector *lockAngles;  // per joint: its lock reading, in radians
  FirstTurns *firstTurns;  // for the joints whose correction has identity columns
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
  std::free(self);
}

template <typename T>
T *Allocate(size_t count) {
  return static_cast<T *>(std::malloc((count > 0 ? count : 1) * sizeof(T)));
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
  for (int jnt = 0; jnt < BoHierarchyGetNumJoints(hierarchy); jnt++) {
    const BoJoint *joint = BoHierarchyGetJoint(hierarchy, jnt);
    JointPlan plan;
    plan.mx = BoJointGetMatrix(joint);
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
    plan.firstTurns = -1;
    if (plan.tame && IdentityColumns(plan.mx)) {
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
      self->locked == nullptr || self->lockAngles == nullptr) {
    PlanFree(self);
    return nullptr;
  }
  return self;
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
void ComposeJoint(const BoMotionPlan *plan, int j) {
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
}

}  // namespace

void BoMotionPlanCorrect(const BoMotionPlan *self, float *channels) {
  for (int stage = 0; stage < self->nstages; stage++) {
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

