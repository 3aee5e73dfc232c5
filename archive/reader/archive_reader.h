// TZAArchiveReader: one archive opened for reading. It owns the volumes
// (the archive's files and the stream read now), the directory loaded from
// them and the AES keys derived for their items. It opens plain archives,
// self-extracting programs, split and spanned sets and numbered slices,
// and decides which kind it has.
//
// The component and the modern reader both read through it; the directory
// manager and the decoder see it only as a TZAArchiveSource.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/crypto/aes_keys.h"
#include "archive/reader/archive_source.h"
#include "archive/volumes/volume_set.h"

namespace morvane {

class TZADirManager;
struct TZADirectory;

class TZAArchiveReader final : public TZAArchiveSource {
 public:
  TZAArchiveReader(Platform& APlatform, TZAVolumeRequests& Requests);
  ~TZAArchiveReader();
  TZAArchiveReader(const TZAArchiveReader&) = delete;
  TZAArchiveReader& operator=(const TZAArchiveReader&) = delete;

  // --- Settings, taken when a directory is loaded ---
  // How names without the UTF-8 flag are decoded. Opening raises an
  // Exception for a character set the platform does not know.
  void SetNameSettings(const TNameSettings& Value) { nameSettings_ = Value; }
  void SetOpenCorruptedArchives(bool Value) { openCorruptedArchives_ = Value; }
  // Whether the name index is built while the directory loads (the
  // default) or at the first lookup.
  void SetIndexNamesAtLoad(bool Value) { indexNamesAtLoad_ = Value; }
  // The setting itself, for a caller that changes it for a while.
  bool& OpenCorruptedArchivesSetting() { return openCorruptedArchives_; }
  // A writer was told to put a self-extractor stub in front, which the
  // volumes' names follow.
  void SetSFXStubNamed(bool Value) { sfxStubNamed_ = Value; }

  TZAVolumeSet& Volumes() { return volumes_; }
  const TZAVolumeSet& Volumes() const { return volumes_; }
  // The directory of the open archive; null while none is open.
  const TZADirectory* Directory() const;
  TAesKeyCache& KeyCache() { return keyCache_; }

  // The archive has, or is to have, a program in front.
  bool SelfExtracting() const;
  // The default name of a volume of this archive (number -1: the last
  // volume), formed from the name passed in; with CheckIfFileExists the
  // other naming is taken when only that volume exists.
  void MakeDefaultVolumeName(std::u16string& VolumeFileName, int32_t VolumeNumber,
                             bool CheckIfFileExists) const;

  // Another handle on the open archive, for reading it on another thread:
  // for a single file or numbered slices; null for a caller's stream, an
  // archive in memory and a multi-volume set, whose volumes one handle
  // takes in turn. Raises what opening the file raises.
  std::unique_ptr<TStream> OpenAnotherHandle() const;

  // --- Opening and closing ---
  // Opens Volumes().FileName() with Volumes().OpenMode() and loads its
  // directory. A failure leaves nothing open.
  void Open();
  // Reads or (Create) starts an archive in a caller's stream.
  void OpenStream(TStream* Stream, bool Create);
  // Starts a new, empty archive in a new file or (InMemory) in memory.
  void Create(bool InMemory);
  // Gives an archive that nothing has been written to its empty directory,
  // so that it is a valid archive.
  void SaveDirIfBlank();
  // Forgets the open archive: stream, volume, directory and keys.
  void Close();
  // Opens the file only to look for the end record, and closes it again.
  // True when it is there; otherwise Rebuildable tells whether a rebuild
  // from the local headers finds any item.
  bool HasDirectory(bool& Rebuildable);

  // --- TZAArchiveSource ---
  Platform& GetPlatform() override { return platform_; }
  const TNameSettings& NameSettings() const override { return nameSettings_; }
  bool OpenCorruptedArchives() const override { return openCorruptedArchives_; }
  bool IndexNamesAtLoad() const override { return indexNamesAtLoad_; }
  TZASpanningMode SpanningMode() const override { return volumes_.SpanningMode(); }
  TStream* CurrentVolume() override { return volumes_.Stream(); }
  void OpenVolume(const TZAVolumeNumberInfo& Volume) override { volumes_.OpenVolume(Volume); }

 private:
  // Raises an Exception when names are to be decoded from a character set
  // the platform does not know.
  void CheckNameSettings() const;
  void NewDirectory(bool Create);
  void OpenNonSFX();
  void OpenSFX();
  bool OpenLastVolume(bool MayBeSpanned);
  void SearchLastVolume(bool MayBeSpanned);
  void DetectSpanning();
  bool IsRemovable(const std::u16string& FileName) const;

  Platform& platform_;
  TZAVolumeSet volumes_;
  std::unique_ptr<TZADirManager> directory_;
  // Items sharing a password and salt derive their keys once.
  TAesKeyCache keyCache_;
  TNameSettings nameSettings_;
  bool openCorruptedArchives_ = true;
  bool indexNamesAtLoad_ = true;
  bool sfxStubNamed_ = false;
};

}  // namespace morvane
