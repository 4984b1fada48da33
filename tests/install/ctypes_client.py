"""Calls the installed shared motion library from Python through ctypes, with no C
compiler and no CMake: composes rotations onto the identity with GbXformRotateDeg,
reads them back with BbXfChangeRotOrder, makes its own rows of a turning joint
continuous (GbXfNearestZYX, GbXfUnrollZYX) and scales its own root heights
(GbXfScaleAboutRest), reads the unit labels, and opens a missing file so that the
library's default warning output prints its line.

    python3 ctypes_client.py PATH/libmotion.so.1

Prints one line per case and exits with status 1 at the first wrong result."""
import ctypes
import sys


class BbVector(ctypes.Structure):
    _fields_ = [("vec", ctypes.c_float * 3)]


class BbMatrix(ctypes.Structure):
    _fields_ = [("mx", (ctypes.c_float * 4) * 4)]


motion = ctypes.CDLL(sys.argv[1])
motion.BbMxIdent.restype = BbMatrix
motion.BbMxIdent.argtypes = []
motion.GbXformRotateDeg.restype = None
motion.GbXformRotateDeg.argtypes = [ctypes.POINTER(BbMatrix), ctypes.c_float,
                                    ctypes.c_char]
motion.BbXfChangeRotOrder.restype = ctypes.c_int
motion.BbXfChangeRotOrder.argtypes = [ctypes.POINTER(BbVector), ctypes.c_char_p,
                                      ctypes.POINTER(ctypes.c_float * 4)]
motion.GbXfNearestZYX.restype = ctypes.c_int
motion.GbXfNearestZYX.argtypes = [ctypes.POINTER(BbVector),
                                  ctypes.POINTER(ctypes.c_float * 4),
                                  ctypes.POINTER(BbVector), ctypes.c_int]
motion.GbXfUnrollZYX.restype = ctypes.c_int
motion.GbXfUnrollZYX.argtypes = [ctypes.POINTER(BbVector), ctypes.POINTER(BbVector),
                                 ctypes.c_int]
motion.GbXfScaleAboutRest.restype = ctypes.c_float
motion.GbXfScaleAboutRest.argtypes = [ctypes.c_float, ctypes.c_float, ctypes.c_float,
                                      ctypes.c_double]
motion.BoFileCreateInfo.restype = ctypes.c_void_p
motion.BoFileCreateInfo.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc = ctypes.CDLL(None)


def fail(message):
    print("FAILED: " + message, flush=True)
    sys.exit(1)


# Rotations composed in the order given (axis, degrees), the order read back, and the
# three angles expected to two decimals (the first about the order's first letter).
CASES = [
    ([(b"z", 10.0), (b"y", 20.0), (b"x", 30.0)], b"ZYX", (10.00, 20.00, 30.00)),
    ([(b"x", 10.0), (b"y", 20.0), (b"z", 30.0)], b"ZYX", (33.75, 11.82, 19.01)),
    ([(b"x", 10.0), (b"y", 20.0), (b"z", 30.0)], b"XYZ", (10.00, 20.00, 30.00)),
    ([(b"y", -45.0), (b"x", 60.0), (b"z", 120.0)], b"YXZ", (-45.00, 60.00, 120.00)),
]
for rotations, order, expected in CASES:
    matrix = motion.BbMxIdent()
    for axis, angle in rotations:
        motion.GbXformRotateDeg(ctypes.byref(matrix), angle, axis)
    angles = BbVector()
    if motion.BbXfChangeRotOrder(ctypes.byref(angles), order, matrix.mx) != 1:
        fail("order %s refused" % order.decode())
    got = tuple(round(a, 2) for a in angles.vec)
    steps = " ".join("%s %g" % (axis.decode(), angle) for axis, angle in rotations)
    line = "%s -> %s %s" % (steps, order.decode(), " ".join("%.2f" % a for a in got))
    if got != expected:
        fail(line + ", expected " + " ".join("%.2f" % a for a in expected))
    print(line, flush=True)

# An unknown order is refused and leaves the angles alone; the library prints its line.
angles = BbVector((7.0, 8.0, 9.0))
matrix = motion.BbMxIdent()
if motion.BbXfChangeRotOrder(ctypes.byref(angles), b"XZY", matrix.mx) != 0:
    fail("order XZY accepted")
libc.fflush(None)
if tuple(angles.vec) != (7.0, 8.0, 9.0):
    fail("order XZY changed the angles")

# A joint that turns on about z past 180 degrees: each row's triple is the one nearest
# the row before (the first row as read), the same rotation shifted by whole turns.
ALL = 7
ROWS = [(170.0, 10.0, 20.0), (-160.0, 10.0, 20.0), (-130.0, 12.0, 22.0),
        (160.0, 15.0, 25.0)]
EXPECTED = [(170.00, 10.00, 20.00), (200.00, 10.00, 20.00), (230.00, 12.00, 22.00),
            (160.00, 15.00, 25.00)]
previous = None
for row, (angles_in, expected) in enumerate(zip(ROWS, EXPECTED)):
    matrix = motion.BbMxIdent()
    for axis, angle in zip((b"z", b"y", b"x"), angles_in):
        motion.GbXformRotateDeg(ctypes.byref(matrix), angle, axis)
    angles = BbVector()
    shifted = motion.GbXfNearestZYX(ctypes.byref(angles), matrix.mx,
                                    None if previous is None else ctypes.byref(previous),
                                    ALL)
    got = tuple(round(a, 2) for a in angles.vec)
    line = "row %d -> %s%s" % (row + 1, " ".join("%.2f" % a for a in got),
                               " (shifted)" if shifted else "")
    if got != expected or shifted != (row in (1, 2)):
        fail(line + ", expected " + " ".join("%.2f" % a for a in expected))
    print(line, flush=True)
    previous = angles

# A triple held by the caller, beside another: the second solution is nearer.
held, before = BbVector((-170.0, 85.0, 10.0)), BbVector((175.0, 95.0, -170.0))
if motion.GbXfUnrollZYX(ctypes.byref(held), ctypes.byref(before), ALL) != 1:
    fail("the held triple was not unrolled")
got = tuple(round(a, 2) for a in held.vec)
if got != (10.00, 95.00, -170.00):
    fail("unrolled to " + " ".join("%.2f" % a for a in got))
print("unrolled -> " + " ".join("%.2f" % a for a in got), flush=True)

# Root heights from a rest of 90 to one of 99.
for height, expected in ((90.0, 99.00), (91.5, 100.65), (88.0, 96.80)):
    scaled = motion.GbXfScaleAboutRest(height, 90.0, 99.0, 99.0 / 90.0)
    if round(scaled, 2) != expected:
        fail("height %.2f scaled to %.2f" % (height, scaled))
    print("height %.2f -> %.2f" % (height, scaled), flush=True)

labels = (ctypes.c_char_p * 7).in_dll(motion, "unitLabels")
print("units: " + " ".join(label.decode() for label in labels[1:]), flush=True)

missing = motion.BoFileCreateInfo(b"no-such-take.dat", b"r")
libc.fflush(None)
print("missing file: " + ("no record" if missing is None else "a record"), flush=True)
