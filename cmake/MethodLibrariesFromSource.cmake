# Windows builds: libbz2, liblzma and libzstd compiled with the build's own
# MinGW toolchain from Debian's source packages, which scripts/setup.sh
# unpacks, with Debian's patches, below MORVANE_DEBIAN_SOURCES. Each is a
# static library built apart from the engine, with its warnings off and its
# output in log files (shown when a step fails), and installed into the
# build tree. Defines the imported targets that the
# other platforms' find modules define: BZip2::BZip2, LibLZMA::LibLZMA and
# Zstd::Zstd.
include(ExternalProject)

set(MORVANE_DEBIAN_SOURCES /usr/src/morvane-debian-sources CACHE PATH
    "Debian's source packages of bzip2, xz-utils and libzstd, unpacked")
foreach(package bzip2 xz-utils libzstd)
  if(NOT EXISTS ${MORVANE_DEBIAN_SOURCES}/${package})
    message(FATAL_ERROR "${MORVANE_DEBIAN_SOURCES}/${package} is missing: run scripts/setup.sh")
  endif()
endforeach()

set(method_prefix ${CMAKE_BINARY_DIR}/method-libraries)
# The flags replace the toolchain file's first ones, so they name the floor
# again.
set(method_args
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  "-DCMAKE_C_FLAGS=-w ${morvane_windows_floor}"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${method_prefix}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTING=OFF
  # Not every project reads every one of these.
  --no-warn-unused-cli)
if(DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
  list(APPEND method_args -DCMAKE_C_COMPILER_LAUNCHER=$ENV{CMAKE_CXX_COMPILER_LAUNCHER})
endif()
set(method_quiet LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

ExternalProject_Add(bzip2_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/bzip2
  CMAKE_ARGS ${method_args} -DBZIP2_SOURCE_DIR=${MORVANE_DEBIAN_SOURCES}/bzip2
  BUILD_BYPRODUCTS ${method_prefix}/lib/libbz2.a
  ${method_quiet})

# The library alone: xz-utils' command-line tools are not needed. Two of
# its warnings are known to be wrong under MinGW's GCC: the cast of
# GetProcAddress's result to the function it finds, and a wait time that
# its encoder sets before use.
ExternalProject_Add(liblzma_build
  SOURCE_DIR ${MORVANE_DEBIAN_SOURCES}/xz-utils
  CMAKE_ARGS ${method_args}
    "-DCMAKE_C_FLAGS=-Wno-cast-function-type -Wno-maybe-uninitialized"
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target liblzma
  INSTALL_COMMAND ${CMAKE_COMMAND} --install <BINARY_DIR> --component liblzma_Development
  BUILD_BYPRODUCTS ${method_prefix}/lib/liblzma.a
  ${method_quiet})

# Single-threaded decoding, and no formats from before Zstandard 1.0.
ExternalProject_Add(libzstd_build
  SOURCE_DIR ${MORVANE_DEBIAN_SOURCES}/libzstd
  SOURCE_SUBDIR build/cmake
  CMAKE_ARGS ${method_args}
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON
    -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
  BUILD_BYPRODUCTS ${method_prefix}/lib/libzstd.a
  ${method_quiet})

# The include folder must exist when the targets are defined, before the
# libraries are built.
file(MAKE_DIRECTORY ${method_prefix}/include)

# method_library(TARGET BUILD LIBRARY [DEFINITIONS...])
function(method_library target build library)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION ${method_prefix}/lib/${library}
    INTERFACE_INCLUDE_DIRECTORIES ${method_prefix}/include
    INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
  add_dependencies(${target} ${build})
endfunction()

method_library(BZip2::BZip2 bzip2_build libbz2.a)
# liblzma's header declares its functions for a DLL unless told otherwise.
method_library(LibLZMA::LibLZMA liblzma_build liblzma.a LZMA_API_STATIC)
method_library(Zstd::Zstd libzstd_build libzstd.a)
