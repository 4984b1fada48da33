# The installed package, seen from outside the source tree. Installs the build into a
# scratch prefix, checks what landed there, builds the client project in client/ with
# find_package against that prefix alone, runs it and checks its exact output, then runs
# the installed tool on a copy of the installed example take.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCXX_COMPILER=... -DCONFIG=...
#         -P RunInstallTest.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cmake)
require_variables(BUILD_DIR WORK_DIR GENERATOR CXX_COMPILER CONFIG)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run_step("install" COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                           --config ${CONFIG})

# Exactly the public headers, under trelvin/; none of the program's own.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
list(SORT headers)
expect_equal("installed headers" "${headers}"
  "trelvin/BbVector.h;trelvin/BoFileIO.h;trelvin/BoXform.h;trelvin/GbTransform.h")
foreach(file bin/trelvin lib/libmotion.a share/man/man1/trelvin.1
    lib/cmake/trelvin/trelvinConfig.cmake lib/cmake/trelvin/trelvinConfigVersion.cmake
    lib/cmake/trelvin/trelvinTargets.cmake share/doc/trelvin/examples/walk.cap
    lib/pkgconfig/trelvin.pc)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The version file as find_package consults it: requests of the same major version up
# to the installed one are served, others are not.
foreach(row "1;TRUE" "1.0;TRUE" "1.0.0;TRUE" "1.1;FALSE" "0.9;FALSE" "2.0;FALSE")
  list(GET row 0 PACKAGE_FIND_VERSION)
  list(GET row 1 expected)
  string(REPLACE "." ";" parts "${PACKAGE_FIND_VERSION}")
  list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
  unset(PACKAGE_VERSION_COMPATIBLE)
  include(${prefix}/lib/cmake/trelvin/trelvinConfigVersion.cmake)
  expect_equal("find_package(trelvin ${PACKAGE_FIND_VERSION}) compatible"
    "${PACKAGE_VERSION_COMPATIBLE}" "${expected}")
endforeach()

check_cxx_client(${prefix})

check_installed_tool(${prefix})
