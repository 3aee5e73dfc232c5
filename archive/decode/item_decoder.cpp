// Entry decoding: one directory item into its uncompressed bytes.
//
// Each pass runs the same stages in order: read (continuing on the next
// volume when the data does), decrypt, copy or inflate, CRC, write.
#include "archive/decode/item_decoder.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>

#include "archive/decode/crc32.h"
#include "archive/decode/decompressor.h"
#include "archive/directory/dir_manager.h"
#include "archive/reader/archive_source.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/volume_info.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

TZAVolumeNumberInfo ItemVolume(const TZADirManager& dm, const TDirItem& item) {
  int64_t number = item.CentralDir.diskNumberStart;
  if (number == kSentinel16) number = dm.FZip64 ? item.Zip64ExtInfo.diskNumberStart : 0;
  int64_t last = dm.CentralDirEnd.diskNumber;
  if (last == kSentinel16)
    last = dm.FZip64 ? int64_t{dm.Zip64CentralDirEndLocator.totalNumberOfDisks} - 1 : 0;
  TZAVolumeNumberInfo info;
  info.SetLastVolumeNumber(static_cast<int32_t>(last));
  info.SetVolumeNumber(static_cast<int32_t>(number));
  return info;
}

TNegotiation NegotiatePassword(TZADecoderEvents& Events, const TDirItem& Item,
                               const TZAZipFileHeader& LocalHeader, TStream& Source,
                               int64_t& DataSize, std::unique_ptr<TItemCipher>& Cipher) {
  Cipher = MakeItemCipher(Item, LocalHeader, &Events.AesKeyCache());
  // Too short to hold even the encryption header: no password helps.
  if (DataSize < Cipher->Overhead()) return TNegotiation::kCannotDecrypt;
  DataSize -= Cipher->Overhead();
  const int64_t start = Source.Position();
  for (;;) {
    Source.SetPosition(start);
    const std::string& password = Events.Password();
    // An empty password is no answer; for AES it would also cost a key
    // derivation to learn so.
    if (!password.empty() && Cipher->TryPassword(Source, password)) return TNegotiation::kDecrypt;
    if (Events.PasswordEventSuppressed()) return TNegotiation::kCannotDecrypt;
    if (!Events.AskPassword(Item)) return TNegotiation::kSkipped;
  }
}

