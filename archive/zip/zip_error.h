// The engine's failures as the reader's Error, and the reader's own codes.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "morvane/zip.h"

namespace morvane::zip {

// The code of a native error number, in category().
std::error_code NativeCode(int32_t Native);

// An Error with the engine's native number and its message.
Error EngineError(int32_t Native, const std::u16string& Message);

// Rethrows the exception in flight as an Error: an engine error with its
// native number; a file that cannot be opened as native 12 (the archive or
// a volume is missing) with the system's reason; any other error of the
// engine's stream layer as StreamNative, with its message. Errors that are
// not the engine's (memory) pass unchanged.
[[noreturn]] void RethrowAsError(int32_t StreamNative);

}  // namespace morvane::zip
