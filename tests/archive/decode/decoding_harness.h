// Test doubles for the item decoder and its stages: an archive's volumes
// held in memory, events that record and answer from a script, a data
// source and a piece source that hand out little at a time, and the
// archives of the other tests opened for DecodeItem.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "archive/component/archiver_internals.h"
#include "archive/crypto/aes_keys.h"
#include "archive/decode/data_source.h"
#include "archive/decode/decoder_events.h"
#include "archive/decode/item_decoder.h"
#include "archive/decode/method_decompressors.h"
#include "archive/decode/piece_source.h"
#include "archive/directory/dir_manager.h"
#include "archive/reader/archive_source.h"
#include "morvane/platform.h"
#include "morvane/streams.h"
#include "morvane/utf.h"
#include "morvane/volume_info.h"
#include "morvane/zip_archiver.h"

namespace morvane::test {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

inline std::string Contents(const TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.DataSize()));
}

// A memory stream whose reads hand out at most `most` bytes (0: all asked),
// as a pipe or socket might.
class TrickleStream : public TMemoryStream {
 public:
  int64_t Read(void* buffer, int64_t count) override {
    return TMemoryStream::Read(buffer, most > 0 ? std::min(count, most) : count);
  }
  int64_t most = 0;
};

// An archive's volumes in memory: volume n is volumes[n], the last one
// open at the start. OpenVolume records every number asked for.
class MemoryVolumes : public TZAArchiveSource {
 public:
  explicit MemoryVolumes(std::vector<std::string> volumes, TZASpanningMode mode = smNone)
      : spanningMode(mode), volumes_(std::move(volumes)) {
    Load(static_cast<int32_t>(volumes_.size()) - 1);
  }

  Platform& GetPlatform() override { return Platform::Default(); }
  const TNameSettings& NameSettings() const override { return names_; }
  bool OpenCorruptedArchives() const override { return true; }
  TZASpanningMode SpanningMode() const override { return spanningMode; }
  TStream* CurrentVolume() override { return &volume_; }
  void OpenVolume(const TZAVolumeNumberInfo& volume) override {
    opened.push_back(volume.VolumeNumber());
    Load(volume.VolumeNumber());
  }

  // Opens volume number (as OpenVolume does, unrecorded) at position.
  void StandAt(int32_t number, int64_t position) {
    Load(number);
    volume_.SetPosition(position);
  }
  void Trickle(int64_t most) { volume_.most = most; }

  TZASpanningMode spanningMode;
  std::vector<int32_t> opened;

 private:
  void Load(int32_t number) {
    const std::string& bytes = volumes_.at(static_cast<size_t>(number));
    volume_.Clear();
    volume_.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    volume_.SetPosition(0);
  }

  std::vector<std::string> volumes_;
  TNameSettings names_;
  TrickleStream volume_;
};

// Events with nobody behind them, unless a test sets an answer: progress
// is recorded, a full disk cancels, and a password check that fails asks
// the next of the answers (none left: skip).
class RecordingEvents : public TZADecoderEvents {
 public:
  void ItemProgress(const TDirItem&, int64_t Done, int64_t Total, bool& Cancel) override {
    progress.push_back(static_cast<double>(Done) / static_cast<double>(Total));
    Cancel = Cancel || (cancelAt && progress.size() == *cancelAt);
  }
  TZADiskFullAnswer DiskFull() override {
    ++diskFullAsked;
    return TZADiskFullAnswer::kCancel;
  }
  std::string& Password() override { return password; }
  bool PasswordEventSuppressed() const override { return suppressed; }
  bool AskPassword(const TDirItem&) override {
    ++asked;
    if (answers.empty()) return false;
    password = answers.front();
    answers.erase(answers.begin());
    return true;
  }
  TAesKeyCache& AesKeyCache() override { return keys_; }

  std::vector<double> progress;
  // The report, counted from 1, whose answer is cancel.
  std::optional<size_t> cancelAt;
  // A full destination was reported (the answer: cancel).
  int diskFullAsked = 0;
  std::string password;
  std::vector<std::string> answers;
  bool suppressed = false;
  int asked = 0;

 private:
  TAesKeyCache keys_;
};

// Stored data handed out at most `most` bytes per read.
class TrickleData : public TDataSource {
 public:
  TrickleData(std::string data, int64_t most) : data_(std::move(data)), most_(most) {}
  int64_t Remaining() const override { return std::ssize(data_) - at_; }
  int64_t Read(unsigned char* Buffer, int64_t Count) override {
    const int64_t n = std::min({Count, most_, Remaining()});
    std::copy_n(data_.data() + at_, n, Buffer);
    at_ += n;
    return n;
  }

 private:
  std::string data_;
  int64_t at_ = 0;
  const int64_t most_;
};

// Passes of output handed out in pieces of at most pieceSize bytes, as a
// method stage hands them out: a limit of 0 ends the pass, SkipPass drops
// its rest.
class ScriptedPasses : public TPieceSource {
 public:
  ScriptedPasses(std::vector<std::string> passes, int64_t pieceSize)
      : passes_(std::move(passes)), pieceSize_(pieceSize) {}

