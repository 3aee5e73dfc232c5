// TZADecoderEvents: what the item decoder reports to, and asks of, whoever
// runs it (the extractor, and the workers that decode ahead of it).
#pragma once

#include <cstdint>
#include <string>

#include "archive/directory/dir_item.h"

namespace morvane {

class TAesKeyCache;

// What to do when the destination took fewer bytes than written.
enum class TZADiskFullAnswer {
  kRetry,   // write again
  kCancel,  // cancel the batch
  kFail,    // the item fails (native 65)
};

class TZADecoderEvents {
 public:
  // Done bytes of Item's Total decoded so far (Total: the item's size, or
  // the range asked for; 2 when that is 0); Cancel set stops decoding.
  virtual void ItemProgress(const TDirItem& Item, int64_t Done, int64_t Total, bool& Cancel) = 0;
  // The destination took fewer bytes than written: write again, cancel, or
  // fail the item.
  virtual TZADiskFullAnswer DiskFull() = 0;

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
