// TDirItem: the in-memory record of one archive item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/za_types.h"
#include "archive/zip_records.h"

namespace morvane {

class TStream;

struct TDirItem {
  // The central directory fields as read, or as rebuilt from a local header.
  TZAZipCentralDir CentralDir;
  // The decoded stored path, separators as stored ("/"); change it only
  // through TZADirArray::SetItemName so that the name index follows.
  std::u16string Name;
  std::u16string OldName;  // writing side
  std::string Comment;     // raw stored bytes
  std::vector<TZAExtraFieldDataBlock> ExtraFields;
  TZACryptoAlgorithm ZAEncryptionAlgorithm = caPkzipClassic;
  bool bHugeFile = false;
  // 64-bit values of the Zip64 field, used wherever the matching field of
  // CentralDir holds its sentinel.
  TZAZip64ExtendedInfo Zip64ExtInfo;
  bool Modified = false;      // writing side
  std::string Password;       // writing side
  TStream* Stream = nullptr;  // writing side
  bool bDestroyStream = false;
  int32_t Position = 0;       // writing side
  bool Tagged = false;
  std::u16string SrcFileName;  // writing side
  // The method the data is decoded with: compMethod, or the real method
  // from the AES extra field.
  uint16_t CompressionMethod = 0;
  uint8_t CompressionMode = 0;  // writing side
  TZAProcessOperation Operation = poAdd;
  bool UseOldRijndael = false;  // writing side

  // The values to use, with the Zip64 ones where a field holds its sentinel.
  int64_t CompressedSize() const {
    return CentralDir.compSize == kSentinel32 ? Zip64ExtInfo.compSize
                                              : CentralDir.compSize;
  }
  int64_t UncompressedSize() const {
    return CentralDir.unCompSize == kSentinel32 ? Zip64ExtInfo.uncompSize
                                                : CentralDir.unCompSize;
  }
  int64_t LocalHeaderOffset() const {
    return CentralDir.relOffsetLH == kSentinel32 ? Zip64ExtInfo.relOffsetLH
                                                 : CentralDir.relOffsetLH;
  }
};

}  // namespace morvane
