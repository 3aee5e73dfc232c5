// Internal to the engine: the decryption stage of the item decoder.
//
// An encrypted item passes through one extra stage between reading a pass
// and inflating it. Before the first pass the password negotiation reads the
// item's encryption header, settles the password (asking through OnPassword
// when needed) and yields a decryptor; every pass is then decrypted in place.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/dir_item.h"
#include "archive/zip_records.h"

namespace morvane {

class TStream;
class TZABaseArchiver;

class TItemDecryptor {
 public:
  virtual ~TItemDecryptor();
  // Decrypts Size bytes of item data in place, continuing from the bytes
  // decrypted before.
  virtual void Decrypt(unsigned char* Data, int64_t Size) = 0;
};

// Settles the password of the encrypted Item whose data starts at Source's
// position. On success the encryption header has been read and DataSize no
// longer counts it (nor any trailing authentication block). Returns nullptr
// when the item cannot be decrypted; Arc.FSkipFile is then set if the user
// chose to skip it.
std::unique_ptr<TItemDecryptor> NegotiatePassword(
    TZABaseArchiver& Arc, const TDirItem& Item,
    const TZAZipFileHeader& LocalHeader, TStream& Source, int64_t& DataSize);

}  // namespace morvane
