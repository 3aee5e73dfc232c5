# Windows builds: Nettle (AES, HMAC-SHA1 and PBKDF2) and winpthreads (the
# POSIX threads under libstdc++'s std::thread and std::mutex), compiled with
# the build's own MinGW toolchain from Debian's source packages, which
# scripts/setup.sh unpacks below MORVANE_DEBIAN_SOURCES, for the oldest
# Windows the programs start on (morvane_windows_floor, from the toolchain
# file). Both build with their configure scripts, apart from the engine and
# as quietly as the method libraries, into folders of the build tree.
#
# Nettle::Nettle: Nettle without its public-key part, which would need GMP.
# Its assembler takes AES-NI and the SHA extensions where the processor has
# them, chosen at run time, so it runs on the processors of XP's era too.
#
# morvane_floor_threads: puts this winpthreads ahead of the toolchain's,
# which is built for Vista (it imports GetTickCount64). libstdc++ of the
# POSIX thread model links the thread library into every program, so every
# Windows program links this target: the platform library brings it.
include(ExternalProject)

foreach(package nettle mingw-w64)
  if(NOT EXISTS ${MORVANE_DEBIAN_SOURCES}/${package})
    message(FATAL_ERROR "${MORVANE_DEBIAN_SOURCES}/${package} is missing: run scripts/setup.sh")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_C_COMPILER} -dumpmachine
  OUTPUT_VARIABLE windows_host OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(windows_cc ${CMAKE_C_COMPILER})
if(DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  set(windows_cc "$ENV{CMAKE_CXX_COMPILER_LAUNCHER} ${windows_cc}")
endif()

# autotools_library(NAME SOURCE_DIR BUILD_TARGETS INSTALL_TARGETS BYPRODUCTS
#                   [CONFIGURE_ARGS...]): the static library of a configure
# script, installed into floor-libraries/NAME of the build tree.
function(autotools_library name source build install byproducts)
  set(prefix ${CMAKE_BINARY_DIR}/floor-libraries/${name})
  list(TRANSFORM byproducts PREPEND ${prefix}/lib/)
  ExternalProject_Add(${name}_build
    SOURCE_DIR ${source}
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env "CC=${windows_cc}"
      "CFLAGS=-O2 -w ${morvane_windows_floor}"
      <SOURCE_DIR>/configure --host=${windows_host} --prefix=${prefix} --libdir=${prefix}/lib
      --enable-static --disable-shared --disable-dependency-tracking ${ARGN}
    BUILD_COMMAND make ${build}
    INSTALL_COMMAND make ${install}
    BUILD_BYPRODUCTS ${byproducts}
    ${method_quiet})
  # The include folder must exist when the targets are defined, before the
  # libraries are built.
  file(MAKE_DIRECTORY ${prefix}/include)
  set(${name}_prefix ${prefix} PARENT_SCOPE)
endfunction()

autotools_library(nettle ${MORVANE_DEBIAN_SOURCES}/nettle libnettle.a
  "install-headers;install-static" libnettle.a
  --disable-public-key --disable-documentation --disable-openssl)
add_library(Nettle::Nettle STATIC IMPORTED GLOBAL)
set_target_properties(Nettle::Nettle PROPERTIES
  IMPORTED_LOCATION ${nettle_prefix}/lib/libnettle.a
  INTERFACE_INCLUDE_DIRECTORIES ${nettle_prefix}/include)
add_dependencies(Nettle::Nettle nettle_build)

# The toolchain's driver links -lpthread into every program; the linker
# finds this folder's copy of the library first.
autotools_library(winpthreads
  ${MORVANE_DEBIAN_SOURCES}/mingw-w64/mingw-w64-libraries/winpthreads all install
  "libwinpthread.a;libpthread.a")
add_library(morvane_floor_threads INTERFACE)
target_link_directories(morvane_floor_threads INTERFACE ${winpthreads_prefix}/lib)
add_dependencies(morvane_floor_threads winpthreads_build)
