// Entry decoding: one directory item into its uncompressed bytes.
//
// Each pass runs the same stages in order: read (continuing on the next
// volume when the data does), decrypt, copy or inflate, CRC, write.
#include "archive/item_decoder.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>

#include "archive/crc32.h"
#include "archive/dir_manager.h"
#include "morvane/exception.h"
#include "archive/inflate_backend.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"

namespace morvane {

TItemDecryptor::~TItemDecryptor() = default;

std::unique_ptr<TItemDecryptor> NegotiatePassword(TZABaseArchiver&,
                                                  const TDirItem&,
                                                  const TZAZipFileHeader&,
                                                  TStream&, int64_t&) {
  // No cipher is available yet: an encrypted item cannot be decoded.
  return nullptr;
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

constexpr int kNativeDeflate64 = 55;

// The volume that holds the start of Item's data, with the archive's last
// volume.
TZAVolumeNumberInfo ItemVolume(const TZADirManager& dm, const TDirItem& item) {
  int64_t number = item.CentralDir.diskNumberStart;
  if (number == kSentinel16)
    number = dm.FZip64 ? item.Zip64ExtInfo.diskNumberStart : 0;
  int64_t last = dm.CentralDirEnd.diskNumber;
  if (last == kSentinel16)
    last = dm.FZip64 ? int64_t{dm.Zip64CentralDirEndLocator.totalNumberOfDisks} - 1
                     : 0;
  TZAVolumeNumberInfo info;
  info.SetLastVolumeNumber(static_cast<int32_t>(last));
  info.SetVolumeNumber(static_cast<int32_t>(number));
  return info;
}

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
  TItemDecoder(TZABaseArchiver& arc, TDirItem& item, TStream& dest,
               int32_t sizeToDecompress, int64_t startPosition)
      : arc_(arc),
        item_(item),
        source_(arc.FCompressedStream),
        dest_(dest),
        sizeToDecompress_(sizeToDecompress),
        startPosition_(startPosition),
        encrypted_((item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0),
        volume_(ItemVolume(*arc.DMHandle, item)) {}

  // True when the item decoded and passed its size and CRC checks (or when
  // only a part was asked for, or the user skipped it).
  bool Decode();

 private:
  void SkipLocalHeader();
  int64_t DataSizeWithinArchive() const;
  bool ZIPDecompress();
  bool DecodePass(int64_t size);
  bool ReadFromStream(unsigned char* buffer, int64_t count);
  bool CopyStoredPass(int64_t size);
  bool InflatePass(int64_t size);
  // Item bytes left after the end of the deflate data: those the inflater
  // was handed but did not use, and the passes still to come.
  int64_t StrayBytesAfterEnd(const TInflateResult& end, int64_t passSize) const {
    return end.unusedAfterEnd + (dataSize_ - consumed_ - passSize);
  }
  bool Deliver(const unsigned char* data, int64_t count);
  int64_t OutputRoom(int64_t wanted) const;
  bool PartialRangeReached(int64_t passOutput);
  void ReportProgress();

  bool WholeItem() const { return sizeToDecompress_ == 0; }
  bool Partial() const { return startPosition_ != 0 || sizeToDecompress_ != 0; }

  TZABaseArchiver& arc_;
  TDirItem& item_;
  TStream* source_;
  TStream& dest_;
  const int32_t sizeToDecompress_;
  const int64_t startPosition_;
  const bool encrypted_;
  TZAVolumeNumberInfo volume_;
  TZAZipFileHeader localHeader_;
  std::unique_ptr<TItemDecryptor> decryptor_;
  int64_t dataSize_ = 0;
  int64_t consumed_ = 0;
  int64_t produced_ = 0;
  int64_t skip_ = 0;
  uint32_t crc_ = kCrc32Preset;
  std::unique_ptr<unsigned char[]> input_;
  std::unique_ptr<unsigned char[]> output_;
  int64_t outputSize_ = 0;
  TInflateBackend* inflate_ = nullptr;
  // The inflater keeps the CRC itself; Deliver leaves it alone.
  bool crcByInflater_ = false;
};

bool TItemDecoder::Decode() {
  SkipLocalHeader();
  dataSize_ = DataSizeWithinArchive();
  const int64_t progressSize = item_.UncompressedSize();
  arc_.FProgressMax = int64_t{sizeToDecompress_} + startPosition_;
  if (arc_.FProgressMax == 0) arc_.FProgressMax = progressSize;
  if (arc_.FProgressMax == 0) arc_.FProgressMax = 2;

  arc_.FSkipFile = false;
  bool result = false;
  switch (item_.CompressionMethod) {
    case ZIP_None:
    case ZIP_ZLIB:
      result = ZIPDecompress();
      break;
    case ZIP_Deflate64:
      throw EZAException(kNativeDeflate64, nullptr);
    default:
      break;
  }
  if (WholeItem() && produced_ != item_.UncompressedSize()) result = false;
  if (!result) return false;
  if (arc_.FSkipFile || !WholeItem()) return true;
  // The component's own format carries no CRC to test here.
  if (item_.CentralDir.extractVersion >= ZAVersion) return true;
  return ~crc_ == item_.CentralDir.crc32;
}

void TItemDecoder::SkipLocalHeader() {
  unsigned char raw[ZAZipFileHeaderSize];
  if (ReadAvailable(*source_, raw, ZAZipFileHeaderSize) != ZAZipFileHeaderSize)
    throw EReadError();
  localHeader_ = TZAZipFileHeader::Decode(raw);
  source_->Seek(int64_t{localHeader_.nameLength} + localHeader_.extraLength,
                TSeekOrigin::soCurrent);
}

int64_t TItemDecoder::DataSizeWithinArchive() const {
  int64_t size = std::max<int64_t>(item_.CompressedSize(), 0);
  if (arc_.FSpanningMode != smNone) return size;
  // Data never runs into the central directory.
  const int64_t room = arc_.DMHandle->CentralDirOffset - source_->Position();
  return std::min(size, room);
}

bool TItemDecoder::ZIPDecompress() {
  if (encrypted_) {
    decryptor_ = NegotiatePassword(arc_, item_, localHeader_, *source_, dataSize_);
    if (!decryptor_) return false;
  }
  const int64_t passCapacity = std::clamp<int64_t>(dataSize_, 0, kPassSize);
  // Every pass fills the bytes it uses before reading them.
  input_ = std::make_unique_for_overwrite<unsigned char[]>(passCapacity);
  if (item_.CompressionMethod == ZIP_ZLIB) {
    if (!arc_.FInflater) arc_.FInflater = MakeInflater();
    inflate_ = arc_.FInflater.get();
    if (!inflate_->Start()) return false;
    crcByInflater_ = inflate_->OutputCrc32().has_value();
    outputSize_ =
        std::clamp<int64_t>(OutputRoom(kPassSize) + kInflateSlack, 1, kPassSize);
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
  if (crcByInflater_) crc_ = *inflate_->OutputCrc32();
  return true;
}

bool TItemDecoder::DecodePass(int64_t size) {
  if (size <= 0) return false;
  return item_.CompressionMethod == ZIP_ZLIB ? InflatePass(size)
                                             : CopyStoredPass(size);
}

bool TItemDecoder::ReadFromStream(unsigned char* buffer, int64_t count) {
  int64_t got = ReadAvailable(*source_, buffer, count);
  while (got < count) {
    // Only a multi-volume archive continues on the next volume, and never
    // beyond its last one.
    if (arc_.FSpanningMode == smNone ||
        volume_.VolumeNumber() >= volume_.LastVolumeNumber())
      return false;
    volume_.SetVolumeNumber(volume_.VolumeNumber() + 1);
    arc_.OpenVolume(volume_);
    source_ = arc_.FCompressedStream;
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
    arc_.FProgress = consumed_ + done + n;
    ReportProgress();
    if (arc_.FProgressCancel) return true;
    if (!Deliver(data + done, n)) return true;
    done += n;
  }
  return true;
}

bool TItemDecoder::InflatePass(int64_t size) {
  std::span<const unsigned char> input(input_.get(), static_cast<size_t>(size));
  for (;;) {
    arc_.FProgress = produced_;
    ReportProgress();
    if (arc_.FProgressCancel) break;
    // What may be delivered; inflate may write up to the slack beyond it,
    // which is never delivered.
    const int64_t room = OutputRoom(outputSize_);
    if (room <= 0) break;
    const int64_t capacity = std::min(outputSize_, room + kInflateSlack);
    const TInflateResult r =
        inflate_->Inflate(input, {output_.get(), static_cast<size_t>(capacity)});
    if (r.status == TInflateStatus::isDataError) return false;
    input = input.subspan(static_cast<size_t>(r.consumed));
    const bool ended = r.status == TInflateStatus::isStreamEnd;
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
  if (!arc_.WriteToStreamWithOnDiskFull(dest_, data, count)) return false;
  produced_ += count;
  return true;
}

// How many of the wanted output bytes may still be produced: a whole item
// one byte past its declared size (enough to prove the size wrong), a part
// up to the end of the requested range.
int64_t TItemDecoder::OutputRoom(int64_t wanted) const {
  const int64_t declared = item_.UncompressedSize();
  const int64_t limit =
      sizeToDecompress_ > 0 ? startPosition_ + sizeToDecompress_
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
  if (sizeToDecompress_ <= 0 || startPosition_ + sizeToDecompress_ > produced_)
    return false;
  if (startPosition_ > 0) dest_.SetPosition(skip_);
  return true;
}

void TItemDecoder::ReportProgress() {
  if (!arc_.FProgressEnabled) return;
  const double fraction = static_cast<double>(arc_.FProgress) /
                          static_cast<double>(arc_.FProgressMax);
  arc_.DoOnFileProgress(item_.Name, fraction * 100.0, item_.Operation,
                        ppProcess, arc_.FProgressCancel);
  if (arc_.FProgressCancel) return;
  arc_.DoOnOverallProgress(
      (fraction + arc_.FProcessedFileNo) / arc_.FProcessedFileCount * 100.0,
      item_.Operation, ppProcess, arc_.FProgressCancel);
}

}  // namespace

void TZABaseArchiver::ExtractItem(int32_t ItemNo, TStream& DestStream,
                                  int32_t Count, int64_t StartPosition) {
  constexpr int kNativeIndexOutOfBounds = 16;
  constexpr int kNativeInvalidCheckSum = 8;
  CheckInactive();
  TZADirArray& dir = DMHandle->CDir;
  if (ItemNo < 0 || ItemNo >= dir.Count())
    throw EZAException(kNativeIndexOutOfBounds, this);
  TDirItem& item = dir.GetItemPtr(ItemNo);
  if (FSpanningMode != smNone) OpenVolume(ItemVolume(*DMHandle, item));
  FCompressedStream->SetPosition(item.LocalHeaderOffset());
  const bool decoded =
      TItemDecoder(*this, item, DestStream, Count, StartPosition).Decode();
  if (!decoded && !FProgressCancel && !FExtractCorruptedFiles && !FSkipFile)
    throw EZAException(kNativeInvalidCheckSum, this);
}

bool TZABaseArchiver::WriteToStreamWithOnDiskFull(TStream& Stream,
                                                  const void* Buffer,
                                                  int64_t Count) {
  const int64_t position = Stream.Position();
  while (Stream.Write(Buffer, Count) < Count) {
    bool cancel = false;
    // Volume number -1: the destination is not a volume (handlers see 0).
    DoOnDiskFull(-1, FFileName, cancel);
    if (cancel) {
      FProgressCancel = true;
      return false;
    }
    Stream.SetPosition(position);
  }
  return true;
}

}  // namespace morvane
