# The shared library: configures a scratch build of the sources with
# BUILD_SHARED_LIBS=ON, builds only the library and the tool, installs them into a
# scratch prefix and checks the soname links, the exported names (the public API and
# nothing else), the C clients through pkg-config, the C++ client through the CMake
# package, and the installed tool, whose result must equal the static build's byte for
# byte. The prefix stays for the ctypes test.
#
#   cmake -DSOURCE_DIR=... -DSTATIC_TOOL=... -DWORK_DIR=... -DGENERATOR=...
#         -DC_COMPILER=... -DCXX_COMPILER=... -DCONFIG=... -DVERSION=... -DNM=...
#         -DREADELF=... -P RunSharedTest.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cmake)
require_variables(SOURCE_DIR STATIC_TOOL WORK_DIR GENERATOR C_COMPILER CXX_COMPILER
  CONFIG VERSION NM READELF)

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
# The scratch build is kept between runs, so that a rerun only rebuilds what changed.
file(REMOVE_RECURSE ${prefix} ${WORK_DIR}/c-client ${WORK_DIR}/client-build
                    ${WORK_DIR}/take ${WORK_DIR}/take-static)
file(MAKE_DIRECTORY ${WORK_DIR})
run_step("shared configure" COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build}
  -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_C_COMPILER=${C_COMPILER}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DBUILD_SHARED_LIBS=ON -DTRELVIN_BUILD_TESTS=OFF)
run_step("shared build" COMMAND ${CMAKE_COMMAND} --build ${build} --config ${CONFIG}
  --target motion trelvin trelvin-report --parallel 2)
run_step("shared install" COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${prefix}
                                  --config ${CONFIG})

# libmotion.so -> libmotion.so.1 -> libmotion.so.1.0.0, the soname libmotion.so.1, and
# no archive beside it.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
set(lib ${prefix}/lib)
foreach(row "libmotion.so;libmotion.so.${major}"
            "libmotion.so.${major};libmotion.so.${VERSION}")
  list(GET row 0 link)
  list(GET row 1 target)
  if(NOT IS_SYMLINK ${lib}/${link})
    message(FATAL_ERROR "not a link: lib/${link}")
  endif()
  file(READ_SYMLINK ${lib}/${link} points_to)
  expect_equal("lib/${link} points to" "${points_to}" "${target}")
endforeach()
set(real ${lib}/libmotion.so.${VERSION})
if(IS_SYMLINK ${real} OR NOT EXISTS ${real})
  message(FATAL_ERROR "lib/libmotion.so.${VERSION} is not the library itself")
endif()
if(EXISTS ${lib}/libmotion.a)
  message(FATAL_ERROR "the shared build installed an archive too")
endif()
run_step("readelf" COMMAND ${READELF} -d ${lib}/libmotion.so.${VERSION} OUTPUT dynamic)
string(REGEX MATCHALL "Library soname: \\[[^]]*\\]" soname "${dynamic}")
expect_equal("soname" "${soname}" "Library soname: [libmotion.so.${major}]")

# The names the library exports: exactly those its public headers declare.
run_step("nm" COMMAND ${NM} -D --defined-only --format=posix
  ${lib}/libmotion.so.${VERSION} OUTPUT symbols)
string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${symbols}")
list(TRANSFORM names STRIP)
list(SORT names)
set(api
  # BbVector.h
  BbVectorCross BbVectorNorm BbVectorSub BbVectorAdd BbVectorLen BbVectorMultBy
  BBVectorDivBy BbMxIdent BbMxMultMxVec BbMxMultLeft BbMVectorsCreate BbMIntegersCreate
  BbMVectorsDelete BbMIntegersDelete BbMVectorGet BbMIntegerGet BbMVectorGetNum
  BbMIntegerGetNum BbMVectorSet1 BbMIntegerSet1
  # BoFileIO.h
  BoDialogWarning BoFileCreateInfo BoFileDeleteInfo BoFileReadLine BoFileWarnReadError
  objdirs nobjdirs mtldirs nmtldirs BoFileSetDir getstring source destination unitLabels
  LeftRight
  # BoXform.h
  BoXformCreate BoXformCopy BoXformDelete BoXformGetTrans BoXformGetRotate
  BoXformGetScale BoXformSetTrans BoXformSetRotate BoXformSetScale BoXformSetScaleF
  # GbTransform.h
  GbXformClear GbXformRotateRad GbXformRotateDeg GbXformTranslate GbXformScale
  GbXformScaleVec BbXfChangeRotOrder GbXfGetRollPitchYaw GbXfGetAliasRotations
  GbXfGetSixDOF GbXfBuildBodyMotionSegment GbXfNearestZYX GbXfUnrollZYX
  GbXfScaleAboutRest
)
list(SORT api)
expect_equal("exported names" "${names}" "${api}")

# The tool needs the library by its soname and finds it beside itself.
run_step("readelf trelvin" COMMAND ${READELF} -d ${prefix}/bin/trelvin OUTPUT dynamic)
if(NOT dynamic MATCHES "Shared library: \\[libmotion.so.${major}\\]")
  message(FATAL_ERROR "the tool does not load libmotion.so.${major}:\n${dynamic}")
endif()
check_installed_tool(${prefix})
file(COPY ${prefix}/share/doc/trelvin/examples/ DESTINATION ${WORK_DIR}/take-static)
run_step("static trelvin" COMMAND ${STATIC_TOOL} old.bod new.bod walk.cap
  WORKING_DIRECTORY ${WORK_DIR}/take-static)
file(READ ${WORK_DIR}/take/walk.dat shared_result)
file(READ ${WORK_DIR}/take-static/walk.dat static_result)
expect_equal("the shared build's result against the static build's" "${shared_result}"
  "${static_result}")

check_cxx_client(${prefix})

# The C clients carry no run path: the dynamic linker is told where the library is.
find_program(PKG_CONFIG NAMES pkg-config pkgconf)
if(PKG_CONFIG)
  set(ENV{LD_LIBRARY_PATH} ${lib})
  check_c_clients(${prefix})
else()
  message("neither pkg-config nor pkgconf is installed: no C client of the shared build")
endif()
