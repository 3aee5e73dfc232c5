#include <iconv.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "morvane/exception.h"
#include "morvane/utf.h"
#include "platform/posix/posix_platform.h"

namespace morvane {

namespace {

constexpr const char* kUtf16 = "UTF-16LE";
constexpr char16_t kReplacement = 0xFFFD;
constexpr char kUnmappable = '?';

// One iconv conversion descriptor; invalid when iconv does not know a set.
class Converter {
 public:
  Converter(const std::string& to, const std::string& from)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (valid()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of [in, in + inLeft) as iconv accepts, appending the
  // result to out. Returns 0 when all was converted, else the errno that
  // stopped it (EILSEQ, EINVAL); in and inLeft then point at the offending
  // input.
  int Convert(const char*& in, size_t& inLeft, std::string& out) {
    char chunk[1024];
    while (inLeft > 0) {
      char* next = chunk;
      size_t room = sizeof(chunk);
      auto* source = const_cast<char*>(in);
      const size_t result = ::iconv(cd_, &source, &inLeft, &next, &room);
      const int error = result == static_cast<size_t>(-1) ? errno : 0;
      in = source;
      out.append(chunk, next);
      if (error != 0 && error != E2BIG) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset state
        return error;
      }
    }
    return 0;
  }

 private:
  iconv_t cd_;
};

std::u16string FromUtf16Bytes(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto low = static_cast<unsigned char>(bytes[i]);
    const auto high = static_cast<unsigned char>(bytes[i + 1]);
    text += static_cast<char16_t>(low | high << 8);
  }
  return text;
}

std::string ToUtf16Bytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

void AppendUnit(std::string& utf16Bytes, char16_t unit) {
  utf16Bytes += static_cast<char>(unit & 0xFF);
  utf16Bytes += static_cast<char>(unit >> 8);
}

constexpr char16_t kEscapeBase = 0xDC00;

bool IsUtf8Charset(const std::string& charset) {
  return charset == "UTF-8" || charset == "UTF8" || charset == "utf-8" || charset == "utf8";
}

// Decodes bytes of a character set; every byte it rejects becomes the lone
// surrogate U+DC00 + byte (every character set reads bytes below 0x80).
std::u16string Decode(const std::string& charset, std::string_view bytes) {
  std::u16string text;
  if (IsAscii(bytes)) return text.assign(bytes.begin(), bytes.end());
  if (IsUtf8Charset(charset)) return FromUtf8Escaped(bytes);
  Converter converter(kUtf16, charset);
  std::string utf16Bytes;
  const char* in = bytes.data();
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    if (!converter.valid() || converter.Convert(in, inLeft, utf16Bytes) != 0) {
      const auto byte = static_cast<unsigned char>(*in);
      AppendUnit(utf16Bytes,
                 byte < 0x80 ? kReplacement : static_cast<char16_t>(kEscapeBase + byte));
      ++in;
      --inLeft;
    }
  }
  return FromUtf16Bytes(utf16Bytes);
}

// U+FFFD in the converter's target set, or "?" when the set lacks it.
std::string ReplacementIn(Converter& converter) {
  std::string utf16Bytes;
  AppendUnit(utf16Bytes, kReplacement);
  const char* in = utf16Bytes.data();
  size_t inLeft = utf16Bytes.size();
  std::string encoded;
  if (converter.valid() && converter.Convert(in, inLeft, encoded) == 0) {
    return encoded;
  }
  return std::string(1, kUnmappable);
}

// Encodes text in a character set; a code unit the set cannot hold, or an
// unpaired surrogate, becomes "?" (U+FFFD where the set has it).
std::string Encode(const std::string& charset, std::u16string_view text) {
  std::string bytes;
  bool ascii = true;
  for (const char16_t c : text) ascii = ascii && c < 0x80;
  if (ascii) return bytes.assign(text.begin(), text.end());
  Converter converter(charset, kUtf16);
  const std::string utf16Bytes = ToUtf16Bytes(text);
  const char* in = utf16Bytes.data();
  size_t inLeft = utf16Bytes.size();
  std::string replacement;
  while (inLeft > 0) {
    if (!converter.valid() || converter.Convert(in, inLeft, bytes) != 0) {
      if (replacement.empty()) replacement = ReplacementIn(converter);
      bytes += replacement;
      in += 2;
      inLeft -= 2;
    }
  }
  return bytes;
}

bool CanConvert(const std::string& charset) {
  return Converter(kUtf16, charset).valid() && Converter(charset, kUtf16).valid();
}

}  // namespace

bool PosixPlatform::SetOemCharset(const std::string& name) {
  if (!CanConvert(name)) return false;
  oemCharset_ = name;
  return true;
}

bool PosixPlatform::SetAnsiCharset(const std::string& name) {
  if (!CanConvert(name)) return false;
  ansiCharset_ = name;
  return true;
}

std::string PosixPlatform::OemToAnsi(std::string_view bytes) {
  const size_t end = bytes.find('\0');
  if (end == std::string_view::npos) {
    return Encode(ansiCharset_, Decode(oemCharset_, bytes));
  }
  return Encode(ansiCharset_, Decode(oemCharset_, bytes.substr(0, end))) +
         std::string(bytes.substr(end));
}

std::u16string PosixPlatform::OemToUtf16(std::string_view bytes) {
  return Decode(oemCharset_, bytes);
}

std::u16string PosixPlatform::AnsiToUtf16(std::string_view bytes) {
  return Decode(ansiCharset_, bytes);
}

std::u16string PosixPlatform::Utf8ToUtf16(std::string_view bytes) { return FromUtf8Escaped(bytes); }

std::string PosixPlatform::Utf16ToAnsi(std::u16string_view text) {
  return Encode(ansiCharset_, text);
}

bool PosixPlatform::KnowsCharset(const std::u16string& charset) {
  // An empty name would be the locale's set.
  const std::string name = ToUtf8(charset);
  return !name.empty() && IsAscii(name) && Converter(kUtf16, name).valid();
}

std::u16string PosixPlatform::CharsetToUtf16(const std::u16string& charset,
                                             std::string_view bytes) {
  return Decode(ToUtf8(charset), bytes);
}

}  // namespace morvane
