// TZACryptoTransform: the per-item encryption transform of the engine, which
// the entry decoder and the password negotiation drive without knowing the
// scheme. TAESCryptoTransform (aes_crypto_transform.h) is its one
// implementation.
//
// An item's data on disk is a start block (read before the data), the
// encrypted data, and an end block (read after it); the item's compressed
// size counts all three.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/directory/dir_item.h"
#include "archive/directory/zip_records.h"

namespace morvane {

class TStream;

enum class TCryptoTransformMode { Encryption = 0, Decryption = 1 };

class TZACryptoTransform {
 public:
  virtual ~TZACryptoTransform();

  // Takes Password for the keys. Decrypting with a salt held: derives the
  // keys from it. Otherwise makes a new salt from the system's
  // cryptographic random generator.
  virtual void GenerateKey(const std::string& Password) = 0;
  // Whether Password, with the held salt, gives the held password
  // verification value. Changes no keys.
  virtual bool CheckPassword(const std::string& Password, const TDirItem& Item) = 0;
  // The password the keys come from.
  virtual const std::string& GetPassword() const = 0;
  virtual void Initialize(TCryptoTransformMode Mode, const TDirItem& Item);
  // Decrypt (Encrypt) InputCount bytes from InputBuffer + InputOffset to
  // OutputBuffer + OutputOffset, continuing from the bytes before; the two
  // ranges are the same or do not overlap. Returns InputCount.
  virtual int32_t DecryptBuffer(const unsigned char* InputBuffer, int32_t InputOffset,
                                int32_t InputCount, unsigned char* OutputBuffer,
                                int32_t OutputOffset) = 0;
  virtual int32_t EncryptBuffer(const unsigned char* InputBuffer, int32_t InputOffset,
                                int32_t InputCount, unsigned char* OutputBuffer,
                                int32_t OutputOffset) = 0;
  // The start block to write in front of the data.
  virtual std::vector<unsigned char> GetFileStorageStartBlock() = 0;
  // Reads the start block Offset bytes after Stream's position; a short read
  // throws the stream's EReadError. Stream then stands at the data.
  virtual void LoadFileStorageStartBlock(TStream& Stream, int64_t Offset) = 0;
  virtual int32_t GetFileStorageStartBlockSize() const = 0;
  // The end block to write after the data. REQUIRES: all data encrypted.
  virtual std::vector<unsigned char> GetFileStorageEndBlock() = 0;
  // Reads the end block Offset bytes after Stream's position; an end block
  // cut short by the end of the stream makes the item corrupted.
  virtual void LoadFileStorageEndBlock(TStream& Stream, int64_t Offset) = 0;
  virtual int32_t GetFileStorageEndBlockSize() const = 0;
  // After all data and the end block: whether the item fails the scheme's
  // own check. Crc32 is the CRC-32 the decoder computed.
  virtual bool IsDirItemCorrupted(const TDirItem& Item, uint32_t Crc32) = 0;
  // The extra field that marks an item as encrypted with this transform.
  virtual TZAExtraFieldDataBlock GetExtraFieldData() const = 0;

 protected:
  TCryptoTransformMode FTransformMode = TCryptoTransformMode::Decryption;
};

}  // namespace morvane
