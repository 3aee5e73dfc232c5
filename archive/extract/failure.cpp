/*
 * Flattens engine and stream exceptions into the same failure record.
 */
#include "archive/extract/failure.h"

#include "morvane/exception.h"
#include "morvane/za_except.h"

namespace morvane {

TZAFailure ZAFailureOf(const EZAException& Error) {
  return {Error.NativeError, Error.ErrorCode,   Error.Message(),
          Error.Path,        Error.SystemError, Error.Named()};
}

// The caller's Native must index the table, which supplies the error code; path and system error
// stay empty.
TZAFailure ZAFailureOf(const EStreamError& Error, TZANativeError Native) {
  return {Native, ZANativeToErrorCode[Native].ErrorCode, Error.Message(), {}, {}, false};
}

}  // namespace morvane
