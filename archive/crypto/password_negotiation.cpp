#include "archive/crypto/password_negotiation.h"

#include <cstdint>
#include <string>

#include "morvane/streams.h"

namespace morvane {

TNegotiation NegotiatePassword(TZADecoderEvents& Events, const TDirItem& Item, TItemCipher& Cipher,
                               TStream& Source) {
  const int64_t start = Source.Position();
  for (;;) {
    Source.SetPosition(start);
    const std::string& password = Events.Password();
    // An empty password is no answer; for AES it would also cost a key
    // derivation to learn so.
    if (!password.empty() && Cipher.TryPassword(Source, password)) return TNegotiation::kDecrypt;
    if (Events.PasswordEventSuppressed()) return TNegotiation::kCannotDecrypt;
    if (!Events.AskPassword(Item)) return TNegotiation::kSkipped;
  }
}

}  // namespace morvane
