# Debian packages: `cpack -G DEB` in the build folder gives two.
# - trelvin_<version>_<arch>.deb, the Runtime component: /usr/bin/trelvin and
#   /usr/bin/trelvin-report, their man pages and the example take (and libmotion.so.1 in
#   a build with BUILD_SHARED_LIBS=ON).
# - trelvin-dev_<version>_<arch>.deb, the Development component: the motion library's
#   headers, archive (or, in a shared build, its development link), CMake package and
#   pkg-config file.
set(TRELVIN_PACKAGE_MAINTAINER "trelvin maintainers <maintainers@trelvin.example>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME trelvin)
set(CPACK_PACKAGE_VENDOR "trelvin")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "moves recorded motion from one skeleton onto another")
set(CPACK_PACKAGE_DESCRIPTION
  "trelvin rewrites a motion-capture take recorded on one skeleton so that another\n\
skeleton, with other rest transforms, takes the same poses: every joint's rotation\n\
channels are corrected and written as Z-Y-X Euler angles. The original take is kept\n\
beside the result, with a comma in front of its name. trelvin-report shows what a\n\
retarget does, joint by joint, as one self-contained HTML page.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_COMPONENTS_GROUPING IGNORE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRELVIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME trelvin)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
# CPack puts the summary line above each package's description.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME trelvin-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "This package holds the motion library that trelvin is built on, for C and C++\n\
programs: vectors and 4x4 matrices, rotations composed onto matrices and read back as\n\
Euler angles, attitudes of frames, transform records and open-file records. Its\n\
headers (<trelvin/GbTransform.h> and three more) compile as C and as C++; the library\n\
comes with a CMake package (find_package(trelvin)) and a pkg-config file (trelvin).")
find_program(TRELVIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TRELVIN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
# The archive needs the C++ runtime at link time; a shared library's development link
# needs the library, which comes with the tool's package.
get_target_property(motion_type motion TYPE)
if(motion_type STREQUAL SHARED_LIBRARY)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "trelvin (= ${PROJECT_VERSION})")
else()
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libc6-dev, libstdc++-dev")
endif()

include(CPack)
