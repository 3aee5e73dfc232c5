/*
 * Builds the exceptions the engine throws, with their complete text. A constructor maps the native
 * number to an error code, takes that code's message, fills in the arguments and adds reason,
 * component name and native number. Concerning and NamedBy leave the exception they are called on
 * unchanged and return an extended copy, so an error can gain details on its way up.
 */
#include "morvane/za_except.h"

#include <algorithm>
#include <utility>

#include "morvane/component.h"
#include "morvane/za_const.h"

namespace morvane {

namespace {

std::u16string ArgText(const TZAFormatArg& arg) {
  if (const auto* text = std::get_if<std::u16string>(&arg)) return *text;
  // The digits and a minus sign are ASCII, so widening them char by char is exact.
  const std::string digits = std::to_string(std::get<int64_t>(arg));
  return std::u16string(digits.begin(), digits.end());
}

int32_t ErrorCodeOf(TZANativeError nativeErr) {
  for (const auto& pair : ZANativeToErrorCode) {
    if (pair.NativeError == nativeErr) return pair.ErrorCode;
  }
  // Reached for a number that no pair lists, so BuildMessage still gets a usable index.
  return ErUnknownError;
}

// The native number in at least five digits with leading zeros.
std::u16string NativeNumberText(TZANativeError nativeErr) {
  std::string digits = std::to_string(nativeErr);
  // Pads with spaces that the next line turns into zeros: 67 becomes 00067, while six digits stay
  // as they are.
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), ' ');
  std::replace(digits.begin(), digits.end(), ' ', '0');
  return std::u16string(digits.begin(), digits.end());
}

// For native error 11, argument a.zip, reason "Access denied" and a component named Zip the result
// is: Zip: File "a.zip" not found. Access denied - Native error: 00011. The reason is added after
// formatting, so a percent sign in it stays plain text.
std::u16string BuildMessage(TZANativeError nativeErr, const std::vector<TZAFormatArg>* args,
                            const TComponent* component, const std::u16string& reason = u"") {
  std::u16string message(ZAErrorMessages[ErrorCodeOf(nativeErr)]);
  if (args != nullptr) message = ZAFormat(message, *args);
  if (!reason.empty()) message += u". " + reason;
  if (component != nullptr && !component->Name().empty()) {
    message = component->Name() + u": " + message;
  }
  return message + u" - Native error: " + NativeNumberText(nativeErr);
}

// Must remain the same test as in BuildMessage, so that named_ tells whether the message already
// starts with a name.
bool HasName(const TComponent* component) {
  return component != nullptr && !component->Name().empty();
}

}  // namespace

// One pass over Format; inserted text is not scanned again. A mark without an argument left stays
// as written: "%s of %d" with the single argument a gives "a of %d".
std::u16string ZAFormat(std::u16string_view Format, const std::vector<TZAFormatArg>& Args) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < Format.size(); ++i) {
    const char16_t c = Format[i];
    if (c == u'%' && i + 1 < Format.size()) {
      const char16_t kind = Format[i + 1];
      if (kind == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      if ((kind == u's' || kind == u'd') && next < Args.size()) {
        out += ArgText(Args[next++]);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

EZAException::EZAException(TZANativeError NativeErr, const TComponent* Component)
    : Exception(BuildMessage(NativeErr, nullptr, Component)),
      ErrorCode(ErrorCodeOf(NativeErr)),
      NativeError(NativeErr),
      named_(HasName(Component)) {}

EZAException::EZAException(TZANativeError NativeErr, const std::vector<TZAFormatArg>& Args,
                           const TComponent* Component)
    : Exception(BuildMessage(NativeErr, &Args, Component)),
      ErrorCode(ErrorCodeOf(NativeErr)),
      NativeError(NativeErr),
      named_(HasName(Component)) {}

EZAException::EZAException(TZANativeError NativeErr, const std::vector<TZAFormatArg>& Args,
                           const std::u16string& Reason, const TComponent* Component)
    : Exception(BuildMessage(NativeErr, &Args, Component, Reason)),
      ErrorCode(ErrorCodeOf(NativeErr)),
      NativeError(NativeErr),
      named_(HasName(Component)) {}

EZAException::EZAException(const EZAException& Source, std::u16string Message, bool Named)
    : Exception(std::move(Message)),
      ErrorCode(Source.ErrorCode),
      NativeError(Source.NativeError),
      Path(Source.Path),
      SystemError(Source.SystemError),
      named_(Named) {}

EZAException EZAException::Concerning(std::u16string APath, std::error_code ASystemError) const {
  EZAException result(*this);
  result.Path = std::move(APath);
  result.SystemError = ASystemError;
  return result;
}

// The first name given stays: an exception passing through a second named component comes back as
// a plain copy.
EZAException EZAException::NamedBy(const TComponent& Component) const {
  if (named_ || !HasName(&Component)) return *this;
  // The name comes first, before everything else of the message.
  return EZAException(*this, Component.Name() + u": " + Message(), true);
}

Exception ZAPlainError(TZAPlainError Error, const std::vector<TZAFormatArg>& Args) {
  return Exception(ZAFormat(ZAPlainErrorMessages[Error], Args));
}

}  // namespace morvane
