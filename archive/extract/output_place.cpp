#include "archive/extract/output_place.h"

#include "morvane/za_str_func.h"

namespace morvane {

TOutputPlace PlaceOfPath(const std::u16string& Path) {
  // The empty Stored makes ThrowConfinedFailure show the path even for a refused name.
  return TOutputPlace{ExtractFilePath(Path), ExtractFileName(Path), std::u16string()};
}

}  // namespace morvane
