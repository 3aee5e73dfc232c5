// TDecryptionStage: the stage of an encrypted item between reading its
// stored data and decoding it. Before the first byte it settles the password
// (asking through the events when needed); it then decrypts each read in
// place; after the last byte it checks the AES authentication code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/crypto/item_cipher.h"
#include "archive/decode/data_source.h"

namespace morvane {

class TItemData;
class TZADecoderEvents;
struct TDirItem;

class TDecryptionStage final : public TDataSource {
 public:
  // Item and Events must outlive the stage; Data stands at the item's data.
  TDecryptionStage(TItemData& Data, const TDirItem& Item, TZADecoderEvents& Events);

  // The encrypted bytes still to come, without the encryption header and
  // the AES blocks (for data whose end the source below finds, what it
  // says).
  int64_t Remaining() const override;
  // The first read settles the password; kReadFailed when the item was
  // skipped or no password can be had (too short to be encrypted, or
  // nobody may be asked).
  int64_t Read(unsigned char* Buffer, int64_t Count) override;
  TDataEnd End() const override;
  // The bytes given back are not authenticated.
  void GiveBack(int64_t Count) override;

  bool Skipped() const { return state_ == TState::kSkipped; }
  // After the whole item: reads the AES authentication code that follows
  // the data (on the next volume, perhaps) and says what decides whether
  // the item is intact. Crc32 is the CRC-32 of the decoded output.
  // REQUIRES: every encrypted byte was read.
  TItemCheck Authenticate(uint32_t Crc32);

 private:
  enum class TState { kNegotiating, kDecrypting, kSkipped, kCannotDecrypt };

  TState Negotiate();
  // A read of data whose end the method's stream decides: the bytes of the
  // read before are authenticated only now, once they proved to be data.
  int64_t ReadAhead(unsigned char* Buffer, int64_t Count);
  void AuthenticateHeld();

  TItemData& data_;
  const TDirItem& item_;
  TZADecoderEvents& events_;
  const std::unique_ptr<TItemCipher> cipher_;
  int64_t left_;
  TState state_ = TState::kNegotiating;
  // ReadAhead's last read, still encrypted, not yet authenticated.
  std::vector<unsigned char> held_;
  // The method's stream has ended: what follows is not data.
  bool streamEnded_ = false;
};

}  // namespace morvane
