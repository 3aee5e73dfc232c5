// The system an item was made on, from the high byte of its "version made
// by" word, and what that tells the reader about the item's name and its
// external attributes.
#pragma once

#include <cstdint>

#include "archive/directory/zip_records.h"

namespace morvane {

constexpr uint8_t kHostUnix = 3;
constexpr uint8_t kHostOsX = 19;

constexpr uint8_t MadeByHost(uint16_t versionMadeBy) {
  return static_cast<uint8_t>(versionMadeBy >> 8);
}

// Unix and OS X tools store names in the bytes of the system's locale,
// UTF-8 nowadays, and never in an OEM code page.
constexpr bool IsUnixHost(uint16_t versionMadeBy) {
  return MadeByHost(versionMadeBy) == kHostUnix || MadeByHost(versionMadeBy) == kHostOsX;
}

// The file type and permission bits (st_mode) that Unix tools keep in the
// high half of the external attributes. False for items of other hosts and
// when the high half is empty (some tools leave it so).
constexpr bool ItemUnixMode(const TZAZipCentralDir& header, uint32_t& mode) {
  if (!IsUnixHost(header.versionMadeBy) || (header.externalAttr >> 16) == 0) return false;
  mode = header.externalAttr >> 16;
  return true;
}

// The file type bits of a Unix mode.
constexpr uint32_t kUnixFileTypeMask = 0170000;
constexpr uint32_t kUnixRegularFile = 0100000;
constexpr uint32_t kUnixSymLink = 0120000;

// An item made on Unix from a symbolic link: its data is the link's target.
constexpr bool IsUnixSymLink(const TZAZipCentralDir& header) {
  uint32_t mode = 0;
  return ItemUnixMode(header, mode) && (mode & kUnixFileTypeMask) == kUnixSymLink;
}

}  // namespace morvane