namespace {

constexpr uint16_t ZIP_None = 0;
constexpr uint16_t ZIP_ZLIB = 8;
constexpr uint16_t ZIP_Deflate64 = 9;

constexpr int64_t kPassSize = 0x100000;
constexpr int64_t kStoredChunk = 0xFFFF;
// Bytes of a zlib trailer: deflate data followed by at least this many
// stray bytes inside the item is refused, as a zlib-wrapped stream would
// refuse them as a wrong checksum.
constexpr int64_t kZlibTrailerSize = 4;
// Output room given to inflate beyond what may be delivered: with at least
// one longest match of room, inflate stays on its fast path to the end of a
// small item instead of decoding its tail a symbol at a time.
constexpr int64_t kInflateSlack = 258;

// Reads until count bytes have arrived or the stream has no more: a
// caller's stream may hand out fewer bytes than asked before its end.
int64_t ReadAvailable(TStream& stream, unsigned char* buffer, int64_t count) {
  int64_t got = 0;
  while (got < count) {
    const int64_t n = stream.Read(buffer + got, count - got);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

// Decodes one item from the archive stream's position (its local header)
// into a destination stream.
class TItemDecoder {
 public:
  TItemDecoder(TZAArchiveSource& archive, const TZADirManager& dir, TDirItem& item, TStream& dest,
               TDecompressor& inflater, TZADecoderEvents& events, int32_t sizeToDecompress,
               int64_t startPosition)
      : archive_(archive),
        dir_(dir),
        events_(events),
        item_(item),
        source_(archive.CurrentVolume()),
        dest_(dest),
        sizeToDecompress_(sizeToDecompress),
        startPosition_(startPosition),
        encrypted_((item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0),
        volume_(ItemVolume(dir, item)),
        inflate_(inflater) {}

  // True when the item decoded and passed its size and CRC checks (or when
  // only a part was asked for).
  bool Decode();
  bool Cancelled() const { return cancelled_; }
  bool Skipped() const { return skipped_; }

 private:
  void SkipLocalHeader();
  int64_t DataSizeWithinArchive() const;
  bool ZIPDecompress();
  bool StartDecryption();
  bool PassesAuthentication();
  bool DecodePass(int64_t size);
  bool ReadFromStream(unsigned char* buffer, int64_t count);
  bool CopyStoredPass(int64_t size);
  bool InflatePass(int64_t size);
  // Item bytes left after the end of the deflate data: those the inflater
  // was handed but did not use, and the passes still to come.
  int64_t StrayBytesAfterEnd(const TDecompressResult& end, int64_t passSize) const {
    return end.unusedAfterEnd + (dataSize_ - consumed_ - passSize);
  }
  bool Deliver(const unsigned char* data, int64_t count);
  int64_t OutputRoom(int64_t wanted) const;
  bool PartialRangeReached(int64_t passOutput);
  void ReportProgress(int64_t done);

  bool WholeItem() const { return sizeToDecompress_ == 0; }
  bool Partial() const { return startPosition_ != 0 || sizeToDecompress_ != 0; }

  TZAArchiveSource& archive_;
  const TZADirManager& dir_;
  TZADecoderEvents& events_;
  TDirItem& item_;
  TStream* source_;
  TStream& dest_;
  const int32_t sizeToDecompress_;
  const int64_t startPosition_;
  const bool encrypted_;
  TZAVolumeNumberInfo volume_;
  TZAZipFileHeader localHeader_;
  std::unique_ptr<TItemCipher> decryptor_;
  // The authentication code vouched for the item: its CRC-32 is not
  // consulted (AE-2 items store none).
  bool authentic_ = false;
  int64_t dataSize_ = 0;
  int64_t consumed_ = 0;
  int64_t produced_ = 0;
  int64_t skip_ = 0;
  uint32_t crc_ = kCrc32Preset;
  std::unique_ptr<unsigned char[]> input_;
  std::unique_ptr<unsigned char[]> output_;
  int64_t outputSize_ = 0;
  int64_t progressMax_ = 0;
  TDecompressor& inflate_;
  // The inflater keeps the CRC itself; Deliver leaves it alone.
  bool crcByInflater_ = false;
  bool cancelled_ = false;
  bool skipped_ = false;
};

bool TItemDecoder::Decode() {
  SkipLocalHeader();
  dataSize_ = DataSizeWithinArchive();
  progressMax_ = int64_t{sizeToDecompress_} + startPosition_;
  if (progressMax_ == 0) progressMax_ = item_.UncompressedSize();
  if (progressMax_ == 0) progressMax_ = 2;

  bool result = false;
  switch (item_.CompressionMethod) {
    case ZIP_None:
    case ZIP_ZLIB:
      result = ZIPDecompress();
      break;
    case ZIP_Deflate64:
      throw EZAException(neDeflate64, nullptr);
    default:
      break;
  }
  if (WholeItem() && produced_ != item_.UncompressedSize()) result = false;
  if (!result) return false;
  if (!WholeItem()) return true;
  // The component's own format carries no CRC to test here.
  if (item_.CentralDir.extractVersion >= ZAVersion) return true;
  if (authentic_) return true;
  return ~crc_ == item_.CentralDir.crc32;
}

void TItemDecoder::SkipLocalHeader() {
  unsigned char raw[ZAZipFileHeaderSize];
  if (ReadAvailable(*source_, raw, ZAZipFileHeaderSize) != ZAZipFileHeaderSize) throw EReadError();
  localHeader_ = TZAZipFileHeader::Decode(raw);
  source_->Seek(int64_t{localHeader_.nameLength} + localHeader_.extraLength,
                TSeekOrigin::soCurrent);
}

int64_t TItemDecoder::DataSizeWithinArchive() const {
  int64_t size = std::max<int64_t>(item_.CompressedSize(), 0);
  if (archive_.SpanningMode() != smNone) return size;
  // Data never runs into the central directory.
  const int64_t room = dir_.CentralDirOffset - source_->Position();
  return std::min(size, room);
}

bool TItemDecoder::ZIPDecompress() {
  if (encrypted_ && !StartDecryption()) return false;
  const int64_t passCapacity = std::clamp<int64_t>(dataSize_, 0, kPassSize);
  // Every pass fills the bytes it uses before reading them.
  input_ = std::make_unique_for_overwrite<unsigned char[]>(passCapacity);
  if (item_.CompressionMethod == ZIP_ZLIB) {
    if (!inflate_.Start()) return false;
    crcByInflater_ = inflate_.OutputCrc32().has_value();
    outputSize_ = std::clamp<int64_t>(OutputRoom(kPassSize) + kInflateSlack, 1, kPassSize);
    output_ = std::make_unique_for_overwrite<unsigned char[]>(outputSize_);
  }
  while (consumed_ < dataSize_) {
    const int64_t size = std::min(kPassSize, dataSize_ - consumed_);
    if (!ReadFromStream(input_.get(), size)) return false;
    if (decryptor_) decryptor_->Decrypt(input_.get(), size);
    const int64_t before = produced_;
    if (!DecodePass(size)) return false;
    consumed_ += size;
    if (Partial() && PartialRangeReached(produced_ - before)) break;
    // Output beyond the declared size can only fail the size check: stop
    // rather than let a forged size drive the disk full.
    if (WholeItem() && produced_ > item_.UncompressedSize()) return false;
  }
  // The inflater's CRC also covers any slack it wrote beyond the room, but
  // that happens only to an item that already fails its size check.
  if (crcByInflater_) crc_ = *inflate_.OutputCrc32();
  if (decryptor_ && WholeItem() && !cancelled_) return PassesAuthentication();
  return true;
}

bool TItemDecoder::StartDecryption() {
  const TNegotiation outcome =
      NegotiatePassword(events_, item_, localHeader_, *source_, dataSize_, decryptor_);
  skipped_ = outcome == TNegotiation::kSkipped;
  return outcome == TNegotiation::kDecrypt;
}

// The end block follows the data, possibly on the next volume.
bool TItemDecoder::PassesAuthentication() {
  const int64_t size = decryptor_->EndBlockSize();
  std::string endBlock(static_cast<size_t>(size), '\0');
  if (size > 0 && !ReadFromStream(reinterpret_cast<unsigned char*>(endBlock.data()), size))
    return false;
  TStringStream endStream(endBlock);
  const TItemCheck check = decryptor_->Finish(endStream, ~crc_);
  authentic_ = check == TItemCheck::kAuthentic;
  return check != TItemCheck::kCorrupted;
}

bool TItemDecoder::DecodePass(int64_t size) {
  if (size <= 0) return false;
  return item_.CompressionMethod == ZIP_ZLIB ? InflatePass(size) : CopyStoredPass(size);
}

bool TItemDecoder::ReadFromStream(unsigned char* buffer, int64_t count) {
  int64_t got = ReadAvailable(*source_, buffer, count);
  while (got < count) {
    // Only a multi-volume archive continues on the next volume, and never
    // beyond its last one.
    if (archive_.SpanningMode() == smNone || volume_.VolumeNumber() >= volume_.LastVolumeNumber())
      return false;
    volume_.SetVolumeNumber(volume_.VolumeNumber() + 1);
    archive_.OpenVolume(volume_);
    source_ = archive_.CurrentVolume();
    source_->SetPosition(0);
    const int64_t n = ReadAvailable(*source_, buffer + got, count - got);
    if (n == 0) return false;
    got += n;
  }
  return true;
}

bool TItemDecoder::CopyStoredPass(int64_t size) {
  const unsigned char* data = input_.get();
  for (int64_t done = 0; done < size;) {
    const int64_t n = OutputRoom(std::min(kStoredChunk, size - done));
    if (n <= 0) return true;
    ReportProgress(consumed_ + done + n);
    if (cancelled_) return true;
    if (!Deliver(data + done, n)) return true;
    done += n;
  }
  return true;
}

bool TItemDecoder::InflatePass(int64_t size) {
  std::span<const unsigned char> input(input_.get(), static_cast<size_t>(size));
  for (;;) {
    ReportProgress(produced_);
    if (cancelled_) break;
    // What may be delivered; inflate may write up to the slack beyond it,
    // which is never delivered.
    const int64_t room = OutputRoom(outputSize_);
    if (room <= 0) break;
    const int64_t capacity = std::min(outputSize_, room + kInflateSlack);
    const TDecompressResult r =
        inflate_.Decompress(input, {output_.get(), static_cast<size_t>(capacity)});
    if (r.status == TDecompressStatus::dsDataError) return false;
    input = input.subspan(static_cast<size_t>(r.consumed));
    const bool ended = r.status == TDecompressStatus::dsStreamEnd;
    // Inflate returns with input or output room used up; anything else
    // would not move on.
    if (!input.empty() && r.produced < capacity && !ended) return false;
    if (ended && StrayBytesAfterEnd(r, size) >= kZlibTrailerSize) return false;
    if (!Deliver(output_.get(), std::min(r.produced, room))) break;
    // Without a zlib trailer the stream ends by running out of input.
    if ((r.produced < capacity && input.empty()) || ended) break;
  }
  return true;
}

bool TItemDecoder::Deliver(const unsigned char* data, int64_t count) {
  if (count <= 0) return true;
  if (!crcByInflater_) UpdateCRC32(data, count, crc_);
  if (!events_.WriteWithDiskFull(dest_, data, count)) {
    cancelled_ = true;
    return false;
  }
  produced_ += count;
  return true;
}

// How many of the wanted output bytes may still be produced: a whole item
// one byte past its declared size (enough to prove the size wrong), a part
// up to the end of the requested range.
int64_t TItemDecoder::OutputRoom(int64_t wanted) const {
  const int64_t declared = item_.UncompressedSize();
  const int64_t limit = sizeToDecompress_ > 0 ? startPosition_ + sizeToDecompress_
                        : declared < std::numeric_limits<int64_t>::max() ? declared + 1
                                                                         : declared;
  return std::min(wanted, limit - produced_);
}

// Positions the destination for a partial request; true once the output
// covers the requested range.
bool TItemDecoder::PartialRangeReached(int64_t passOutput) {
  if (produced_ < startPosition_) {
    // Everything so far lies before the range: the next pass overwrites it.
    dest_.SetPosition(0);
  } else if (produced_ - passOutput < startPosition_) {
    skip_ = startPosition_ - (produced_ - passOutput);
  }
  if (sizeToDecompress_ <= 0 || startPosition_ + sizeToDecompress_ > produced_) return false;
  if (startPosition_ > 0) dest_.SetPosition(skip_);
  return true;
}

void TItemDecoder::ReportProgress(int64_t done) {
  events_.ItemProgress(item_, static_cast<double>(done) / static_cast<double>(progressMax_),
                       cancelled_);
}

}  // namespace

bool DecodeItem(TZAArchiveSource& Archive, const TZADirManager& Dir, TDirItem& Item, TStream& Dest,
                TDecompressor& Inflater, TZADecoderEvents& Events, int32_t Count,
                int64_t StartPosition, bool& Cancel, bool& Skipped) {
  TItemDecoder decoder(Archive, Dir, Item, Dest, Inflater, Events, Count, StartPosition);
  const bool decoded = decoder.Decode();
  Cancel = decoder.Cancelled();
  Skipped = decoder.Skipped();
  return decoded;
}

}  // namespace morvane
