#include "update_rule.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "display.h"
#include "morvane/file_helpers.h"
#include "morvane/platform.h"
#include "morvane/utf.h"

namespace morvane::zaunzip {
namespace {

int64_t SecondsOf(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// Whether the entry's time is its MS-DOS date and time (local time), that
// is, the archive keeps no exact one.
bool HasDosTimeOnly(const zip::Entry& entry, Platform& platform) {
  const uint32_t dos = entry.dos_time();
  const TCalendarTime local{
      static_cast<int>(1980 + (dos >> 25)), static_cast<int>((dos >> 21) & 15),
      static_cast<int>((dos >> 16) & 31),   static_cast<int>((dos >> 11) & 31),
      static_cast<int>((dos >> 5) & 63),    static_cast<int>((dos & 31) * 2)};
  int64_t seconds = 0;
  return platform.LocalToUtc(local, seconds) && seconds == SecondsOf(entry.mtime());
}

}  // namespace

bool IsNewerThanFile(const zip::Entry& entry, const std::filesystem::path& file) {
  Platform& platform = Platform::Default();
  const std::u8string bytes = file.u8string();
  int64_t fileTime = 0;
  // A file whose time cannot be read is taken as old as can be.
  if (!platform.GetLastWriteTime(ZAToBackslashes(FromUtf8Escaped(std::string_view(
                                     reinterpret_cast<const char*>(bytes.data()), bytes.size()))),
                                 fileTime))
    return true;
  if (HasDosTimeOnly(entry, platform)) fileTime += fileTime & 1;
  return SecondsOf(entry.mtime()) > fileTime;
}

std::filesystem::path FileOfEntry(const zip::Entry& entry, const std::u16string& destination,
                                  bool junkPaths) {
  std::u16string name = ZAToSlashes(FromUtf8Escaped(entry.name()));
  if (junkPaths) name = name.substr(name.find_last_of(u'/') + 1);
  return (destination.empty() ? std::filesystem::path(".") : ToPath(destination)) / ToPath(name);
}

}  // namespace morvane::zaunzip
