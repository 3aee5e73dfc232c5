// EZAException: the engine's one error type, and the plain errors the
// engine raises beside it.
#pragma once

#include "morvane/export.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "morvane/exception.h"
#include "morvane/za_const.h"

namespace morvane {

class TComponent;

// A format argument for the placeholders of a message: %s takes a string,
// %d an integer.
using TZAFormatArg = std::variant<std::u16string, int64_t>;

class MORVANE_API EZAException : public Exception {
 public:
  // Component, when given and named, prefixes the message with its name.
  // This form leaves any placeholder of the message untouched.
  EZAException(TZANativeError NativeErr, const TComponent* Component);
  EZAException(TZANativeError NativeErr, const std::vector<TZAFormatArg>& Args,
               const TComponent* Component);
  // The message followed by why the system refused ("... "<name>". <reason>").
  EZAException(TZANativeError NativeErr, const std::vector<TZAFormatArg>& Args,
               const std::u16string& Reason, const TComponent* Component);

  int32_t ErrorCode;
  TZANativeError NativeError;
};

// Formats Format with Args: "%s" and "%d" take the next argument; "%%" is a
// percent sign. A placeholder without an argument is kept as it stands.
MORVANE_API std::u16string ZAFormat(std::u16string_view Format,
                                    const std::vector<TZAFormatArg>& Args);

// The plain error Error, its text formatted with Args, to be thrown.
MORVANE_API Exception ZAPlainError(TZAPlainError Error, const std::vector<TZAFormatArg>& Args = {});

}  // namespace morvane
