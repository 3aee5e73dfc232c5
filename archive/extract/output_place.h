// Where extraction writes: a folder the caller chose (the base, taken as
// it stands) and a name below it that comes from the archive, which the
// platform's confined calls create without following links.
#pragma once

#include <string>

namespace morvane {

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

}  // namespace morvane
