# The CMake package of the motion library, installed to <libdir>/cmake/trelvin: the
# exported target trelvin::motion, its config file, and a version file that accepts
# requests for any 1.x version up to the project's own.
include(CMakePackageConfigHelpers)

set(TRELVIN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/trelvin)

install(EXPORT trelvinTargets
  NAMESPACE trelvin::
  DESTINATION ${TRELVIN_PACKAGE_DIR}
  COMPONENT Development
)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/trelvinConfig.cmake.in
  ${PROJECT_BINARY_DIR}/trelvinConfig.cmake
  INSTALL_DESTINATION ${TRELVIN_PACKAGE_DIR}
)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/trelvinConfigVersion.cmake
  COMPATIBILITY SameMajorVersion
)
install(FILES
  ${PROJECT_BINARY_DIR}/trelvinConfig.cmake
  ${PROJECT_BINARY_DIR}/trelvinConfigVersion.cmake
  DESTINATION ${TRELVIN_PACKAGE_DIR}
  COMPONENT Development
)

# The same library for pkg-config, as <libdir>/pkgconfig/trelvin.pc. Paths are taken
# relative to the file's own place (pcfiledir), so the installed tree can be moved or
# installed with --prefix. The library is C++ inside: a client linked by a C compiler
# needs the C++ runtime, in Libs for the archive, in Libs.private for a shared library.
set(TRELVIN_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(TRELVIN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(TRELVIN_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(TRELVIN_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH up /prefix/${TRELVIN_PC_DIR} /prefix)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(TRELVIN_PC_PREFIX "\${pcfiledir}/${up}")
  set(TRELVIN_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(TRELVIN_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(runtime ${CMAKE_CXX_IMPLICIT_LINK_LIBRARIES})
list(REMOVE_ITEM runtime ${CMAKE_C_IMPLICIT_LINK_LIBRARIES})
list(APPEND runtime m)
list(REMOVE_DUPLICATES runtime)
list(TRANSFORM runtime PREPEND -l)
list(JOIN runtime " " runtime)
get_target_property(motion_type motion TYPE)
if(motion_type STREQUAL SHARED_LIBRARY)
  set(TRELVIN_PC_LIBS "")
  set(TRELVIN_PC_LIBS_PRIVATE "${runtime}")
else()
  set(TRELVIN_PC_LIBS " ${runtime}")
  set(TRELVIN_PC_LIBS_PRIVATE "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/trelvin.pc.in ${PROJECT_BINARY_DIR}/trelvin.pc
  @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/trelvin.pc
  DESTINATION ${TRELVIN_PC_DIR}
  COMPONENT Development
)
