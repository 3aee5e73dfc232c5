// What a Reader and a StreamReader do alike with their entries: the
// settings a call's Options give the core's batch, and the read of one
// entry into a sink.
#pragma once

#include <cstdint>
#include <filesystem>

#include "morvane/zip.h"

namespace morvane {
class Platform;
class TZAExtractor;
class TZAOutputSink;
struct TZAExtractSettings;
}  // namespace morvane

namespace morvane::zip {

class TReaderEvents;
class TReaderPasswords;

// The overwrite rule and links AOptions ask of an extraction.
void ApplyOptions(TZAExtractSettings& Settings, const Options& AOptions);
// Folder as the folder an extraction writes below, which must not be below
// a file: the work would fail on every entry, so it fails once, at once
// (Error, std::errc::not_a_directory).
void ExtractBelow(TZAExtractSettings& Settings, Platform& APlatform,
                  const std::filesystem::path& Folder);
// Dest as the base folder of an extraction of entries by their names, with
// their folders unless AOptions junk paths. Junking paths, the engine makes
// no folders, dest neither: it is made here when missing, and when it
// cannot be, each entry fails on its own.
void SetDestination(TZAExtractSettings& Settings, Platform& APlatform,
                    const std::filesystem::path& Dest, const Options& AOptions);

// Decodes AEntry, item ItemNo of the extractor's items, into an output of
// Sink, its password settled from those of Passwords. Throws Error on any
// failure: 67 when no password opened it, std::errc::operation_canceled
// when AOptions.progress cancelled.
void ReadEntryInto(TZAExtractor& Extractor, TReaderEvents& Events, TReaderPasswords& Passwords,
                   const Entry& AEntry, int32_t ItemNo, TZAOutputSink& Sink,
                   const Options& AOptions);

}  // namespace morvane::zip
