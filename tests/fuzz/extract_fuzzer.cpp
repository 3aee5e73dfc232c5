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

#include "extraction_checks.h"
#include "fuzz_harness.h"
#include "morvane/zip_archiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  morvane::fuzz::ConfinedRun run("morvane_extract_fuzz_");
  morvane::fuzz::WithMemoryArchive(run.Platform(), data, size, [&](morvane::TZipArchiver& arc) {
    arc.SetBaseDir(run.Destination());
    arc.SetOnFileProgress([&](morvane::TZABaseArchiver&, const std::u16string&, double,
                              morvane::TZAProcessOperation, morvane::TZAProgressPhase phase,
                              bool&) {
      if (phase == morvane::ppStart) run.ItemStarts();
      if (phase == morvane::ppEnd) run.ItemEnded(false);
    });
    arc.SetOnProcessFileFailure([&](morvane::TZABaseArchiver&, const std::u16string&,
                                    morvane::TZAProcessOperation, int32_t, int32_t,
                                    const std::u16string&, morvane::TZAAction& action) {
      run.ItemEnded(true);
      action = morvane::fxaIgnore;
    });
    arc.ExtractFiles(u"*.*", morvane::DefaultSearchAttr, u"");
  });
  run.Check();
  return 0;
}
