/*
 * Builds the message of an error and, for stream errors, the native number it carries: derived
 * constructors format the text and pass both down to the base, which converts the text to UTF-8
 * once, at construction.
 */
#include "morvane/exception.h"

#include <utility>

#include "morvane/za_const.h"

namespace morvane {

// what_ reads message_, not the moved-from parameter, so message_ must stay declared before what_.
Exception::Exception(std::u16string message)
    : message_(std::move(message)), what_(ToUtf8(message_)) {}

Exception::~Exception() = default;

EStreamError::EStreamError(std::u16string message, TZANativeError native)
    : Exception(std::move(message)), NativeError(native) {}

EReadError::EReadError() : EStreamError(u"Stream read error", neInvalidCheckSum) {}

EWriteError::EWriteError() : EStreamError(u"Stream write error", neInvalidCheckSum) {}

EFOpenError::EFOpenError(const std::u16string& fileName, const std::u16string& reason)
    : EStreamError(u"Cannot open file \"" + fileName + u"\". " + reason, neArchiveNotFound) {}

EFCreateError::EFCreateError(const std::u16string& fileName, const std::u16string& reason)
    : EStreamError(u"Cannot create file \"" + fileName + u"\". " + reason, neCannotCreateFile) {}

}  // namespace morvane
