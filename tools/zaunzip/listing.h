// The list command's output: the selected entries and the archive comment, as a table for people
// (names and comments made printable), as their names alone, or as JSON for scripts.
#pragma once

#include <cstdio>
#include <string>

#include "archive_source.h"
#include "morvane/zip.h"

namespace morvane::zaunzip {

// Each entry's comment is under its name, the archive comment at the end.
// Read forward, an entry has no comment (only the central directory holds
// one), and its sizes and CRC-32 are those of its data descriptor.
void WriteTable(ArchiveSource& archive, const zip::Options& selection, std::FILE* out);

// The names alone, one a line.
void WriteNames(ArchiveSource& archive, const zip::Options& selection, std::FILE* out);

// One JSON object: {"archive", "directoryRebuilt", "directoryCountMismatch",
// "comment", "items": [{"name", "size", "compressedSize", "ratio", "method",
// "modified", "crc", "encrypted", "directory", "comment", "unixMode"}]};
// read forward, the archive's "comment" comes after the "items", where the
// stream brings it.
// Names are UTF-8 as stored ("/" between folders), a byte of a name that is
// not UTF-8 as the lone surrogate "\udcNN"; crc is eight hex digits;
// modified is the stored local time "YYYY-MM-DDThh:mm:ss"; unixMode is the
// file type and permission bits in six octal digits ("100755"), or null for
// an item not made on Unix.
void WriteJson(ArchiveSource& archive, const zip::Options& selection,
               const std::string& archiveName, std::FILE* out);

}  // namespace morvane::zaunzip
