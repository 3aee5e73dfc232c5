// Opens any bytes as an archive held in memory, walks its directory and
// tests its items. Seeds: tests/fixtures/directory/.
#include <cstddef>
#include <cstdint>

#include "archive/dir_manager.h"
#include "archive/extra_fields.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/zip_archiver.h"

namespace {

// Answers every prompt with the choice that changes nothing, so a run
// never waits for a user.
class SilentPlatform : public morvane::PlatformWrapper {
 public:
  SilentPlatform() : PlatformWrapper(morvane::Platform::Default()) {}
  morvane::TModalResult MessageDialog(const std::u16string&,
                                      morvane::TMsgDlgButtons) override {
    return morvane::TModalResult::mrCancel;
  }
  bool PasswordDialog(const std::u16string&, const std::u16string&,
                      std::u16string&) override {
    return false;
  }
};

void Walk(const morvane::TZADirArray& dir) {
  int64_t total = 0;
  for (int32_t i = 0; i < dir.Count(); ++i) {
    const morvane::TDirItem& item = dir.GetItemPtr(i);
    total += static_cast<int64_t>(item.Name.size() + item.Comment.size() +
                                  morvane::ExtraFieldBlocks(item.ExtraFields).size());
  }
  if (total < 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentPlatform platform;
  morvane::TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  morvane::TZipArchiver arc(nullptr, platform);
  arc.SetExtractCorruptedFiles(false);
  try {
    arc.OpenArchive(&stream, false);
    Walk(arc.DirManager()->CDir);
    arc.TestFiles(u"*.*", morvane::DefaultSearchAttr, u"");
  } catch (const morvane::Exception&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
