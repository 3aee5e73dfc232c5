#include "archive/extract/output_place.h"

#include "morvane/za_except.h"
#include "morvane/za_str_func.h"

namespace morvane {

TOutputPlace PlaceOfPath(const std::u16string& Path) {
  return TOutputPlace{ExtractFilePath(Path), ExtractFileName(Path)};
}

void ThrowConfinedFailure(int32_t NativeErr, const std::u16string& Path,
                          const TConfinedError& Error, const TComponent* Component) {
  const bool told =
      Error.Failure == TConfinedFailure::cfLink || Error.Failure == TConfinedFailure::cfBadName;
  if (!told) throw EZAException(NativeErr, {Path}, Component);
  throw EZAException(NativeErr, {Path}, Error.Reason, Component);
}

}  // namespace morvane
