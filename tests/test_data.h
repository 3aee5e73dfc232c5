// Where the tests find their fixtures: the source tree's tests/ folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::test {

// MORVANE_TEST_DATA from the environment when it is set, for a test program
// that runs where the source tree has another path (a Windows build under
// Wine sees it below a drive letter); else the folder it was built from.
inline std::filesystem::path TestData() {
  const char* folder = std::getenv("MORVANE_TEST_DATA");
  return std::filesystem::path(folder != nullptr && *folder != '\0' ? folder : MORVANE_TEST_DATA);
}

// The archives and self-extractors of tests/fixtures that real tools made
// (zip, 7-Zip, bsdtar, Python): every one but the crafted ambiguous ones.
inline std::vector<std::filesystem::path> RealToolsArchives() {
  std::vector<std::filesystem::path> archives;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(TestData() / "fixtures")) {
    const std::string extension = entry.path().extension().string();
    const bool crafted = entry.path().parent_path().filename() == "ambiguous";
    if (!crafted && entry.is_regular_file() && (extension == ".zip" || extension == ".exe"))
      archives.push_back(entry.path());
  }
  return archives;
}

}  // namespace morvane::test
