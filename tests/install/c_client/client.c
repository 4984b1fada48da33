/* A C11 client of the installed motion library, compiled and linked with what
   pkg-config gives and nothing else. It composes rotations onto the identity and reads
   them back as Z-Y-X angles, makes its own rows of a turning joint continuous and
   scales its own root heights to a taller body, keeps a rotation in a transform record,
   reads the unit tables, and opens a file that does not exist to see the library's
   warning arrive.
   Built with CLIENT_WARNING it shows warnings its own way; without it the library's
   default prints them. */
#include <stdio.h>

#include <trelvin/BbVector.h>
#include <trelvin/BoFileIO.h>
#include <trelvin/BoXform.h>
#include <trelvin/GbTransform.h>

#ifdef CLIENT_WARNING
void BoDialogWarning(const char *type, const char *message) {
  printf("client warning [%s] %s\n", type, message);
}
#endif

/* Composes the rotations about axes[0], axes[1], axes[2] by angles[0..2] degrees, in
   this order, and prints the Z-Y-X angles read back from the result. */
static void ShowZyx(const char *axes, const float angles[3]) {
  BbMatrix mx = BbMxIdent();
  for (int i = 0; i < 3; i++) GbXformRotateDeg(&mx, angles[i], axes[i]);
  BbVector zyx;
  BbXfChangeRotOrder(&zyx, "ZYX", mx.mx);
  printf("%c%c%c %g %g %g -> z %.2f y %.2f x %.2f\n", axes[0], axes[1], axes[2],
         angles[0], angles[1], angles[2], zyx.vec[0], zyx.vec[1], zyx.vec[2]);
}

/* A joint that turns on about z past 180 degrees, row by row: each row's rotation read
   back as the Z-Y-X triple nearest the row before (the first row as read); then a
   triple the client holds, unrolled beside another (the second solution is nearer);
   then root heights scaled from a rest of 90 to one of 99. */
static void ShowContinuity(void) {
  const float rows[4][3] = {{170, 10, 20}, {-160, 10, 20}, {-130, 12, 22}, {160, 15, 25}};
  BbVector previous = {{0.0f, 0.0f, 0.0f}};
  for (int row = 0; row < 4; row++) {
    BbMatrix mx = BbMxIdent();
    for (int i = 0; i < 3; i++) GbXformRotateDeg(&mx, rows[row][i], "zyx"[i]);
    BbVector zyx;
    const int shifted =
        GbXfNearestZYX(&zyx, mx.mx, row > 0 ? &previous : NULL, GB_ZYX_ALL);
    printf("row %d -> z %.2f y %.2f x %.2f%s\n", row + 1, zyx.vec[0], zyx.vec[1],
           zyx.vec[2], shifted ? " (shifted)" : "");
    previous = zyx;
  }
  BbVector held = {{-170.0f, 85.0f, 10.0f}}, before = {{175.0f, 95.0f, -170.0f}};
  const int unrolled = GbXfUnrollZYX(&held, &before, GB_ZYX_ALL);
  printf("unrolled %d -> z %.2f y %.2f x %.2f\n", unrolled, held.vec[0], held.vec[1],
         held.vec[2]);
  const float heights[3] = {90.0f, 91.5f, 88.0f};
  for (int i = 0; i < 3; i++)
    printf("height %.2f -> %.2f\n", heights[i],
           GbXfScaleAboutRest(heights[i], 90.0f, 99.0f, 99.0 / 90.0));
}

int main(void) {
  const float angles[3] = {10.0f, 20.0f, 30.0f};
  ShowZyx("zyx", angles);
  ShowZyx("xyz", angles);
  ShowContinuity();

  BoXform *xform = BoXformCreate();
  BbVector rotation = {{10.0f, 20.0f, 30.0f}};
  BoXformSetRotate(xform, rotation, 1);
  rotation = BoXformGetRotate(xform);
  printf("transform rotation %.2f %.2f %.2f\n", rotation.vec[0], rotation.vec[1],
         rotation.vec[2]);
  BoXformDelete(xform);

  printf("1 %s = %g %s\n", unitLabels[2], source[2] * destination[1], unitLabels[1]);

  BbFileInfo *missing = BoFileCreateInfo("no-such-take.dat", "r");
  printf("missing file: %s\n", missing == NULL ? "no record" : "a record");
  BoFileDeleteInfo(missing);
  return 0;
}
