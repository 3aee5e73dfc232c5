// The decryption stage of one encrypted item, as the entry decoder drives
// it, for both schemes (the classic cipher and AES, chosen by the item):
//
//   1. Before reading data, take Overhead() off the item's compressed size;
//      a size smaller than the overhead cannot be an encrypted item.
//   2. Each attempt of the password negotiation puts the archive stream at
//      the first byte after the local header, its name and its extra field,
//      and calls TryPassword with the password in force. A true answer
//      leaves the stream at the first encrypted byte.
//   3. Every pass of data goes through Decrypt, in stream order, in place.
//   4. After the whole item (not after a part of it), Finish says what
//      decides whether the item is intact: its CRC-32 (classic), or its
//      authentication code, which Finish has then already checked (AES).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/crypto/aes_keys.h"
#include "archive/directory/dir_item.h"
#include "archive/directory/zip_records.h"

namespace morvane {

class TStream;

enum class TItemCheck {
  kByCrc32,    // compare the CRC-32 as for an item that is not encrypted
  kAuthentic,  // the authentication code matched; the CRC-32 is not consulted
  kCorrupted,  // the authentication code is missing or does not match
};

class TItemCipher {
 public:
  virtual ~TItemCipher();

  virtual TZACryptoAlgorithm Algorithm() const = 0;
  // Bytes of the item's compressed size that are not encrypted data: the
  // encryption header, or the AES start and end blocks.
  virtual int64_t Overhead() const = 0;
  // The part of Overhead that follows the encrypted data (the AES
  // authentication code), which Finish reads.
  virtual int64_t EndBlockSize() const = 0;
  // One attempt: reads the encryption header or start block at Source's
  // position and checks Password against it (a short read throws the
  // stream's EReadError). An empty password never passes the classic check
  // and reads nothing. After a failed attempt Decrypt still works, with keys
  // that turn the data into garbage, for a decoder that goes on regardless.
  virtual bool TryPassword(TStream& Source, const std::string& Password) = 0;
  virtual void Decrypt(unsigned char* Data, int64_t Size) = 0;
  // Decrypt in two halves, for data whose end only decoding it finds (an
  // item read forward): the decryption now, and the authentication of the
  // encrypted bytes once they proved to be the item's, in the same order.
  // Classic items have no authentication.
  virtual void DecryptUnauthenticated(unsigned char* Data, int64_t Size) = 0;
  virtual void Authenticate(const unsigned char* Encrypted, int64_t Size) = 0;
  // REQUIRES: every encrypted byte has gone through Decrypt. Source stands
  // right after the encrypted data (AES reads its end block there; a
  // decoder whose data ran across volumes may pass a stream holding just the
  // end block). Crc32 is the CRC-32 the decoder computed.
  virtual TItemCheck Finish(TStream& Source, uint32_t Crc32) = 0;
};

// The cipher of an encrypted Item, whose local header (the classic check
// takes its flag, time and CRC-32 from there) is LocalHeader. Item must
// outlive the cipher. KeyCache, when given, serves the AES key derivations
// and must outlive the cipher: share one where the same item is read twice.
std::unique_ptr<TItemCipher> MakeItemCipher(const TDirItem& Item,
                                            const TZAZipFileHeader& LocalHeader,
                                            TAesKeyCache* KeyCache = nullptr);

}  // namespace morvane
