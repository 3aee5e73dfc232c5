#include "archive/extract/output_place.h"

#include "morvane/za_except.h"
#include "morvane/za_str_func.h"

namespace morvane {

TOutputPlace PlaceOfPath(const std::u16string& Path) {
  return TOutputPlace{ExtractFilePath(Path), ExtractFileName(Path), std::u16string()};
}

void ThrowConfinedFailure(TZANativeError NativeErr, const TOutputPlace& Place,
                          const std::u16string& Path, const TConfinedError& Error,
                          const TComponent* Component) {
  const bool refused =
      Error.Failure == TConfinedFailure::cfLink || Error.Failure == TConfinedFailure::cfBadName;
  if (!refused) throw EZAException(NativeErr, {Path}, Component);
  throw EZAException(NativeErr, {Place.Stored.empty() ? Path : Place.Stored}, Error.Reason,
                     Component);
}

}  // namespace morvane
