/*
 * Builds exceptions that carry their text twice, as UTF-16 and as UTF-8, with fixed or
 * file-specific wording for stream errors.
 */
#include "morvane/exception.h"

#include <utility>

namespace morvane {

// The UTF-8 copy reads message_, as the parameter is already moved from; message_ must therefore
// be declared ahead of what_.
Exception::Exception(std::u16string message)
    : message_(std::move(message)), what_(ToUtf8(message_)) {}

Exception::~Exception() = default;

EReadError::EReadError() : EStreamError(u"Stream read error") {}

EWriteError::EWriteError() : EStreamError(u"Stream write error") {}

EFOpenError::EFOpenError(const std::u16string& fileName, const std::u16string& reason)
    : EStreamError(u"Cannot open file \"" + fileName + u"\". " + reason) {}

EFCreateError::EFCreateError(const std::u16string& fileName, const std::u16string& reason)
    : EStreamError(u"Cannot create file \"" + fileName + u"\". " + reason) {}

}  // namespace morvane
