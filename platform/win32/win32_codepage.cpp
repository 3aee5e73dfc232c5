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

// Character sets by the names iconv gives them, for the code pages that
// have names of their own; the others go by number ("CP866").
struct TNamedCodePage {
  std::u16string_view name;
  UINT codePage;
};
constexpr TNamedCodePage kNamedCodePages[] = {
    {u"UTF-8", CP_UTF8},    {u"UTF8", CP_UTF8},      {u"KOI8-R", 20866},     {u"KOI8-U", 21866},
    {u"SHIFT_JIS", 932},    {u"SHIFT-JIS", 932},     {u"SJIS", 932},         {u"GBK", 936},
    {u"GB2312", 936},       {u"BIG5", 950},          {u"EUC-KR", 949},       {u"UHC", 949},
    {u"ISO-8859-1", 28591}, {u"LATIN1", 28591},      {u"ISO-8859-2", 28592}, {u"ISO-8859-5", 28595},
    {u"ISO-8859-7", 28597}, {u"ISO-8859-15", 28605}, {u"MACINTOSH", 10000},
};
constexpr std::u16string_view kNumberedPrefixes[] = {u"CP", u"IBM", u"WINDOWS-"};
// Code page numbers have at most five digits (65001).
constexpr size_t kMaxCodePageDigits = 5;

std::u16string AsciiUpper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

// The number that follows prefix in name, or 0.
UINT NumberAfter(std::u16string_view name, std::u16string_view prefix) {
  if (!name.starts_with(prefix)) return 0;
  const std::u16string_view digits = name.substr(prefix.size());
  if (digits.empty() || digits.size() > kMaxCodePageDigits ||
      digits.find_first_not_of(u"0123456789") != std::u16string_view::npos) {
    return 0;
  }
  UINT number = 0;
  for (const char16_t digit : digits) number = number * 10 + (digit - u'0');
  return number;
}

// The code page of a character set's name; 0 when the system has none.
UINT CodePageOf(const std::u16string& charset) {
  const std::u16string name = AsciiUpper(charset);
  UINT codePage = 0;
  for (const TNamedCodePage& named : kNamedCodePages) {
    if (name == named.name) codePage = named.codePage;
  }
  for (const std::u16string_view prefix : kNumberedPrefixes) {
    if (codePage == 0) codePage = NumberAfter(name, prefix);
  }
  return codePage != 0 && ::IsValidCodePage(codePage) ? codePage : 0;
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

// OemToAnsi converts through UTF-16 and puts the ANSI code page's
// look-alike where it lacks a character; decoding straight to UTF-16 keeps
// the character, and gives the same one wherever the ANSI code page has it.
std::u16string Win32Platform::OemToUtf16(std::string_view bytes) { return Decode(CP_OEMCP, bytes); }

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

bool Win32Platform::KnowsCharset(const std::u16string& charset) { return CodePageOf(charset) != 0; }

std::u16string Win32Platform::CharsetToUtf16(const std::u16string& charset,
                                             std::string_view bytes) {
  return Decode(CodePageOf(charset), bytes);
}

}  // namespace morvane
