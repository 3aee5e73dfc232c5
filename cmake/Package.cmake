# cpack -G DEB (in the build folder) makes a Debian package of everything
# installed: the library, headers, CMake and pkg-config files, zaunzip and
# its manual page. Its dependencies come from the binaries (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR Morvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "ZIP archive reader for C++ (morvane::zip, TZipArchiver) and the zaunzip tool")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Morvane developers")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
include(CPack)
