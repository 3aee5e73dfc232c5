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

// Converts the bytes from the OEM to the ANSI code page when OEM names are
// in use and the flag does not mark the name as UTF-8.
std::string ApplyOemStep(Platform& platform, std::string_view bytes, uint16_t genPurposeFlag,
                         bool oemFileNames);

// Whether the bytes are UTF-8 with at least one byte at or above 0x80; plain
// ASCII is not counted as UTF-8.
bool IsUtf8Name(std::string_view bytes);

// Decodes all the bytes as UTF-8 when they pass IsUtf8Name, else from the
// ANSI code page. Returns whether they were decoded as UTF-8.
bool PatchFileNameForRead(Platform& platform, std::string_view srcFileName,
                          std::u16string& dstFileName);

// The name of a central directory entry: OEM step, then PatchFileNameForRead.
// Items made on Unix or OS X skip the OEM step: their tools store the
// locale's bytes, UTF-8 nowadays, and never an OEM code page.
std::u16string DecodeCentralDirName(Platform& platform, std::string_view bytes,
                                    uint16_t versionMadeBy, uint16_t genPurposeFlag,
                                    bool oemFileNames);

// The name of a local header found by the rebuild: OEM step, then the ANSI
// code page up to the first zero byte, without the UTF-8 test.
std::u16string DecodeRebuiltName(Platform& platform, std::string_view bytes,
                                 uint16_t genPurposeFlag, bool oemFileNames);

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
