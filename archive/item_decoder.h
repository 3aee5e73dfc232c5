// Internal to the engine: the item decoder, which turns one directory item
// into its uncompressed bytes, and its decryption stage.
//
// An encrypted item passes through one extra stage between reading a pass
// and inflating it. Before the first pass the password negotiation reads the
// item's encryption header, settles the password (asking through the events
// when needed) and yields a decryptor; every pass is then decrypted in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/dir_item.h"
#include "archive/zip_records.h"

namespace morvane {

class TInflateStream;
class TStream;
class TZAArchiveSource;
class TZADirManager;
class TZAVolumeNumberInfo;

// What the decoder reports to, and asks of, whoever runs it.
class TZADecoderEvents {
 public:
  // Fraction (0 to 1) of Item decoded so far; Cancel set stops decoding.
  virtual void ItemProgress(const TDirItem& Item, double Fraction,
                            bool& Cancel) = 0;
  // Writes Count bytes to Dest, asking what to do while the disk is full;
  // false when the user cancelled.
  virtual bool WriteWithDiskFull(TStream& Dest, const void* Data,
                                 int64_t Count) = 0;

 protected:
  ~TZADecoderEvents() = default;
};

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
// when the item cannot be decrypted.
std::unique_ptr<TItemDecryptor> NegotiatePassword(
    TZADecoderEvents& Events, const TDirItem& Item,
    const TZAZipFileHeader& LocalHeader, TStream& Source, int64_t& DataSize);

// Decodes Item from the local header at the position of the archive's open
// volume into Dest: the whole item (Count 0), or Count bytes from
// StartPosition on. True when the item decoded and passed its size and CRC
// checks, or when only a part was asked for. Cancel is set when the events
// cancelled.
bool DecodeItem(TZAArchiveSource& Archive, const TZADirManager& Dir,
                TDirItem& Item, TStream& Dest, TInflateStream& Inflater,
                TZADecoderEvents& Events, int32_t Count, int64_t StartPosition,
                bool& Cancel);

// The volume that holds the start of Item's data, with the archive's last
// volume.
TZAVolumeNumberInfo ItemVolume(const TZADirManager& Dir, const TDirItem& Item);

}  // namespace morvane
