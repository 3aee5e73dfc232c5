// TItemDataReader: the bottom stage of the item decoder. It steps over the
// item's local header and hands out the item's stored data, continuing on
// the next volume where the data does.
#pragma once

#include <cstdint>
#include <string>

#include "archive/decode/item_data.h"
#include "archive/directory/zip_records.h"
#include "morvane/volume_info.h"
#include "morvane/za_except.h"

namespace morvane {

class TStream;
class TZAArchiveSource;
struct TZADirectory;
struct TDirItem;

class TItemDataReader final : public TItemData {
 public:
  // Reads Item's local header at the position of Archive's open volume, the
  // one Volume names, and stands at the item's data: its compressed size in
  // bytes, cut at CentralDirOffset in an archive that is not multi-volume.
  // Throws EReadError when the local header is cut short, and native 70
  // when it names another name (other bytes) or another method than Item's
  // directory entry: a reader that went by the local header would take
  // another file, so the archive is read one way or not at all. The sizes
  // and CRC may differ (a data descriptor holds them after the data); a
  // folder's local header is not compared.
  TItemDataReader(TZAArchiveSource& Archive, const TZAVolumeNumberInfo& Volume,
                  const TDirItem& Item, int64_t CentralDirOffset);
  TItemDataReader(const TItemDataReader&) = delete;
  TItemDataReader& operator=(const TItemDataReader&) = delete;

  const TZAZipFileHeader& LocalHeader() const override { return localHeader_; }

  int64_t Remaining() const override { return remaining_; }
  // Reads min(Count, Remaining()) bytes, all of them, or fails. Past the end of a volume the data
  // goes on at the start of the next one, which Archive opens or requests (also past the last
  // volume: a request that nobody answers raises EZAException 45); an archive that is not
  // multi-volume has no next volume.
  int64_t Read(unsigned char* Buffer, int64_t Count) override;
  // The data in the open volume's memory, where it holds all of it.
  std::span<const unsigned char> View(int64_t Count) override;

  // The open volume.
  TStream& Volume() override { return *volume_; }
  void TookFromVolume(int64_t Count) override { remaining_ -= Count; }

 private:
  // Reads the name that follows the local header and stands after its
  // extra field; native 70 unless name and method are Item's.
  void CheckAgainstDirectory(const TDirItem& Item);
  // Native 70, naming both names and methods.
  EZAException LocalHeaderMismatch(const TDirItem& Item, const std::string& LocalName) const;
  bool ReadAcrossVolumes(unsigned char* buffer, int64_t count);

  TZAArchiveSource& archive_;
  TZAVolumeNumberInfo volumeNumber_;
  TStream* volume_;
  TZAZipFileHeader localHeader_;
  int64_t remaining_ = 0;
};

// The volume that holds the start of Item's data, with the archive's last
// volume.
TZAVolumeNumberInfo ItemVolume(const TZADirectory& Dir, const TDirItem& Item);

}  // namespace morvane
