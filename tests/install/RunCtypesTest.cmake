# The shared library from Python through ctypes alone: runs ctypes_client.py on the
# library that RunSharedTest.cmake installed and checks its exact output, the library's
# own lines included. Skipped, with a message, where python3 is missing.
#
#   cmake -DLIBRARY=.../libmotion.so.1 -P RunCtypesTest.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cmake)
require_variables(LIBRARY)

find_program(PYTHON3 python3)
if(NOT PYTHON3)
  message("SKIPPED: python3 is not installed, so the ctypes client cannot run")
  return()
endif()

set(WORK_DIR ${CMAKE_CURRENT_BINARY_DIR})
run_step("ctypes client" COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/ctypes_client.py
  ${LIBRARY} OUTPUT output)
expect_equal("ctypes client output" "${output}" "\
z 10 y 20 x 30 -> ZYX 10.00 20.00 30.00
x 10 y 20 z 30 -> ZYX 33.75 11.82 19.01
x 10 y 20 z 30 -> XYZ 10.00 20.00 30.00
y -45 x 60 z 120 -> YXZ -45.00 60.00 120.00
BbXfChangeRtOrder: no such option XZY.
row 1 -> 170.00 10.00 20.00
row 2 -> 200.00 10.00 20.00 (shifted)
row 3 -> 230.00 12.00 22.00 (shifted)
row 4 -> 160.00 15.00 25.00
unrolled -> 10.00 95.00 -170.00
height 90.00 -> 99.00
height 91.50 -> 100.65
height 88.00 -> 96.80
units: INCHES FEET MILES MILIMETER CENTIMETER METERS
File:\tCould not open the file 'no-such-take.dat'.
missing file: no record
")
