// The engine's failures as the reader's Error, and the reader's own codes.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "morvane/za_except.h"
#include "morvane/zip.h"

namespace morvane::zip {

// The code of a native error number, in category().
std::error_code NativeCode(int32_t Native);

// An Error with the engine error's native number and its message.
Error EngineError(const EZAException& Failure);

// The message of a failure of AEntry, native Native: the engine's Message,
// but for an entry of a method that the engine does not decode (whose
// decoding fails with 8, or 55 for Deflate64), a text naming the method.
std::string FailureText(const Entry& AEntry, int32_t Native, std::string Message);

// Rethrows the exception in flight as an Error: an engine error or a stream
// error with its native number and its message (as FailureText gives it,
// when it concerns AEntry); a failure of the platform below the engine that
// has no number (its cryptography, which only an item's decoding uses) as
// native 8. Errors that are not the engine's (memory) pass unchanged.
[[noreturn]] void RethrowAsError(const Entry* AEntry = nullptr);

// Call's result, or, when it fails with an Error, ec set and TOutcome().
template <class TOutcome, class TCall>
TOutcome WithoutThrowing(std::error_code& ec, TCall Call) {
  ec.clear();
  try {
    return Call();
  } catch (const Error& failure) {
    ec = failure.code();
  }
  return TOutcome();
}

// Call's result; what it raises (about AEntry, when given) as an Error.
template <class TCall>
auto AsError(TCall Call, const Entry* AEntry = nullptr) {
  try {
    return Call();
  } catch (...) {
    RethrowAsError(AEntry);
  }
}

}  // namespace morvane::zip
