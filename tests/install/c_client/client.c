/* A C11 client of the installed motion library, compiled and linked with what
   pkg-config gives and nothing else. It composes rotations onto the identity and reads
   them back as Z-Y-X angles, keeps a rotation in a transform record, reads the unit
   tables, and opens a file that does not exist to see the library's warning arrive.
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

int main(void) {
  const float angles[3] = {10.0f, 20.0f, 30.0f};
  ShowZyx("zyx", angles);
  ShowZyx("xyz", angles);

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
