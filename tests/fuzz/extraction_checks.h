// What the fuzz targets that extract share: a platform that aborts on any
// change the engine asks for outside the destination folder and remembers
// the output file of the item in progress with what stood there before, the
// folders each run extracts into, and the checks of them afterwards.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "morvane/platform.h"
#include "morvane/utf.h"
#include "platform/temporary_name.h"
#include "unique_temp_folder.h"

namespace morvane::fuzz {

namespace fs = std::filesystem;

// The system's path: the bytes the platform makes of the engine's path,
// which need not be UTF-8.
inline fs::path Slashed(const std::u16string& path) {
  std::string bytes = morvane::ToUtf8Escaped(path);
  for (char& c : bytes)
    if (c == '\\') c = '/';
  return fs::path(bytes);
}

// The content of the regular file path, nullopt when there is none.
inline std::optional<std::string> ContentOf(const std::u16string& path) {
  const fs::path file = Slashed(path);
  if (!fs::is_regular_file(fs::symlink_status(file))) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr uint16_t kAccessBits = 0x0003;

// Aborts on every change the engine asks for outside the destination, by
// path or below a base folder, and remembers the output file the current
// item writes and what stood there before.
class ConfinedPlatform : public morvane::PlatformWrapper {
 public:
  explicit ConfinedPlatform(std::u16string base)
      : PlatformWrapper(morvane::Platform::Default()), base_(std::move(base)) {}

  std::unique_ptr<morvane::PlatformFile> OpenFile(const std::u16string& path,
                                                  uint16_t mode) override {
    if (mode == morvane::fmCreate || (mode & kAccessBits) != morvane::fmOpenRead) {
      Check(path);
      current = path;
      before = std::nullopt;  // written in place: a failure leaves no file
    }
    return target().OpenFile(path, mode);
  }
  bool CreateDir(const std::u16string& path) override {
    Check(path);
    return target().CreateDir(path);
  }
  bool DeleteFile(const std::u16string& path) override {
    Check(path);
    return target().DeleteFile(path);
  }
  bool SetFileAttr(const std::u16string& path, uint32_t attr) override {
    Check(path);
    return target().SetFileAttr(path, attr);
  }
  bool SetLastWriteTime(const std::u16string& path, int64_t unixTimeUtc) override {
    Check(path);
    return target().SetLastWriteTime(path, unixTimeUtc);
  }
  std::unique_ptr<morvane::PlatformFile> OpenConfinedFolder(
      morvane::ConfinedFolders* folders, const std::u16string& base, const std::u16string& name,
      bool create, morvane::TConfinedError& error) override {
    if (create) CheckConfined(base, name);
    return target().OpenConfinedFolder(folders, base, name, create, error);
  }
  std::unique_ptr<morvane::PlatformFile> CreateConfinedFile(
      morvane::ConfinedFolders* folders, const std::u16string& base, const std::u16string& name,
      bool replace, morvane::TConfinedError& error) override {
    current = CheckConfined(base, name);
    before = ContentOf(current);
    return target().CreateConfinedFile(folders, base, name, replace, error);
  }
  bool CreateConfinedLink(morvane::ConfinedFolders* folders, const std::u16string& base,
                          const std::u16string& name, const std::u16string& linkTarget,
                          bool replace, morvane::TConfinedError& error) override {
    CheckConfined(base, name);
    return target().CreateConfinedLink(folders, base, name, linkTarget, replace, error);
  }
  bool DeleteConfinedFile(morvane::ConfinedFolders* folders, const std::u16string& base,
                          const std::u16string& name) override {
    CheckConfined(base, name);
    return target().DeleteConfinedFile(folders, base, name);
  }

  // The output file of the item in progress, empty before it is created,
  // and its content before (nullopt: no file stood there).
  std::u16string current;
  std::optional<std::string> before;

 private:
  // Below base_ and with no ".." component on the way.
  void Check(const std::u16string& path) const {
    if (!path.starts_with(base_ + u'\\')) __builtin_trap();
    if ((path + u'\\').find(u"\\..\\") != std::u16string::npos) __builtin_trap();
  }

  // The base is the destination and the name stays below it; returns the
  // whole path.
  std::u16string CheckConfined(const std::u16string& base, const std::u16string& name) const {
    std::u16string path = base;
    if (!path.ends_with(u'\\')) path += u'\\';
    if (path != base_ + u'\\' || (!name.empty() && name[0] == u'\\')) __builtin_trap();
    path += name;
    Check(path);
    return path;
  }

  std::u16string base_;
};

inline std::u16string Backslashed(const fs::path& path) {
  std::u16string text = path.u16string();
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

// The only entry of folder is named only.
inline void ExpectOnlyEntry(const fs::path& folder, const char* only) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != only) __builtin_trap();
}

// No temporary output file is left below folder.
inline void ExpectNoTemporary(const fs::path& folder) {
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
    if (morvane::IsTemporaryName(std::string_view(it->path().filename().native())))
      __builtin_trap();
}

// One run of a target that extracts into root/a/b/out, made afresh below a
// folder that lives as long as the process (removed at its exit): the
// platform that watches the engine, and the checks afterwards.
class ConfinedRun {
 public:
  explicit ConfinedRun(const char* prefix)
      : root_(Root(prefix)),
        destination_(root_ / "a" / "b" / "out"),
        platform_(Backslashed(destination_)) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::create_directories(destination_);
  }

  std::u16string Destination() const { return Backslashed(destination_); }
  const fs::path& DestinationPath() const { return destination_; }
  ConfinedPlatform& Platform() { return platform_; }

  // The next item starts; it ended, failed or not.
  void ItemStarts() { platform_.current.clear(); }
  void ItemEnded(bool failed) {
    if (platform_.current.empty()) return;
    if (failed) {
      failedLast_.insert({platform_.current, platform_.before});
    } else {
      failedLast_.erase(platform_.current);
    }
  }

  // Aborts when anything stands beside the destination or above it (up to
  // two levels), when a file whose last item failed is not as it was
  // before that item, or when a temporary output is left below it.
  void Check() const {
    ExpectOnlyEntry(root_, "a");
    ExpectOnlyEntry(root_ / "a", "b");
    ExpectOnlyEntry(root_ / "a" / "b", "out");
    for (const auto& [path, before] : failedLast_)
      if (ContentOf(path) != before) __builtin_trap();
    ExpectNoTemporary(destination_);
  }

 private:
  // Made once per process; never destroyed, so the removal at exit finds it.
  static const fs::path& Root(const char* prefix) {
    static const fs::path* root = [prefix] {
      auto* made = new fs::path(morvane::test::CreateUniqueTempFolder(prefix));
      std::atexit([] {
        std::error_code ignored;
        fs::remove_all(*root, ignored);
      });
      return made;
    }();
    return *root;
  }

  const fs::path root_;
  const fs::path destination_;
  ConfinedPlatform platform_;
  // The output files whose last item failed, with what they held before it.
  std::map<std::u16string, std::optional<std::string>> failedLast_;
};

}  // namespace morvane::fuzz
