// Opens any bytes as an archive held in memory, walks its directory and
// tests its items. Seeds: tests/fixtures/directory/.
#include <cstddef>
#include <cstdint>

#include "archive/component/archiver_internals.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/extra_fields.h"
#include "fuzz_harness.h"
#include "morvane/zip_archiver.h"

namespace {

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
  morvane::fuzz::WithMemoryArchive(morvane::Platform::Default(), data, size,
                                   [](morvane::TZipArchiver& arc) {
                                     Walk(morvane::TZAArchiverInternals::DirManager(arc)->CDir);
                                     arc.TestFiles(u"*.*", morvane::DefaultSearchAttr, u"");
                                   });
  return 0;
}
