// Testing a candidate password on one item without asking anybody and
// without changing the password in force.
#include <cstdint>
#include <string>

#include "archive/crypto/aes_crypto_transform.h"
#include "archive/crypto/item_cipher.h"
#include "archive/decode/item_data_reader.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/zip_records.h"
#include "archive/extract/batch.h"
#include "archive/extract/extractor.h"
#include "archive/extract/indexed_decode.h"
#include "archive/reader/archive_reader.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/za_methods.h"

namespace morvane {

bool TZAExtractor::IsPasswordValid(int32_t ItemNo, const std::string& Password) {
  const TDirItem& item = Dir().CDir.GetItemPtr(ItemNo);
  if ((item.CentralDir.genPurposeFlag & kFlagEncrypted) == 0) return true;
  if (!ZADecodesMethod(item.CompressionMethod)) return false;
  // Across volumes the classic check is not made: the full test decides.
  if (!PasswordPassesCheck(ItemNo, Password) && reader_->SpanningMode() == smNone) return false;
  return PasswordDecodesItem(ItemNo, Password);
}

// The one-byte (classic) or two-byte (AES) check of the item's encryption
// header, read where the decoder's first stage leaves the item's data. The
// classic check takes the flag, time and CRC-32 of the central directory
// record, which a data descriptor leaves intact.
bool TZAExtractor::PasswordPassesCheck(int32_t ItemNo, const std::string& Password) {
  const TDirItem& item = Dir().CDir.GetItemPtr(ItemNo);
  const bool aes = AesStrength(item.ZAEncryptionAlgorithm) != 0;
  if (Password.empty() || (!aes && reader_->SpanningMode() != smNone)) return false;
  try {
    StandAtItem(*reader_, Dir(), ItemNo);
    TItemDataReader data(*reader_, ItemVolume(Dir(), item), item, Dir().CentralDirOffset);
    TZAZipFileHeader checked = data.LocalHeader();
    checked.genPurposeFlag = item.CentralDir.genPurposeFlag;
    checked.lastModTime = item.CentralDir.lastModTime;
    checked.crc32 = item.CentralDir.crc32;
    return MakeItemCipher(item, checked, &reader_->KeyCache())
        ->TryPassword(data.Volume(), Password);
  } catch (const Exception&) {
    return false;
  }
}

// Decodes the item with Password, as a probe: nobody is asked, and a
// damaged decode counts against the password even when damaged items are
// otherwise extracted, else every candidate would pass.
bool TZAExtractor::PasswordDecodesItem(int32_t ItemNo, const std::string& Password) {
  TZABatch probe(poTest, TZASelection::Of(ItemNo), Password, true);
  const TFieldGuard<TZABatch*> batch(batch_, &probe);
  const TFieldGuard<TZADecodeAhead*> ahead(ahead_, nullptr);
  try {
    TestTaggedFile(ItemNo);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace morvane
