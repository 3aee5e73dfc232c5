# Installs what a Linux user expects: the engine (the static libraries, or
# with BUILD_SHARED_LIBS the shared library libmorvane) with only its public
# headers (include/morvane), a CMake package configuration (Morvane::archive
# in both builds) and a pkg-config file beside it, and zaunzip with its
# manual page.
include(CMakePackageConfigHelpers)

if(BUILD_SHARED_LIBS)
  set(morvane_installed morvane_shared)
  set(morvane_pc_libs "-lmorvane")
  set(morvane_pc_requires_private "")
  set(morvane_pc_libs_private "")
else()
  set(morvane_installed morvane_base morvane_platform morvane_prompts morvane_archive)
  set(morvane_pc_libs "-lmorvane_archive -lmorvane_prompts -lmorvane_platform -lmorvane_base")
  if(WIN32)
    set(morvane_pc_requires_private "zlib")
    set(morvane_pc_libs_private "-lbz2 -llzma -lzstd -lnettle -ladvapi32 -lntdll -lcomctl32 -luser32 -lgdi32")
  else()
    # libbz2 ships no pkg-config file; the workers that test ahead are threads.
    set(morvane_pc_requires_private "zlib liblzma libzstd nettle")
    set(morvane_pc_libs_private "-lbz2 -pthread")
  endif()
  if(MORVANE_ISAL)
    string(APPEND morvane_pc_requires_private " libisal")
  endif()
endif()
set(morvane_pc_cflags "")
if(BUILD_SHARED_LIBS AND WIN32)
  set(morvane_pc_cflags " -DMORVANE_SHARED")
endif()

install(TARGETS ${morvane_installed}
  EXPORT MorvaneTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY include/morvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(TARGETS zaunzip RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES tools/zaunzip/zaunzip.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(EXPORT MorvaneTargets
  NAMESPACE Morvane::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Morvane)

configure_package_config_file(cmake/MorvaneConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaneConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Morvane)
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaneConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/MorvaneConfigVersion.cmake
  cmake/FindISAL.cmake
  cmake/FindZstd.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Morvane)

# The pkg-config file finds its prefix from where it lies, so that the
# install works under any --prefix and in a package.
file(RELATIVE_PATH morvane_pc_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
configure_file(cmake/morvane.pc.in ${CMAKE_CURRENT_BINARY_DIR}/morvane.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/morvane.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
