// TZADecoderEvents: what the item decoder reports to, and asks of, whoever
// runs it (the extractor, and the workers that decode ahead of it).
#pragma once

#include <cstdint>
#include <string>

#include "archive/directory/dir_item.h"

namespace morvane {

class TAesKeyCache;
class TStream;

class TZADecoderEvents {
 public:
  // Done bytes of Item's Total decoded so far (Total: the item's size, or
  // the range asked for; 2 when that is 0); Cancel set stops decoding.
  virtual void ItemProgress(const TDirItem& Item, int64_t Done, int64_t Total, bool& Cancel) = 0;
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

}  // namespace morvane
