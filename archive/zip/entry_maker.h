// TEntryMaker: an Entry of morvane::zip made from an item of the engine's
// directory, as a Reader lists it and as a StreamReader meets it.
//
// Many entries of an archive share one MS-DOS time, whose conversion from
// local time is the dearest part of making an entry: a run of entries with
// the same time converts it once. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvane/zip.h"

namespace morvane {
class Platform;
struct TDirItem;
}  // namespace morvane

namespace morvane::zip {

// An entry's name as the caller's bytes; an ASCII name is its stored bytes.
std::string EntryName(const TDirItem& Item);

class TEntryMaker {
 public:
  // Platform must outlive the maker.
  explicit TEntryMaker(Platform& APlatform) : platform_(APlatform) {}

  // The entry of Item, number Index of its reader.
  Entry Make(const TDirItem& Item, std::size_t Index);
  // Text stored in the system's 8-bit code page (comments), as UTF-8.
  std::string AnsiText(std::string_view Stored) const;

 private:
  std::optional<int64_t> TimeOf(const TDirItem& Item);

  Platform& platform_;
  bool haveLast_ = false;
  uint32_t lastDos_ = 0;
  std::optional<int64_t> last_;
};

}  // namespace morvane::zip
