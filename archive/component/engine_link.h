// The archiver's side of the engine's narrow interfaces: the directory
// manager and the decoder see the open archive and the user's answers only
// through these, never the component itself.
#pragma once

#include "archive/decode/item_decoder.h"
#include "archive/reader/archive_source.h"
#include "archive/reader/open_archive.h"
#include "morvane/zip_archiver.h"

namespace morvane {

class TZABaseArchiver::TEngineLink final : public TZAArchiveSource, public TZADecoderEvents {
 public:
  explicit TEngineLink(TZABaseArchiver& Arc) : arc_(Arc) {}

  Platform& GetPlatform() override { return arc_.FPlatform; }
  bool OEMFileNames() const override { return arc_.FOptions->OEMFileNames; }
  bool OpenCorruptedArchives() const override { return arc_.FOpenCorruptedArchives; }
  TZASpanningMode SpanningMode() const override { return arc_.FSpanningMode; }
  TStream* CurrentVolume() override { return arc_.FArchive->FCompressedStream; }
  void OpenVolume(const TZAVolumeNumberInfo& Volume) override { arc_.OpenVolume(Volume); }

  void ItemProgress(const TDirItem& Item, double Fraction, bool& Cancel) override;
  bool WriteWithDiskFull(TStream& Dest, const void* Data, int64_t Count) override {
    return arc_.WriteToStreamWithOnDiskFull(Dest, Data, Count);
  }
  std::string& Password() override { return arc_.FPassword; }
  bool PasswordEventSuppressed() const override { return arc_.FSuppressPasswordEvent; }
  bool AskPassword(const TDirItem& Item) override;
  TAesKeyCache& AesKeyCache() override { return arc_.FArchive->AesKeyCache; }

 private:
  TZABaseArchiver& arc_;
};

// Marks a batch as running for its lifetime: handlers that try to open,
// close or rename the archive meanwhile are refused.
class TZABaseArchiver::TBusyScope {
 public:
  explicit TBusyScope(TZABaseArchiver& Arc) : arc_(Arc) { ++arc_.FBusy; }
  ~TBusyScope() { --arc_.FBusy; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TZABaseArchiver& arc_;
};

// Holds the process-wide batch lock for its lifetime.
class TZABaseArchiver::TBatchLock {
 public:
  TBatchLock() { TZABaseArchiver::Lock(); }
  ~TBatchLock() { TZABaseArchiver::Unlock(); }
  TBatchLock(const TBatchLock&) = delete;
  TBatchLock& operator=(const TBatchLock&) = delete;
};

}  // namespace morvane
