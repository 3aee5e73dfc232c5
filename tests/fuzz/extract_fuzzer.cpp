// Opens any bytes as an archive held in memory and extracts every item into
// a fresh folder, then aborts when
//   - the engine asked the platform to create, change or delete anything
//     that is not below the destination folder, or anything now exists
//     beside the destination or above it (up to two levels), or
//   - an item failed and the file it was writing is not as it was before
//     (absent when there was none, else byte for byte the old one), unless
//     a later item of the same name succeeded, or
//   - a temporary output file is left anywhere below the destination.
// Seeds: tests/fixtures/extraction/, tests/fixtures/directory/ and
// tests/fixtures/ambiguous/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>

#include "fuzz_harness.h"
#include "morvane/utf.h"
#include "morvane/zip_archiver.h"
#include "platform/temporary_name.h"
#include "unique_temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The system's path: the bytes the platform makes of the engine's path,
// which need not be UTF-8.
fs::path Slashed(const std::u16string& path) {
  std::string bytes = morvane::ToUtf8Escaped(path);
  for (char& c : bytes)
    if (c == '\\') c = '/';
  return fs::path(bytes);
}

// The content of the regular file path, nullopt when there is none.
std::optional<std::string> ContentOf(const std::u16string& path) {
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

std::u16string Backslashed(const fs::path& path) {
  std::u16string text = path.u16string();
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

// The only entry of folder is named only.
void ExpectOnlyEntry(const fs::path& folder, const char* only) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != only) __builtin_trap();
}

// No temporary output file is left below folder.
void ExpectNoTemporary(const fs::path& folder) {
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored))
    if (morvane::IsTemporaryName(std::string_view(it->path().filename().native())))
      __builtin_trap();
}

struct Folders {
  fs::path root;  // root/a/b/out is the destination
  fs::path destination;
};

// Made once per process and removed at its exit; never destroyed, so the
// removal at exit always finds it.
const Folders& TheFolders() {
  static const Folders* folders = [] {
    fs::path root = morvane::test::CreateUniqueTempFolder("morvane_extract_fuzz_");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(TheFolders().root, ignored);
    });
    return new Folders{root, root / "a" / "b" / "out"};
  }();
  return *folders;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Folders& folders = TheFolders();
  std::error_code ignored;
  fs::remove_all(folders.root, ignored);
  fs::create_directories(folders.destination);
  ConfinedPlatform platform(Backslashed(folders.destination));

  // Whether the last item that wrote each output file failed.
  // The output files whose last item failed, with what they held before it.
  std::map<std::u16string, std::optional<std::string>> failedLast;
  morvane::fuzz::WithMemoryArchive(platform, data, size, [&](morvane::TZipArchiver& arc) {
    arc.SetBaseDir(Backslashed(folders.destination));
    arc.SetOnFileProgress([&](morvane::TZABaseArchiver&, const std::u16string&, double,
                              morvane::TZAProcessOperation, morvane::TZAProgressPhase phase,
                              bool&) {
      if (phase == morvane::ppStart) platform.current.clear();
      if (phase == morvane::ppEnd && !platform.current.empty()) failedLast.erase(platform.current);
    });
    arc.SetOnProcessFileFailure([&](morvane::TZABaseArchiver&, const std::u16string&,
                                    morvane::TZAProcessOperation, int32_t, int32_t,
                                    const std::u16string&, morvane::TZAAction& action) {
      if (!platform.current.empty()) failedLast.insert({platform.current, platform.before});
      action = morvane::fxaIgnore;
    });
    arc.ExtractFiles(u"*.*", morvane::DefaultSearchAttr, u"");
  });

  ExpectOnlyEntry(folders.root, "a");
  ExpectOnlyEntry(folders.root / "a", "b");
  ExpectOnlyEntry(folders.root / "a" / "b", "out");
  for (const auto& [path, before] : failedLast)
    if (ContentOf(path) != before) __builtin_trap();
  ExpectNoTemporary(folders.destination);
  return 0;
}
