# libmorvane.a: the base, platform, prompts and engine libraries in one
# static library, for installing, named as the shared library is so that a
# program links either with -lmorvane. The parts stay apart for the tests;
# this archive takes their objects, built once, and passes their
# dependencies on to its users. Nothing in the tree links it, and some of
# those dependencies are imported targets that only a part's folder sees,
# so they are named for the installed package alone.
set(morvane_parts morvane_base morvane_platform morvane_prompts morvane_archive)
add_library(morvane_static STATIC)
foreach(part IN LISTS morvane_parts)
  target_sources(morvane_static PRIVATE $<TARGET_OBJECTS:${part}>)
  get_target_property(part_libraries ${part} LINK_LIBRARIES)
  list(REMOVE_ITEM part_libraries ${morvane_parts})
  list(FILTER part_libraries EXCLUDE REGEX "^\\$<BUILD_INTERFACE:")
  foreach(library IN LISTS part_libraries)
    target_link_libraries(morvane_static INTERFACE "$<INSTALL_INTERFACE:$<LINK_ONLY:${library}>>")
  endforeach()
endforeach()
target_include_directories(morvane_static PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(morvane_static PUBLIC cxx_std_20)
set_target_properties(morvane_static PROPERTIES OUTPUT_NAME morvane EXPORT_NAME archive)
