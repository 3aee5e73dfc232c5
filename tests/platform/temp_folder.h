// A fresh folder under the system's temporary folder, removed with all its
// content when the test ends.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "morvane/exception.h"
#include "unique_temp_folder.h"

namespace morvane::test {

class TempFolder {
 public:
  TempFolder() : path_(CreateUniqueTempFolder("morvane-").string()) {}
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

  // A file of the folder, byte for byte.
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(System(name), std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(System(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

}  // namespace morvane::test
