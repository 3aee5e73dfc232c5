# Installs the engine library with only its public headers (include/morvane)
# and a CMake package configuration, so that another project can
# find_package(Morvane) and link Morvane::archive.
include(CMakePackageConfigHelpers)

install(TARGETS morvane_base morvane_platform morvane_prompts morvane_archive
  EXPORT MorvaneTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(DIRECTORY include/morvane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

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
