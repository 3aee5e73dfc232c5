// Turning an item's stored 8-bit name into its UTF-16 name: the OEM step,
// the UTF-8 test, the code-page conversions, and the Unicode-name extra
// field. Code pages are the platform's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

class Platform;
class TStream;

// What decides the names that lack the UTF-8 flag: the reader's settings.
struct TNameSettings {
  // They are in the OEM code page (unless made on Unix).
  bool OEMFileNames = true;
  // They are in this character set, whatever their host, as the platform
  // names it (Platform::KnowsCharset); empty: the code pages decide.
  std::u16string Charset;
};

// Whether the bytes are UTF-8 with at least one byte at or above 0x80; plain
// ASCII is not counted as UTF-8.
bool IsUtf8Name(std::string_view bytes);

// Decodes all the bytes as UTF-8 when they pass IsUtf8Name, else from the
// ANSI code page. Returns whether they were decoded as UTF-8.
bool PatchFileNameForRead(Platform& platform, std::string_view srcFileName,
                          std::u16string& dstFileName);

// The name of a central directory entry. Without the UTF-8 flag, in the
// chosen character set when there is one. Otherwise the OEM step, then
// PatchFileNameForRead; where the converted bytes are not UTF-8, the OEM
// code page's own characters are taken (OemToUtf16), so that a character
// the ANSI code page lacks is kept rather than replaced by a look-alike.
// Items made on Unix or OS X skip the OEM step: their tools store the
// locale's bytes, UTF-8 nowadays, and never an OEM code page.
std::u16string DecodeCentralDirName(Platform& platform, std::string_view bytes,
                                    uint16_t versionMadeBy, uint16_t genPurposeFlag,
                                    const TNameSettings& settings);

// The name of a local header found by the rebuild, up to the first zero
// byte: the chosen character set, or the OEM code page's characters when
// the OEM step applies, else the ANSI code page; no UTF-8 test.
std::u16string DecodeRebuiltName(Platform& platform, std::string_view bytes,
                                 uint16_t genPurposeFlag, const TNameSettings& settings);

// The name in the data of an Info-ZIP Unicode Path field: version 1, the
// CRC-32 of the stored name it was made for, then the name in UTF-8. False,
// and name untouched, when the version differs, the CRC-32 does not match
// storedName (the name was changed by a tool that ignored the field), or
// the name is empty or not UTF-8.
bool DecodeUnicodePathField(const unsigned char* data, size_t size, std::string_view storedName,
                            std::u16string& name);

// The data of a Unicode-name extra field: additional signature, a signed
// 32-bit count N of UTF-16 code units, then the N units, little-endian.
class TUnicodeExtendedInfo {
 public:
  // Reads the field from Size bytes at Data; false when it is malformed.
  bool Load(const unsigned char* Data, int64_t Size);
  // Reads the field from the start of Stream; false when it is malformed.
  bool LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

  const std::u16string& Name() const { return FName; }
  void SetName(const std::u16string& Value) { FName = Value; }

 private:
  std::u16string FName;
  int32_t FAdditionalSignature = 0;
};

}  // namespace morvane
