#include <climits>
#include <string>
#include <string_view>

#include "platform/win32/windows_api.h"
#include "platform/win32/win32_platform.h"

namespace morvane {

namespace {

// The conversion calls count in int; engine strings come from 16-bit
// length fields and never reach this, but nothing may overflow.
int ClampedLength(size_t length) { return length > INT_MAX ? INT_MAX : static_cast<int>(length); }

// Without MB_ERR_INVALID_CHARS the system replaces what it cannot decode
// (U+FFFD for UTF-8, the code page's default character otherwise).
std::u16string Decode(UINT codePage, std::string_view bytes) {
  const int inLength = ClampedLength(bytes.size());
  if (inLength == 0) return std::u16string();
  const int outLength = ::MultiByteToWideChar(codePage, 0, bytes.data(), inLength, nullptr, 0);
  std::wstring text(outLength > 0 ? outLength : 0, L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), inLength, text.data(), outLength);
  return FromWide(text);
}

}  // namespace

std::string Win32Platform::OemToAnsi(std::string_view bytes) {
  std::string result(bytes);
  const size_t end = result.find('\0');
  const size_t length = end == std::string::npos ? result.size() : end;
  if (length > 0) {
    // Same length in both code pages, so the conversion can work in place.
    ::OemToCharBuffA(result.data(), result.data(), static_cast<DWORD>(ClampedLength(length)));
  }
  // The system maps a few OEM control bytes to symbols (0x14 to a pilcrow);
  // ASCII bytes keep their meaning in names.
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) result[i] = bytes[i];
  }
  return result;
}

std::u16string Win32Platform::AnsiToUtf16(std::string_view bytes) { return Decode(CP_ACP, bytes); }

std::u16string Win32Platform::Utf8ToUtf16(std::string_view bytes) { return Decode(CP_UTF8, bytes); }

// Without WC_NO_BEST_FIT_CHARS the system would put a look-alike for what
// the code page lacks ("O" for an omega): a typed password would then match
// an archive whose password has a different character there. "?" instead.
std::string Win32Platform::Utf16ToAnsi(std::u16string_view text) {
  const std::wstring wide = ToWide(text);
  const int inLength = ClampedLength(wide.size());
  if (inLength == 0) return std::string();
  const int outLength = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), inLength,
                                              nullptr, 0, nullptr, nullptr);
  std::string bytes(outLength > 0 ? outLength : 0, '\0');
  ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), inLength, bytes.data(),
                        outLength, nullptr, nullptr);
  return bytes;
}

}  // namespace morvane
