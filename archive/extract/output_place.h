// Where extraction writes: a folder the caller chose (the base, taken as
// it stands) and a name below it that comes from the archive, which the
// platform's confined calls create without following links.
#pragma once

#include <cstdint>
#include <string>

#include "morvane/platform.h"
#include "morvane/za_const.h"

namespace morvane {

class TComponent;

struct TOutputPlace {
  std::u16string Base;  // ends with "\"
  std::u16string Name;  // relative to Base
  // The item's name as the archive stores it, when Name comes from it;
  // empty when the caller named the place.
  std::u16string Stored = {};

  std::u16string Path() const { return Base + Name; }
};

// A complete destination that the caller named: its folder and its name.
TOutputPlace PlaceOfPath(const std::u16string& Path);

// Throws the item failure NativeErr about Path, the file or folder of Place
// that could not be made. A name refused as unsafe (a link on the way, a
// name the system cannot hold) is shown as stored, with the reason; any
// other failure shows Path, whose reason the caller can find out from it.
[[noreturn]] void ThrowConfinedFailure(TZANativeError NativeErr, const TOutputPlace& Place,
                                       const std::u16string& Path, const TConfinedError& Error,
                                       const TComponent* Component);

}  // namespace morvane
