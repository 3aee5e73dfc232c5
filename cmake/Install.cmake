# Installs what a Linux user expects, in three components, one for each of
# the Debian packages (packaging/make_debs.sh):
#   runtime      the shared library libmorvane (shared build)
#   development  the public headers (include/morvane), the library to link:
#                libmorvane.so or libmorvane.a, the CMake package
#                (Morvane::archive) and morvane.pc
#   zaunzip      zaunzip and what comes with it: its manual page
# With the prefix /usr (the presets') the libraries go to the multiarch
# folder, lib/<triplet>. Both builds install the same headers, CMake package
# configuration and morvane.pc, so that they can share a prefix: each adds
# its own targets file, and the configuration takes the one a caller asks
# for.
include(CMakePackageConfigHelpers)

if(BUILD_SHARED_LIBS)
  set(morvane_kind Shared)
  install(TARGETS morvane_shared
    EXPORT MorvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
      COMPONENT runtime NAMELINK_COMPONENT development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
else()
  set(morvane_kind Static)
  install(TARGETS morvane_static
    EXPORT MorvaneTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

install(DIRECTORY include/morvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

install(TARGETS zaunzip RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zaunzip)
install(FILES tools/zaunzip/zaunzip.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT zaunzip)

set(morvane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Morvane)
install(EXPORT MorvaneTargets
  FILE Morvane${morvane_kind}Targets.cmake
  NAMESPACE Morvane::
  DESTINATION ${morvane_cmake_dir}
  COMPONENT development)

configure_package_config_file(cmake/MorvaneConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaneConfig.cmake
  INSTALL_DESTINATION ${morvane_cmake_dir})
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaneConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaneConfigVersion.cmake
  cmake/FindISAL.cmake
  cmake/FindZstd.cmake
  DESTINATION ${morvane_cmake_dir}
  COMPONENT development)

# pkg-config: morvane is the library as installed, the shared one where it
# is (the static one with --static where only it is); morvane-static, which
# the static build adds, is always the static library, also beside the
# shared one.
if(WIN32)
  set(morvane_pc_requires "zlib")
  set(morvane_pc_libs "-lbz2 -llzma -lzstd -lnettle -ladvapi32 -lntdll -lcomctl32 -luser32 -lgdi32")
else()
  # libbz2 ships no pkg-config file; the workers that test ahead are threads.
  set(morvane_pc_requires "zlib liblzma libzstd nettle")
  set(morvane_pc_libs "-lbz2 -pthread")
endif()
if(MORVANE_ISAL)
  string(APPEND morvane_pc_requires " libisal")
endif()
set(morvane_pc_cflags "")
if(BUILD_SHARED_LIBS AND WIN32)
  set(morvane_pc_cflags " -DMORVANE_SHARED")
endif()

# The pkg-config files find their prefix from where they lie, so that the
# install works under any --prefix and in a package.
file(RELATIVE_PATH morvane_pc_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
set(morvane_pc_files morvane)
if(NOT BUILD_SHARED_LIBS)
  list(APPEND morvane_pc_files morvane-static)
endif()
foreach(pc IN LISTS morvane_pc_files)
  configure_file(cmake/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()
