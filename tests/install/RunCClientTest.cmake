# The installed motion library from C: installs the build into a scratch prefix and
# builds and runs the C client against it through pkg-config alone (see
# InstallTestSupport.cmake). Skipped, with a message, where pkg-config is missing.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DC_COMPILER=... -DCONFIG=... -DVERSION=...
#         -P RunCClientTest.cmake
cmake_minimum_required(VERSION 3.20)

include(${CMAKE_CURRENT_LIST_DIR}/InstallTestSupport.cmake)
require_variables(BUILD_DIR WORK_DIR C_COMPILER CONFIG VERSION)

find_pkg_config_or_skip()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run_step("install" COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                           --config ${CONFIG})
check_c_clients(${prefix})
