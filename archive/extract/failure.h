// TZAFailure: an item's failure as the core reports it: its native number,
// the path it concerns, the system's error and the message.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "morvane/za_const.h"

namespace morvane {

class EStreamError;
class EZAException;

struct TZAFailure {
  TZANativeError NativeError = neInvalidCheckSum;
  int32_t ErrorCode = 0;
  // The engine's message, with the native number at its end.
  std::u16string Message;
  // The file or folder the message names (an engine path, "\\" between
  // folders); empty when it names none.
  std::u16string Path;
  // The system's error, when the system refused.
  std::error_code SystemError;
  // A component's name begins the message already.
  bool Named = false;
};

// The failure of an engine error.
TZAFailure ZAFailureOf(const EZAException& Error);
// The failure of a stream error, as native Native.
TZAFailure ZAFailureOf(const EStreamError& Error, TZANativeError Native);

}  // namespace morvane
