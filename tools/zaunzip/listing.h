// The list command's output: the items selected by the archiver's FileMasks
// and ExclusionMasks, as a table for people or as JSON for scripts.
#pragma once

#include <cstdio>
#include <string>

#include "morvane/zip_archiver.h"

namespace morvane::zaunzip {

// REQUIRES: an open archive.
void WriteTable(TZABaseArchiver& archiver, std::FILE* out);

// One JSON object: {"archive", "directoryRebuilt", "items": [{"name", "size",
// "compressedSize", "ratio", "method", "modified", "crc", "encrypted",
// "directory"}]}. Names are UTF-8 as stored ("/" between folders); crc is
// eight hex digits; modified is the stored local time "YYYY-MM-DDThh:mm:ss".
// REQUIRES: an open archive.
void WriteJson(TZABaseArchiver& archiver, const std::string& archiveName,
              std::FILE* out);

}  // namespace morvane::zaunzip
