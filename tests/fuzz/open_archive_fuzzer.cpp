// Opens any bytes as an archive held in memory, walks its directory and
// tests its items, and aborts when the directory breaks its own rules: an
// overlapping item without another overlapping item to name, a name its
// index does not find, or a count mismatch that is not one. Seeds: tests/fixtures/directory/ and
// tests/fixtures/ambiguous/.
#include <cstddef>
#include <cstdint>

#include "archive/component/archiver_internals.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/extra_fields.h"
#include "fuzz_harness.h"
#include "morvane/zip_archiver.h"

namespace {

void Walk(const morvane::TZADirectory& dm) {
  const morvane::TZADirArray& dir = dm.CDir;
  int64_t total = 0;
  for (int32_t i = 0; i < dir.Count(); ++i) {
    const morvane::TDirItem& item = dir.GetItemPtr(i);
    const std::u16string name = item.Name();
    total += static_cast<int64_t>(name.size() + item.StoredName().size() + item.Comment().size() +
                                  morvane::ExtraFieldBlocks(item.ExtraFields()).size());
    total += item.Zip64ExtInfo().compSize != 0 || item.ModTimeUtc() != morvane::kNoModTime;
    // The index finds each name, at this item or a later one of that name.
    int32_t found = -1;
    if (!dir.FileExists(name, found) || found < i) __builtin_trap();
    if (!item.Overlaps) continue;
    const int32_t other = dir.OverlappedItem(i);
    if (other == i || other < 0 || other >= dir.Count() || !dir.GetItemPtr(other).Overlaps)
      __builtin_trap();
  }
  if (total < 0) __builtin_trap();
  if (!dm.Rebuilt && dm.CountMismatch != (dm.DeclaredCount != dir.Count())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  morvane::fuzz::WithMemoryArchive(morvane::Platform::Default(), data, size,
                                   [](morvane::TZipArchiver& arc) {
                                     Walk(*morvane::TZAArchiverInternals::Directory(arc));
                                     arc.TestFiles(u"*.*", morvane::DefaultSearchAttr, u"");
                                   });
  return 0;
}
