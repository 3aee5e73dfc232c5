// EZAException: the engine's one error type.
#pragma once

#include "morvane/export.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "morvane/exception.h"

namespace morvane {

class TComponent;

// A format argument for the placeholders of a message: %s takes a string,
// %d an integer.
using TZAFormatArg = std::variant<std::u16string, int64_t>;

class MORVANE_API EZAException : public Exception {
 public:
  // Component, when given and named, prefixes the message with its name.
  // This form leaves any placeholder of the message untouched.
  EZAException(int32_t NativeErr, const TComponent* Component);
  EZAException(int32_t NativeErr, const std::vector<TZAFormatArg>& Args,
               const TComponent* Component);
  // The message followed by why the system refused ("... "<name>". <reason>").
  EZAException(int32_t NativeErr, const std::vector<TZAFormatArg>& Args,
               const std::u16string& Reason, const TComponent* Component);

  int32_t ErrorCode;
  int32_t NativeError;
};

// Formats Format with Args: "%s" and "%d" take the next argument; "%%" is a
// percent sign. A placeholder without an argument is kept as it stands.
MORVANE_API std::u16string ZAFormat(std::u16string_view Format,
                                    const std::vector<TZAFormatArg>& Args);

}  // namespace morvane
