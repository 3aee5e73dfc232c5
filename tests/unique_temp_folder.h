// A new, empty folder below the system's temporary folder, for tests that
// write files. Folder creation is the atomic step that makes the name
// unique, so test programs running side by side never share a folder; it
// works the same on every platform (there is no mkdtemp on Windows).
#pragma once

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace morvane::test {

// REQUIRES: prefix is a plain file name part. The caller removes the folder.
inline std::filesystem::path CreateUniqueTempFolder(const std::string& prefix) {
  constexpr int kAttempts = 100;
  static std::mt19937_64 random{std::random_device{}()};
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof(suffix), "%016llx", static_cast<unsigned long long>(random()));
    std::filesystem::path candidate = temp / (prefix + suffix);
    if (std::filesystem::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("no unique temporary folder for " + prefix);
}

}  // namespace morvane::test
