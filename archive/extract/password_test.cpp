// Testing a candidate password on one item without asking anybody and
// without changing the password in force.
#include <cstdint>
#include <string>

#include "archive/crypto/aes_crypto_transform.h"
#include "archive/crypto/item_cipher.h"
#include "archive/decode/item_data_reader.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/zip_records.h"
#include "archive/extract/extractor.h"
#include "archive/reader/archive_reader.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/streams.h"

namespace morvane {

namespace {

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

}  // namespace

bool TZAExtractor::IsPasswordValid(int32_t ItemNo, const std::string& Password) {
  const TDirItem& item = reader_.Directory()->CDir.GetItemPtr(ItemNo);
  if ((item.CentralDir.genPurposeFlag & kFlagEncrypted) == 0) return true;
  if (item.CompressionMethod != kMethodStored && item.CompressionMethod != kMethodDeflated)
    return false;
  // Across volumes the classic check is not made: the full test decides.
  if (!PasswordPassesCheck(item, Password) && reader_.SpanningMode() == smNone) return false;
  return PasswordDecodesItem(ItemNo, Password);
}

// The one-byte (classic) or two-byte (AES) check of the item's encryption
// header. The classic check takes the flag, time and CRC-32 of the central
// directory record, which a data descriptor leaves intact.
bool TZAExtractor::PasswordPassesCheck(const TDirItem& Item, const std::string& Password) {
  const bool aes = AesStrength(Item.ZAEncryptionAlgorithm) != 0;
  const bool spanning = reader_.SpanningMode() != smNone;
  if (Password.empty() || (!aes && spanning)) return false;
  try {
    if (spanning) reader_.OpenVolume(ItemVolume(*reader_.Directory(), Item));
    TStream& source = *reader_.CurrentVolume();
    source.SetPosition(Item.LocalHeaderOffset());
    unsigned char raw[ZAZipFileHeaderSize];
    if (source.Read(raw, ZAZipFileHeaderSize) != ZAZipFileHeaderSize) return false;
    const TZAZipFileHeader local = TZAZipFileHeader::Decode(raw);
    source.Seek(int64_t{local.nameLength} + local.extraLength, TSeekOrigin::soCurrent);
    TZAZipFileHeader checked = local;
    checked.genPurposeFlag = Item.CentralDir.genPurposeFlag;
    checked.lastModTime = Item.CentralDir.lastModTime;
    checked.crc32 = Item.CentralDir.crc32;
    const auto cipher = MakeItemCipher(Item, checked, &reader_.KeyCache());
    return cipher->TryPassword(source, Password);
  } catch (const Exception&) {
    return false;
  }
}

// Decodes the item with Password and no one to ask. A corrupted decode
// counts against the password even when corrupted items are otherwise
// extracted: else every candidate would pass.
bool TZAExtractor::PasswordDecodesItem(int32_t ItemNo, const std::string& Password) {
  TFieldGuard<std::string> candidate(password_, Password);
  TFieldGuard<bool> suppress(suppressPasswordEvent_, true);
  TFieldGuard<bool> strict(extractCorruptedFiles_, false);
  try {
    TestTaggedFile(ItemNo);
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace morvane
