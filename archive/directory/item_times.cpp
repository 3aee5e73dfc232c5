#include "archive/directory/item_times.h"

#include "archive/directory/zip_records.h"
#include "morvane/file_helpers.h"

namespace morvane {

namespace {

// Extended timestamp: flags (1), then the modification time (4) when bit 0
// is set; the access and creation times that may follow are not used.
constexpr unsigned char kModTimePresent = 0x01;
constexpr size_t kTimestampModTimeEnd = 1 + 4;

// NTFS field: reserved (4), then attributes of tag (2), size (2) and data.
constexpr size_t kNtfsReservedSize = 4;
constexpr size_t kNtfsAttributeHeadSize = 2 + 2;
constexpr uint16_t kNtfsTimesTag = 1;
constexpr size_t kFileTimeSize = 8;
// FILETIME counts 100-ns ticks from 1601-01-01; Unix time starts 1970-01-01.
constexpr uint64_t kFileTimeTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;

const unsigned char* At(std::string_view data, size_t pos) {
  return reinterpret_cast<const unsigned char*>(data.data()) + pos;
}

}  // namespace

bool ExtendedTimestampModTime(std::string_view data, int64_t& unixTimeUtc) {
  if (data.size() < kTimestampModTimeEnd || (*At(data, 0) & kModTimePresent) == 0) return false;
  unixTimeUtc = static_cast<int32_t>(GetLE32(At(data, 1)));
  return true;
}

bool NtfsModTime(std::string_view data, int64_t& unixTimeUtc) {
  size_t pos = kNtfsReservedSize;
  while (data.size() >= pos && data.size() - pos >= kNtfsAttributeHeadSize) {
    const uint16_t tag = GetLE16(At(data, pos));
    const size_t size = GetLE16(At(data, pos + 2));
    pos += kNtfsAttributeHeadSize;
    if (data.size() - pos < size) return false;
    if (tag == kNtfsTimesTag && size >= kFileTimeSize) {
      // Below 2^64 / 10^7 seconds, so the difference always fits.
      const auto seconds = static_cast<int64_t>(static_cast<uint64_t>(GetLE64(At(data, pos))) /
                                                kFileTimeTicksPerSecond);
      unixTimeUtc = seconds - kSecondsFrom1601To1970;
      return true;
    }
    pos += size;
  }
  return false;
}

bool ItemLastWriteTime(Platform& platform, const TDirItem& item, int64_t& unixTimeUtc) {
  if (const int64_t exact = item.ModTimeUtc(); exact != kNoModTime) {
    unixTimeUtc = exact;
    return true;
  }
  return DosDateTimeToUtc(platform, item.CentralDir.lastModDate, item.CentralDir.lastModTime,
                          unixTimeUtc);
}

}  // namespace morvane
