// Where the tests find their fixtures: the source tree's tests/ folder.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace morvane::test {

// MORVANE_TEST_DATA from the environment when it is set, for a test program
// that runs where the source tree has another path (a Windows build under
// Wine sees it below a drive letter); else the folder it was built from.
inline std::filesystem::path TestData() {
  const char* folder = std::getenv("MORVANE_TEST_DATA");
  return std::filesystem::path(folder != nullptr && *folder != '\0' ? folder : MORVANE_TEST_DATA);
}

}  // namespace morvane::test
