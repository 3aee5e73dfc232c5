// The password negotiation: the step before the first byte of an encrypted
// item is decrypted that settles which password opens it, asking the
// decoder's events for another one as long as the one in force fails.
#pragma once

#include "archive/crypto/item_cipher.h"
#include "archive/decode/decoder_events.h"
#include "archive/directory/dir_item.h"

namespace morvane {

class TStream;

enum class TNegotiation {
  kDecrypt,        // a password passed: decrypt with the cipher
  kSkipped,        // the user chose to skip the item
  kCannotDecrypt,  // no password can be had: the item fails
};

// Settles the password of the encrypted Item for Cipher. Source stands at
// the item's encryption header (or AES start block); every attempt reads it
// from there again (a short read throws the stream's EReadError). On
// kDecrypt, Cipher holds the item's keys and Source stands at the first
// encrypted byte. An empty password never passes.
TNegotiation NegotiatePassword(TZADecoderEvents& Events, const TDirItem& Item, TItemCipher& Cipher,
                               TStream& Source);

}  // namespace morvane
