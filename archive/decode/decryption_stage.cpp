#include "archive/decode/decryption_stage.h"

#include <algorithm>
#include <string>

#include "archive/crypto/password_negotiation.h"
#include "archive/decode/decoder_events.h"
#include "archive/decode/item_data.h"
#include "morvane/streams.h"

namespace morvane {

TDecryptionStage::TDecryptionStage(TItemData& Data, const TDirItem& Item, TZADecoderEvents& Events)
    : data_(Data),
      item_(Item),
      events_(Events),
      cipher_(MakeItemCipher(Item, Data.LocalHeader(), &Events.AesKeyCache())),
      left_(Data.Remaining() - cipher_->Overhead()) {}

int64_t TDecryptionStage::Remaining() const {
  return End() == TDataEnd::kSize ? left_ : data_.Remaining();
}

TDataEnd TDecryptionStage::End() const { return data_.End(); }

int64_t TDecryptionStage::Read(unsigned char* Buffer, int64_t Count) {
  if (state_ == TState::kNegotiating) state_ = Negotiate();
  if (state_ != TState::kDecrypting) return kReadFailed;
  if (End() == TDataEnd::kStreamEnd) return ReadAhead(Buffer, Count);
  // The source below ends the data where it finds the end.
  const int64_t n = End() == TDataEnd::kSize ? std::min(Count, left_) : Count;
  if (n <= 0) return 0;
  const int64_t got = data_.Read(Buffer, n);
  if (got < 0 || (got == 0 && End() == TDataEnd::kSize)) return kReadFailed;
  cipher_->Decrypt(Buffer, got);
  left_ -= got;
  return got;
}

int64_t TDecryptionStage::ReadAhead(unsigned char* Buffer, int64_t Count) {
  // The end block follows the end of the stream: it is Authenticate's.
  if (streamEnded_) return 0;
  // The method stage reads again only once it has used every byte before.
  AuthenticateHeld();
  const int64_t got = data_.Read(Buffer, Count);
  if (got <= 0) return got;
  if (cipher_->EndBlockSize() > 0) held_.assign(Buffer, Buffer + got);
  cipher_->DecryptUnauthenticated(Buffer, got);
  return got;
}

void TDecryptionStage::GiveBack(int64_t Count) {
  held_.resize(held_.size() - std::min(held_.size(), static_cast<size_t>(Count)));
  streamEnded_ = true;
  data_.GiveBack(Count);
}

void TDecryptionStage::AuthenticateHeld() {
  if (!held_.empty()) cipher_->Authenticate(held_.data(), std::ssize(held_));
  held_.clear();
}

TDecryptionStage::TState TDecryptionStage::Negotiate() {
  // Too short to hold even the encryption header: no password helps, but
  // the password question still comes first, so that its handler may skip
  // the item as it may skip any encrypted one.
  if (End() == TDataEnd::kSize && left_ < 0) {
    const bool skip = !events_.PasswordEventSuppressed() && !events_.AskPassword(item_);
    return skip ? TState::kSkipped : TState::kCannotDecrypt;
  }
  switch (NegotiatePassword(events_, item_, *cipher_, data_.Volume())) {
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
  AuthenticateHeld();
  const int64_t size = cipher_->EndBlockSize();
  std::string endBlock(static_cast<size_t>(size), '\0');
  if (size > 0 && data_.Read(reinterpret_cast<unsigned char*>(endBlock.data()), size) != size)
    return TItemCheck::kCorrupted;
  TStringStream endStream(endBlock);
  return cipher_->Finish(endStream, Crc32);
}

}  // namespace morvane
