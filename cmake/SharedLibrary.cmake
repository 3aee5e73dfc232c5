# libmorvane: the base, platform, prompts and engine libraries in one shared
# library. One, because the engine calls the platform library's internal
# functions (its cryptography, its confined file calls): split, each part
# would have to export its insides to the others. The parts stay static
# libraries, built once, for the tests, which reach the insides; the shared
# library is made of their objects and exports only the public API.
set(morvane_parts morvane_base morvane_platform morvane_prompts morvane_archive)
set(morvane_objects)
foreach(part IN LISTS morvane_parts)
  target_compile_definitions(${part} PRIVATE MORVANE_BUILDING_SHARED)
  list(APPEND morvane_objects $<TARGET_OBJECTS:${part}>)
endforeach()

add_library(morvane_shared SHARED ${morvane_objects})
# The parts' own dependencies (zlib, Nettle, ISA-L, the Windows
# libraries); their objects are in already.
target_link_libraries(morvane_shared PRIVATE $<BUILD_INTERFACE:morvane_archive>)
target_include_directories(morvane_shared PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(morvane_shared PUBLIC cxx_std_20)
target_compile_definitions(morvane_shared INTERFACE MORVANE_SHARED)
# Minor versions may change the ABI while the major version is 0, as they
# may change the API for the CMake package (SameMinorVersion).
set_target_properties(morvane_shared PROPERTIES
  OUTPUT_NAME morvane
  EXPORT_NAME archive
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})

# zaunzip sees only the public headers: linked to the shared library, it
# shows that the library exports what a program needs. Its rpath, from its
# own folder, finds the library under any prefix (under /usr, in the
# system's folder).
set_property(TARGET zaunzip PROPERTY LINK_LIBRARIES morvane_shared)
set_property(TARGET zaunzip PROPERTY INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
