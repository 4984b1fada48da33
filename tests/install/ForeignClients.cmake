# Tests of the motion library without C++ or CMake on the client's side, included from
# tests/CMakeLists.txt (not in the sanitized build: the clients are not instrumented).
# - Install.CClientThroughPkgConfig: this build, installed; C clients through pkg-config.
# - Install.SharedLibrary: a scratch build with BUILD_SHARED_LIBS=ON (library and tool
#   only), installed; soname, exported names, the tool, the C and C++ clients.
# - Install.SharedLibraryFromPython: ctypes on the library the previous test installed.
# A test whose tool (pkg-config, python3) is missing says so and counts as skipped.

add_test(NAME Install.CClientThroughPkgConfig
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/c-client-test
    -DC_COMPILER=${CMAKE_C_COMPILER}
    -DCONFIG=$<CONFIG>
    -DVERSION=${PROJECT_VERSION}
    -P ${CMAKE_CURRENT_LIST_DIR}/RunCClientTest.cmake
)

set(shared_dir ${CMAKE_CURRENT_BINARY_DIR}/shared-test)
add_test(NAME Install.SharedLibrary
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DSTATIC_TOOL=$<TARGET_FILE:trelvin>
    -DWORK_DIR=${shared_dir}
    -DGENERATOR=${CMAKE_GENERATOR}
    -DC_COMPILER=${CMAKE_C_COMPILER}
    -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCONFIG=$<CONFIG>
    -DVERSION=${PROJECT_VERSION}
    -DNM=${CMAKE_NM}
    -DREADELF=${CMAKE_READELF}
    -P ${CMAKE_CURRENT_LIST_DIR}/RunSharedTest.cmake
)
add_test(NAME Install.SharedLibraryFromPython
  COMMAND ${CMAKE_COMMAND}
    -DLIBRARY=${shared_dir}/prefix/lib/libmotion.so.${PROJECT_VERSION_MAJOR}
    -P ${CMAKE_CURRENT_LIST_DIR}/RunCtypesTest.cmake
)
set_tests_properties(Install.SharedLibrary PROPERTIES FIXTURES_SETUP shared_motion)
set_tests_properties(Install.SharedLibraryFromPython PROPERTIES
  FIXTURES_REQUIRED shared_motion)
set_tests_properties(Install.CClientThroughPkgConfig Install.SharedLibraryFromPython
  PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED: ")
