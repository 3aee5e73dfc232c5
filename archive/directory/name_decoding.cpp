/*
 * Turns the stored name bytes of an entry into UTF-16. Both name decoders pass ASCII straight
 * through, then try the configured charset, then the OEM or ANSI code page; a set UTF-8 flag
 * switches the charset and OEM steps off. The two Unicode fields parsed here carry a name of their
 * own, which is handed out only when the field passes its checks.
 */
#include "archive/directory/name_decoding.h"

#include "archive/decode/crc32.h"
#include "archive/directory/host_system.h"
#include "archive/directory/zip_records.h"
#include "base/utf8.h"
#include "morvane/platform.h"
#include "morvane/streams.h"
#include "morvane/utf.h"

namespace morvane {

namespace {

// For ASCII only: where char is signed, a byte such as 0xE9 would widen to 0xFFE9, so callers test
// IsAscii first.
std::u16string Widen(std::string_view bytes) { return std::u16string(bytes.begin(), bytes.end()); }

std::string_view UpToFirstZero(std::string_view bytes) {
  const size_t zero = bytes.find('\0');
  return zero == std::string_view::npos ? bytes : bytes.substr(0, zero);
}

}  // namespace

bool IsUtf8Name(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  // Plain ASCII counts as not UTF-8, so a caller that accepts both has to test IsAscii as well.
  if (i == bytes.size()) return false;
  while (i < bytes.size()) {
    const size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool PatchFileNameForRead(Platform& platform, std::string_view srcFileName,
                          std::u16string& dstFileName) {
  if (IsUtf8Name(srcFileName)) {
    dstFileName = platform.Utf8ToUtf16(srcFileName);
    return true;
  }
  dstFileName = platform.AnsiToUtf16(srcFileName);
  return false;
}

namespace {

bool UsesCharset(const TNameSettings& settings, uint16_t genPurposeFlag) {
  return !settings.Charset.empty() && (genPurposeFlag & kFlagUtf8) == 0;
}

bool UsesOemStep(const TNameSettings& settings, uint16_t genPurposeFlag) {
  return settings.OEMFileNames && (genPurposeFlag & kFlagUtf8) == 0;
}

// The OEM code page's characters up to the first zero byte; the bytes from
// there on, which the OEM step leaves alone, from the ANSI code page.
std::u16string OemCharacters(Platform& platform, std::string_view bytes) {
  const std::string_view head = UpToFirstZero(bytes);
  // The zero byte itself belongs to the ANSI part: for "AB", a zero and "CD", the OEM page decodes
  // 2 bytes and the ANSI page 3.
  return platform.OemToUtf16(head) + platform.AnsiToUtf16(bytes.substr(head.size()));
}

}  // namespace

std::u16string DecodeCentralDirName(Platform& platform, std::string_view bytes,
                                    uint16_t versionMadeBy, uint16_t genPurposeFlag,
                                    const TNameSettings& settings) {
  if (IsAscii(bytes)) return Widen(bytes);
  if (UsesCharset(settings, genPurposeFlag)) {
    return platform.CharsetToUtf16(settings.Charset, bytes);
  }
  std::u16string name;
  // The UTF-8 flag is not proof of UTF-8 here: PatchFileNameForRead looks at the bytes and falls
  // back to ANSI when they are malformed.
  if (!UsesOemStep(settings, genPurposeFlag) || IsUnixHost(versionMadeBy)) {
    PatchFileNameForRead(platform, bytes, name);
    return name;
  }
  const std::string converted = platform.OemToAnsi(bytes);
  if (IsUtf8Name(converted)) return platform.Utf8ToUtf16(converted);
  // Decoded from the original bytes, not from converted, because characters the ANSI code page
  // lacks would be lost on the way through it.
  return OemCharacters(platform, bytes);
}

// Unlike DecodeCentralDirName, this ends the name at the first zero byte and looks neither at the
// host nor for UTF-8 sequences, so the same bytes can give another name.
std::u16string DecodeRebuiltName(Platform& platform, std::string_view bytes,
                                 uint16_t genPurposeFlag, const TNameSettings& settings) {
  const std::string_view stored = UpToFirstZero(bytes);
  if (IsAscii(stored)) return Widen(stored);
  if (UsesCharset(settings, genPurposeFlag)) {
    return platform.CharsetToUtf16(settings.Charset, stored);
  }
  if (UsesOemStep(settings, genPurposeFlag)) return platform.OemToUtf16(stored);
  return platform.AnsiToUtf16(stored);
}

bool DecodeUnicodePathField(const unsigned char* data, size_t size, std::string_view storedName,
                            std::u16string& name) {
  // Version (1), CRC-32 of the stored name (4), then the name.
  constexpr size_t kHeadSize = 1 + 4;
  constexpr unsigned char kVersion = 1;
  if (size <= kHeadSize || data[0] != kVersion) return false;
  // The preset goes in as the start value and is XORed out at the end, as standard CRC-32
  // requires. The sum ties the field to the stored name: after a rename that left the field alone,
  // it no longer matches and the field is ignored.
  const uint32_t crc =
      CRC32(kCrc32Preset, storedName.data(), static_cast<int64_t>(storedName.size())) ^
      kCrc32Preset;
  if (GetLE32(data + 1) != crc) return false;
  const std::string utf8(reinterpret_cast<const char*>(data) + kHeadSize, size - kHeadSize);
  if (!IsAscii(utf8) && !IsUtf8Name(utf8)) return false;
  name = FromUtf8(utf8);
  return true;
}

// --- TUnicodeExtendedInfo ----------------------------------------------------------

bool TUnicodeExtendedInfo::Load(const unsigned char* Data, int64_t Size) {
  TMemoryStream stream;
  stream.WriteBuffer(Data, Size);
  return LoadFromStream(stream);
}

bool TUnicodeExtendedInfo::LoadFromStream(TStream& Stream) {
  constexpr int64_t kHeadSize = 8;
  // Load has just written the bytes, which leaves the position at their end, so reading must start
  // over.
  Stream.SetPosition(0);
  unsigned char head[kHeadSize];
  if (Stream.Read(head, 4) != 4) return false;
  FAdditionalSignature = static_cast<int32_t>(GetLE32(head));
  if (GetLE32(head) != UnicodeAdditionalSignature) return false;
  if (Stream.Read(head + 4, 4) != 4) return false;
  const int32_t length = static_cast<int32_t>(GetLE32(head + 4));
  const int64_t byteCount = 2 * static_cast<int64_t>(length);
  // byteCount is 64-bit, so doubling the length cannot overflow, and checking it against the
  // stream comes before the allocation. A 20-byte stream has 12 bytes after the head and allows at
  // most 6 units; bytes beyond the name are accepted.
  if (length < 0 || Stream.Size() - kHeadSize < byteCount) return false;
  std::string units(static_cast<size_t>(byteCount), '\0');
  Stream.ReadBuffer(units.data(), byteCount);
  FName.resize(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    FName[i] = GetLE16(reinterpret_cast<const unsigned char*>(units.data()) + 2 * i);
  }
  return true;
}

void TUnicodeExtendedInfo::SaveToStream(TStream& Stream) const {
  std::string bytes;
  const auto put = [&](uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  // The layout LoadFromStream expects, low byte first: signature, count of UTF-16 units, units. A
  // two-unit name takes 4 + 4 + 4 = 12 bytes. Writing starts at the stream's current position,
  // while loading starts at 0.
  put(UnicodeAdditionalSignature, 4);
  put(static_cast<uint32_t>(FName.size()), 4);
  for (const char16_t unit : FName) put(unit, 2);
  Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace morvane
