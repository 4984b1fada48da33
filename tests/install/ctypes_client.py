"""Calls the installed shared motion library from Python through ctypes, with no C
compiler and no CMake: composes rotations onto the identity with GbXformRotateDeg,
reads them back with BbXfChangeRotOrder, reads the unit labels, and opens a missing
file so that the library's default warning output prints its line.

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

labels = (ctypes.c_char_p * 7).in_dll(motion, "unitLabels")
print("units: " + " ".join(label.decode() for label in labels[1:]), flush=True)

missing = motion.BoFileCreateInfo(b"no-such-take.dat", b"r")
libc.fflush(None)
print("missing file: " + ("no record" if missing is None else "a record"), flush=True)
