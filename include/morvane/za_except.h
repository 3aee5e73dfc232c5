// EZAException: the engine's one error type, and the plain errors the
// engine raises beside it.
#pragma once

#include "morvane/export.h"

#include <cstdint>
#include <string>
#include <system_error>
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

  // The same error with Path and SystemError set, for raising.
  EZAException Concerning(std::u16string APath, std::error_code ASystemError = {}) const;
  // The same error as Component reports it: its message prefixed with the
  // component's name, unless a component named it already or Component has
  // no name.
  EZAException NamedBy(const TComponent& Component) const;
  // A component's name begins the message.
  bool Named() const { return named_; }

  int32_t ErrorCode;
  TZANativeError NativeError;
  // Our additions: the file or folder the message names (an engine path,
  // "\" between its folders), empty when the failure concerns none (the
  // item's data, or a stored name that breaks a rule); and the system's
  // error (errno or GetLastError, in std::system_category()), empty when
  // the system reported none.
  std::u16string Path;
  std::error_code SystemError;

 private:
  EZAException(const EZAException& Source, std::u16string Message, bool Named);

  bool named_;
};

// Formats Format with Args: "%s" and "%d" take the next argument; "%%" is a
// percent sign. A placeholder without an argument is kept as it stands.
MORVANE_API std::u16string ZAFormat(std::u16string_view Format,
                                    const std::vector<TZAFormatArg>& Args);

// The plain error Error, its text formatted with Args, to be thrown.
MORVANE_API Exception ZAPlainError(TZAPlainError Error, const std::vector<TZAFormatArg>& Args = {});

}  // namespace morvane
