// Where extraction writes: a folder the caller chose (the base, taken as
// it stands) and a name below it that comes from the archive, which the
// platform's confined calls create without following links.
#pragma once

#include <cstdint>
#include <string>

#include "morvane/platform.h"

namespace morvane {

class TComponent;

struct TOutputPlace {
  std::u16string Base;  // ends with "\"
  std::u16string Name;  // relative to Base

  std::u16string Path() const { return Base + Name; }
};

// A complete destination that the caller named: its folder and its name.
TOutputPlace PlaceOfPath(const std::u16string& Path);

// Throws the item failure NativeErr for Path. The reasons that only the
// confined call can know (a link on the way, a name the system cannot
// hold) are added to the message; other reasons the caller can find out
// from the path, as before.
[[noreturn]] void ThrowConfinedFailure(int32_t NativeErr, const std::u16string& Path,
                                       const TConfinedError& Error, const TComponent* Component);

}  // namespace morvane
