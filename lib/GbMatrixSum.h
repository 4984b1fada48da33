// GbMatrixSum: the one order in which an element of a 4x4 matrix product is summed,
// shared by the vector module's BbMxMultLeft and the rotation arithmetic (GbRotation.h),
// so that every product in the project rounds alike. Internal to the project: built
// with the library and the program, not installed.
#ifndef TRELVIN_GBMATRIXSUM_H
#define TRELVIN_GBMATRIXSUM_H

#include "BbVector.h"

// Element [i][j] of m x t in double, the four products summed in column order.
inline double GbMxElementSum(const BbMatrix *m, const BbMatrix *t, int i, int j) {
  double sum = (double)m->mx[i][0] * (double)t->mx[0][j];
  sum = sum + (double)m->mx[i][1] * (double)t->mx[1][j];
  sum = sum + (double)m->mx[i][2] * (double)t->mx[2][j];
  sum = sum + (double)m->mx[i][3] * (double)t->mx[3][j];
  return sum;
}

#endif
