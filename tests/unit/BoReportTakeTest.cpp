// The recording and its conversion read side by side.
#include "BoReportTake.h"
#include "GbTransform.h"
#include "TestSupport.h"

namespace {

// The pose change: the angle between the recorded and the converted rotation, exact at
// 0, 90 and 180 degrees.
TEST(BoReportTake, TurnBetweenRotations) {
  struct Case {
    float angle;
    char axis;
    double turn;
    double within;  // exact where sine and cosine are
  } cases[] = {{0.0f, 'z', 0.0, 0.0},
               {90.0f, 'z', 90.0, 0.0},
               {180.0f, 'x', 180.0, 0.0},
               {-90.0f, 'y', 90.0, 0.0},
               {30.0f, 'x', 30.0, 1e-5}};
  for (const Case &c : cases) {
    BbMatrix a = BbMxIdent(), b = BbMxIdent();
    GbXformRotateDeg(&b, c.angle, c.axis);
    EXPECT_NEAR(BoReportTakeTurn(a.mx, b.mx), c.turn, c.within) << c.angle << c.axis;
    GbXformRotateDeg(&a, 40.0f, 'y');
    GbXformRotateDeg(&b, 40.0f, 'y');
    EXPECT_NEAR(BoReportTakeTurn(b.mx, a.mx), c.turn, 1e-4) << "after a common turn";
  }
}

}  // namespace
