/*
 * Turns engine exceptions into Error, a std::system_error whose code belongs to one category. A
 * catch block calls RethrowAsError, which throws the pending exception again, matches its type and
 * raises an Error with the native number and the message in UTF-8. For a bare code, the category
 * takes its text from the engine's table.
 */
#include "archive/zip/zip_error.h"

#include "morvane/exception.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane::zip {

namespace {

// The engine's table text of a native number, placeholders shown as "...".
std::string NativeText(int native) {
  // The number indexes one table whose result indexes the next, so the range is checked first;
  // message() can be handed any int.
  if (native < 0 || native > ZAMaxNativeError) return "Unknown error";
  const std::u16string_view text = ZAErrorMessages[ZANativeToErrorCode[native].ErrorCode];
  std::u16string shown;
  // "Disk %d" becomes "Disk ...", while a "%" at the end or before another letter is copied as it
  // is.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u's' || text[i + 1] == u'd')) {
      shown += u"...";
      ++i;
    } else {
      shown += text[i];
    }
  }
  return ToUtf8(shown);
}

class EngineCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "morvane.zip"; }
  std::string message(int native) const override { return NativeText(native); }
  std::error_condition default_error_condition(int native) const noexcept override {
    switch (native) {
      case neArchiveNotFound:
      case neItemNotFound:
        return std::errc::no_such_file_or_directory;
      case neDiskFull:
        return std::errc::no_space_on_device;
      default:
        return {native, *this};
    }
  }
};

}  // namespace

const std::error_category& category() noexcept {
  // One instance for all codes, because error codes compare their categories by address.
  static const EngineCategory instance;
  return instance;
}

Error::Error(std::error_code code, const std::string& message)
    : std::system_error(code, message), message_(message) {}

// system_error's own text would add the code's message to this one.
const char* Error::what() const noexcept { return message_.c_str(); }

std::error_code NativeCode(int32_t Native) { return {Native, category()}; }

Error EngineError(const EZAException& Failure) {
  return Error(NativeCode(Failure.NativeError), ToUtf8(Failure.Message()));
}

// Rewords just two errors, and those only for a method that is not decoded; a method without a
// name is shown by its number alone.
std::string FailureText(const Entry& AEntry, int32_t Native, std::string Message) {
  if ((Native != neInvalidCheckSum && Native != neDeflate64) || decodes(AEntry.method()))
    return Message;
  const std::string number = std::to_string(static_cast<int>(AEntry.method()));
  const std::string_view name = method_name(AEntry.method());
  const std::string method = name.empty() ? number : std::string(name) + " (" + number + ")";
  return ToUtf8(EZAException(static_cast<TZANativeError>(Native), {},
                             FromUtf8("The compression method " + method + " is not supported"),
                             nullptr)
                    .Message());
}

// Must run while an exception is being handled, as a bare throw without one ends the program. It
// does not return: other types, Error among them, pass through unchanged.
void RethrowAsError(const Entry* AEntry) {
  const auto text = [AEntry](int32_t native, const std::u16string& message) {
    return AEntry ? FailureText(*AEntry, native, ToUtf8(message)) : ToUtf8(message);
  };
  try {
    throw;
  } catch (const EZAException& e) {
    throw Error(NativeCode(e.NativeError), text(e.NativeError, e.Message()));
  } catch (const EStreamError& e) {
    throw Error(NativeCode(e.NativeError), text(e.NativeError, e.Message()));
  } catch (const Exception& e) {
    throw Error(NativeCode(neInvalidCheckSum), text(neInvalidCheckSum, e.Message()));
  }
}

}  // namespace morvane::zip
