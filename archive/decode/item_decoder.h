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

#include "archive/crypto/item_cipher.h"
#include "archive/directory/dir_item.h"
#include "archive/directory/zip_records.h"

namespace morvane {

class TAesKeyCache;
class TDecompressor;
class TStream;
class TZAArchiveSource;
class TZADirManager;
class TZAVolumeNumberInfo;

// What the decoder reports to, and asks of, whoever runs it.
class TZADecoderEvents {
 public:
  // Fraction (0 to 1) of Item decoded so far; Cancel set stops decoding.
  virtual void ItemProgress(const TDirItem& Item, double Fraction, bool& Cancel) = 0;
  // Writes Count bytes to Dest, asking what to do while the disk is full;
  // false when the user cancelled.
  virtual bool WriteWithDiskFull(TStream& Dest, const void* Data, int64_t Count) = 0;

  // The password in force. The negotiation tries it and keeps whatever the
  // asking puts there, so that later items reuse an answer that worked.
  virtual std::string& Password() = 0;
  // True while nobody may be asked for a password (a password test runs):
  // a password that fails its check then fails the item.
  virtual bool PasswordEventSuppressed() const = 0;
  // Asks for another password for Item, whose check Password() just
  // failed; the answer is left in Password(). False when the item is to be
  // skipped.
  virtual bool AskPassword(const TDirItem& Item) = 0;
  // AES key derivations, kept for the items of the open archive: items
  // sharing a password and salt derive their keys once.
  virtual TAesKeyCache& AesKeyCache() = 0;

 protected:
  ~TZADecoderEvents() = default;
};

enum class TNegotiation {
  kDecrypt,        // a password passed: decrypt with the cipher
  kSkipped,        // the user chose to skip the item
  kCannotDecrypt,  // no password can be had: the item fails
};

// Settles the password of the encrypted Item whose data starts at Source's
// position (right after its local header, name and extra field). On
// kDecrypt, Cipher holds the item's keys, Source stands at the first
// encrypted byte and DataSize no longer counts the encryption header nor
// the AES start and end blocks. An empty password never passes.
TNegotiation NegotiatePassword(TZADecoderEvents& Events, const TDirItem& Item,
                               const TZAZipFileHeader& LocalHeader, TStream& Source,
                               int64_t& DataSize, std::unique_ptr<TItemCipher>& Cipher);

// Decodes Item from the local header at the position of the archive's open
// volume into Dest: the whole item (Count 0), or Count bytes from
// StartPosition on. True when the item decoded and passed its size and CRC
// checks (an encrypted item: also its authentication code), or when only a
// part was asked for. Cancel is set when the events cancelled, Skipped when
// the user skipped an encrypted item.
bool DecodeItem(TZAArchiveSource& Archive, const TZADirManager& Dir, TDirItem& Item, TStream& Dest,
                TDecompressor& Inflater, TZADecoderEvents& Events, int32_t Count,
                int64_t StartPosition, bool& Cancel, bool& Skipped);

// The volume that holds the start of Item's data, with the archive's last
// volume.
TZAVolumeNumberInfo ItemVolume(const TZADirManager& Dir, const TDirItem& Item);

}  // namespace morvane
