// An item's text as a central directory entry gives it: its stored name,
// extra-field area and comment, and the name they decode to. The directory
// manager reads items so; an archive read forward reads its local headers
// and its central directory so too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

class Platform;
class TZADirArray;
struct TNameSettings;

// Keeps the text of item ItemNo of List, whose CentralDir is set, and names
// it: by a Unicode-name or Unicode Path field of Extra, else by its stored
// bytes when they are ASCII, else by them decoded (DecodeCentralDirName with
// the header's version made by and flag); its extra fields are interpreted
// as loading does (ApplyExtraFields). Name is a buffer reused from item to
// item.
void SetCentralDirItemText(TZADirArray& List, int32_t ItemNo, std::string_view Stored,
                           std::string_view Extra, std::string_view Comment, Platform& APlatform,
                           const TNameSettings& Names, std::u16string& Name);

}  // namespace morvane
