/*
 * Decrypts an item's data in place between the reader below and the decoder above. The first Read
 * settles the password, and the state it leaves is final: a skipped or failed item fails every
 * later read without asking again. left_ excludes the cipher's overhead, so the end block stays
 * unread in the reader until Authenticate takes it.
 */
#include "archive/decode/decryption_stage.h"

#include <algorithm>
#include <string>

#include "archive/crypto/password_negotiation.h"
#include "archive/decode/decoder_events.h"
#include "archive/decode/item_data_reader.h"
#include "morvane/streams.h"

namespace morvane {

TDecryptionStage::TDecryptionStage(TItemDataReader& Data, const TDirItem& Item,
                                   TZADecoderEvents& Events)
    : data_(Data),
      item_(Item),
      events_(Events),
      cipher_(MakeItemCipher(Item, Data.LocalHeader(), &Events.AesKeyCache())),
      left_(Data.Remaining() - cipher_->Overhead()) {}

int64_t TDecryptionStage::Read(unsigned char* Buffer, int64_t Count) {
  if (state_ == TState::kNegotiating) state_ = Negotiate();
  if (state_ != TState::kDecrypting) return kReadFailed;
  const int64_t n = std::min(Count, left_);
  if (n <= 0) return 0;
  const int64_t got = data_.Read(Buffer, n);
  // Bytes are still due here, so even a read of nothing is a failure, not the end.
  if (got <= 0) return kReadFailed;
  cipher_->Decrypt(Buffer, got);
  left_ -= got;
  return got;
}

TDecryptionStage::TState TDecryptionStage::Negotiate() {
  // Too short to hold even the encryption header: no password helps.
  if (left_ < 0) return TState::kCannotDecrypt;
  switch (NegotiatePassword(events_, item_, *cipher_, data_.Volume())) {
    // Those bytes bypassed the reader's own count: with an overhead of 28 and an end block of 10,
    // it is told of 18.
    case TNegotiation::kDecrypt:
      // The encryption header or AES start block, read by the last attempt.
      data_.TookFromVolume(cipher_->Overhead() - cipher_->EndBlockSize());
      return TState::kDecrypting;
    case TNegotiation::kSkipped:
      return TState::kSkipped;
    case TNegotiation::kCannotDecrypt:
      break;
  }
  return TState::kCannotDecrypt;
}

TItemCheck TDecryptionStage::Authenticate(uint32_t Crc32) {
  const int64_t size = cipher_->EndBlockSize();
  std::string endBlock(static_cast<size_t>(size), '\0');
  // A cipher without an end block skips the read, and Finish gets an empty stream.
  if (size > 0 && data_.Read(reinterpret_cast<unsigned char*>(endBlock.data()), size) != size)
    return TItemCheck::kCorrupted;
  TStringStream endStream(endBlock);
  return cipher_->Finish(endStream, Crc32);
}

}  // namespace morvane
