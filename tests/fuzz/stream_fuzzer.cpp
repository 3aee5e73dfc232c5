// Reads any bytes as an archive read forward (morvane::zip::StreamReader,
// as from a pipe) and extracts every entry into a fresh folder, replacing
// what an earlier entry wrote, then aborts when
//   - the engine asked the platform to create, change or delete anything
//     that is not below the destination folder, or anything now exists
//     beside the destination or above it (up to two levels), or
//   - an entry failed and the file it was writing is not as it was before
//     (absent when there was none, else byte for byte the old one), unless
//     a later entry of the same name succeeded, or
//   - a temporary output file is left anywhere below the destination, or
//   - the report does not count each entry it names.
// Seeds: tests/fixtures/stream/, tests/fixtures/extraction/,
// tests/fixtures/directory/ and tests/fixtures/ambiguous/.
#include <cstddef>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>

#include "extraction_checks.h"
#include "morvane/zip_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace zip = morvane::zip;
  morvane::fuzz::ConfinedRun run("morvane_stream_fuzz_");
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  zip::StreamOptions stream;
  stream.platform = &run.Platform();
  zip::Options options;
  options.overwrite = zip::Overwrite::replace;
  options.password = [](const zip::Entry&) { return std::optional<std::string>("secret"); };
  // Asked of each entry right before it is extracted.
  options.filter = [&run](const zip::Entry&) {
    run.ItemStarts();
    return true;
  };
  options.finished = [&run](const zip::Entry&, const zip::Problem* problem) {
    run.ItemEnded(problem != nullptr && !problem->skipped);
  };
  try {
    zip::StreamReader reader(in, stream);
    const zip::Report report = reader.extract_all(run.DestinationPath(), options);
    if (report.problems.size() > report.failed + report.skipped) __builtin_trap();
  } catch (const zip::Error&) {
  } catch (const std::bad_alloc&) {
  }
  run.Check();
  return 0;
}
