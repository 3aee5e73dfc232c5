// The system's common error base and the stream layer's errors.
//
// Every error the engine or its platform layer raises derives from
// Exception, which only carries a message. Engine failures are EZAException
// (za_except.h); failures of the stream layer (short reads, files that cannot
// be opened) are the stream errors below and pass through the engine
// unconverted, with the native number of what failed (za_const.h) for
// whoever reports them by number.
#pragma once

#include "morvane/export.h"

#include <exception>
#include <string>

#include "morvane/utf.h"

namespace morvane {

enum TZANativeError : int32_t;  // za_const.h

class MORVANE_API Exception : public std::exception {
 public:
  explicit Exception(std::u16string message);
  ~Exception() override;

  // The message as UTF-16, the engine's string type.
  const std::u16string& Message() const { return message_; }
  // The message as UTF-8, for std::exception users.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::u16string message_;
  std::string what_;
};

// Base of the stream layer's errors.
class MORVANE_API EStreamError : public Exception {
 public:
  EStreamError(std::u16string message, TZANativeError native);

  // What failed, as a native number: a file that cannot be opened (12) or
  // created (19) says so itself; a read or write that stopped short is the
  // failure of the work it stopped, which the engine sets where it knows
  // it (8, an item whose data cannot be read, until then; 48 while an
  // archive is opened).
  TZANativeError NativeError;
};

// A read returned fewer bytes than required: "Stream read error".
class MORVANE_API EReadError : public EStreamError {
 public:
  EReadError();
};

// A write stored fewer bytes than required: "Stream write error".
class MORVANE_API EWriteError : public EStreamError {
 public:
  EWriteError();
};

// A file could not be opened: "Cannot open file "<name>". <reason>".
class MORVANE_API EFOpenError : public EStreamError {
 public:
  EFOpenError(const std::u16string& fileName, const std::u16string& reason);
};

// A file could not be created: "Cannot create file "<name>". <reason>".
class MORVANE_API EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::u16string& fileName, const std::u16string& reason);
};

}  // namespace morvane
