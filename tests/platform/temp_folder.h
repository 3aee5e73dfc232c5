// A fresh folder under the system's temporary folder, removed with all its
// content when the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "morvane/exception.h"

namespace morvane::test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "morvane-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp");
    }
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The system's path of the folder or of a name in it.
  std::string System(const std::string& name = "") const {
    return name.empty() ? path_ : path_ + "/" + name;
  }
  // The same as an engine path, with "\" separators.
  std::u16string Engine(const std::string& name = "") const {
    std::u16string result = FromUtf8(System(name));
    for (char16_t& c : result) {
      if (c == u'/') c = u'\\';
    }
    return result;
  }

 private:
  std::string path_;
};

}  // namespace morvane::test
