// Testing a candidate password on one item without asking anybody and
// without changing the password in force.
#include <cstdint>
#include <string>

#include "archive/component/engine_link.h"
#include "archive/crypto/aes_crypto_transform.h"
#include "archive/crypto/item_cipher.h"
#include "archive/directory/zip_records.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// Every attribute a stored item may carry, folders and volume labels too.
constexpr int32_t kPasswordSearchAttr = 0x28BF;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

}  // namespace

bool TZABaseArchiver::IsFilePasswordValid(const std::u16string& FileName,
                                          const std::string& Password) {
  CheckInactive();
  // The test moves the archive stream and may switch volumes under an item
  // being decoded.
  CheckNotBusy(u"test a password on");
  TZAArchiveItem found;
  if (!FindFirst(FileName, found, kPasswordSearchAttr, u""))
    throw EZAException(nePasswordItemNotFound, {FileName}, this);
  const TDirItem& item = FArchive->DMHandle->CDir.GetItemPtr(found.Handle.ItemNo);
  if ((item.CentralDir.genPurposeFlag & kFlagEncrypted) == 0) return true;
  if (item.CompressionMethod != kMethodStored && item.CompressionMethod != kMethodDeflated)
    return false;
  // Across volumes the classic check is not made: the full test decides.
  if (!PasswordPassesCheck(item, Password) && FSpanningMode == smNone) return false;
  return PasswordDecodesItem(found.Handle.ItemNo, Password);
}

// The one-byte (classic) or two-byte (AES) check of the item's encryption
// header. The classic check takes the flag, time and CRC-32 of the central
// directory record, which a data descriptor leaves intact.
bool TZABaseArchiver::PasswordPassesCheck(const TDirItem& Item, const std::string& Password) {
  const bool aes = AesStrength(Item.ZAEncryptionAlgorithm) != 0;
  if (Password.empty() || (!aes && FSpanningMode != smNone)) return false;
  try {
    if (FSpanningMode != smNone) OpenVolume(ItemVolume(*FArchive->DMHandle, Item));
    TStream& source = *FArchive->FCompressedStream;
    source.SetPosition(Item.LocalHeaderOffset());
    unsigned char raw[ZAZipFileHeaderSize];
    if (source.Read(raw, ZAZipFileHeaderSize) != ZAZipFileHeaderSize) return false;
    const TZAZipFileHeader local = TZAZipFileHeader::Decode(raw);
    source.Seek(int64_t{local.nameLength} + local.extraLength, TSeekOrigin::soCurrent);
    TZAZipFileHeader checked = local;
    checked.genPurposeFlag = Item.CentralDir.genPurposeFlag;
    checked.lastModTime = Item.CentralDir.lastModTime;
    checked.crc32 = Item.CentralDir.crc32;
    const auto cipher = MakeItemCipher(Item, checked, &FArchive->AesKeyCache);
    return cipher->TryPassword(source, Password);
  } catch (const Exception&) {
    return false;
  }
}

// Decodes the item with Password and no one to ask. A corrupted decode
// counts against the password even when corrupted items are otherwise
// extracted: else every candidate would pass.
bool TZABaseArchiver::PasswordDecodesItem(int32_t ItemNo, const std::string& Password) {
  const std::string kept = FPassword;
  bool valid = true;
  {
    TFieldGuard<bool> suppress(FSuppressPasswordEvent, true);
    TFieldGuard<bool> strict(FExtractCorruptedFiles, false);
    SetPassword(Password);
    try {
      TestTaggedFile(ItemNo);
    } catch (...) {
      valid = false;
    }
  }
  SetPassword(kept);
  return valid;
}

}  // namespace morvane