  TPiece Next(int64_t Limit) override {
    if (at_ == std::ssize(pass_)) {
      if (passesRead == passes_.size()) return TPiece::End();
      pass_ = passes_[passesRead++];
      at_ = 0;
    }
    if (Limit <= 0) {
      at_ = std::ssize(pass_);
      return {.passEnd = true};
    }
    const int64_t n = std::min({pieceSize_, Limit, std::ssize(pass_) - at_});
    const auto* data = reinterpret_cast<const unsigned char*>(pass_.data()) + at_;
    at_ += n;
    return {.bytes = {data, static_cast<size_t>(n)}, .passEnd = at_ == std::ssize(pass_)};
  }
  void SkipPass() override { at_ = std::ssize(pass_); }

  size_t passesRead = 0;

 private:
  std::vector<std::string> passes_;
  const int64_t pieceSize_;
  std::string pass_;
  int64_t at_ = 0;
};

// What a piece source handed out, driven as the decoder's driver drives
// it without events: every piece written to the destination.
struct Pulled {
  TPiece::TKind end = TPiece::kEnd;
  std::string bytes;
  std::vector<int64_t> progress;
  std::vector<size_t> passEnds;  // output size at each pass end
};

inline Pulled PullAll(TPieceSource& source, TStream* dest = nullptr) {
  Pulled pulled;
  for (;;) {
    const TPiece piece = source.Next(kAnySize);
    if (piece.kind != TPiece::kBytes) {
      pulled.end = piece.kind;
      return pulled;
    }
    if (piece.progress != TPiece::kNoProgress) pulled.progress.push_back(piece.progress);
    pulled.bytes.append(reinterpret_cast<const char*>(piece.bytes.data()), piece.bytes.size());
    if (dest) dest->WriteBuffer(piece.bytes.data(), std::ssize(piece.bytes));
    if (piece.passEnd) pulled.passEnds.push_back(pulled.bytes.size());
  }
}

// An archive opened by the component for its directory, whose items
// DecodeItem decodes from the archive's volumes held in memory, as the
// archiver would: the item's volume opened, the stream at its local header.
class ArchiveDecoding {
 public:
  // An archive held in memory only.
  explicit ArchiveDecoding(const std::string& bytes) {
    directoryStream_.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    arc_.OpenArchive(&directoryStream_, false);
    volumes_.emplace(std::vector<std::string>{bytes});
  }
  // The archive at path, with its other volumes (base.z01, base.z02, ...)
  // beside it.
  explicit ArchiveDecoding(const std::filesystem::path& path) {
    // Read before the component opens the archive: Windows shares no open
    // archive.
    std::vector<std::string> volumes;
    for (int number = 1;; ++number) {
      std::filesystem::path volume = path;
      volume.replace_extension((number < 10 ? ".z0" : ".z") + std::to_string(number));
      if (!std::filesystem::exists(volume)) break;
      volumes.push_back(ReadFile(volume));
    }
    volumes.push_back(ReadFile(path));
    std::u16string name = FromUtf8(path.string());
    std::replace(name.begin(), name.end(), u'/', u'\\');
    arc_.SetFileName(name);
    arc_.OpenArchive(0);
    if (arc_.SpanningMode() == smNone) volumes.erase(volumes.begin(), volumes.end() - 1);
    volumes_.emplace(std::move(volumes), arc_.SpanningMode());
  }
  ~ArchiveDecoding() { arc_.CloseArchive(); }

  int32_t Count() const { return TZAArchiverInternals::Directory(arc_)->CDir.Count(); }
  const TDirItem& Item(int32_t index) const {
    return TZAArchiverInternals::Directory(arc_)->CDir.GetItemPtr(index);
  }
  MemoryVolumes& Volumes() { return *volumes_; }

  // Throws what DecodeItem throws.
  TDecodeOutcome Decode(int32_t index, TStream& dest, TMethodDecompressors& decompressors,
                        TZADecoderEvents& events, int32_t count = 0, int64_t start = 0) {
    const TZADirectory& dir = *TZAArchiverInternals::Directory(arc_);
    const TDirItem& item = Item(index);
    const TZAVolumeNumberInfo volume = ItemVolume(dir, item);
    volumes_->StandAt(volumes_->spanningMode == smNone ? 0 : volume.VolumeNumber(),
                      item.LocalHeaderOffset());
    return DecodeItem({.Archive = *volumes_,
                       .Dir = dir,
                       .Item = item,
                       .Dest = dest,
                       .Decompressors = decompressors,
                       .Events = events,
                       .Count = count,
                       .StartPosition = start});
  }

 private:
  TMemoryStream directoryStream_;
  TZipArchiver arc_{nullptr};
  std::optional<MemoryVolumes> volumes_;
};

}  // namespace morvane::test
