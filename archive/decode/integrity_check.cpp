#include "archive/decode/integrity_check.h"

#include <algorithm>
#include <limits>

#include "archive/decode/crc32.h"
#include "archive/decode/decompressor.h"
#include "archive/directory/dir_item.h"

namespace morvane {

namespace {

// The most output a request of Count may produce, whatever the data holds.
int64_t OutputBound(const TDirItem& item, int32_t count) {
  if (count > 0) return kAnySize;
  const int64_t declared = item.UncompressedSize();
  return declared < std::numeric_limits<int64_t>::max() ? declared + 1 : declared;
}

}  // namespace

TIntegrityCheck::TIntegrityCheck(TPieceSource& Below, const TDirItem& Item, int32_t Count,
                                 const TDecompressor* CrcSource, bool SizeDeclared)
    : below_(Below),
      item_(Item),
      count_(Count),
      crcSource_(CrcSource),
      crcByDecompressor_(CrcSource && CrcSource->OutputCrc32().has_value()),
      sizeDeclared_(SizeDeclared),
      bound_(SizeDeclared ? OutputBound(Item, Count) : kAnySize),
      crc_(kCrc32Preset) {}

TPiece TIntegrityCheck::Next(int64_t Limit) {
  // Output beyond the declared size can only fail the size check: stop
  // rather than let a forged size drive the disk full.
  if (output_.TakeEndedPass().has_value() && WholeItem() && sizeDeclared_ &&
      output_.Total() > item_.UncompressedSize())
    return TPiece::Failed();
  const TPiece piece = below_.Next(std::min(Limit, bound_ - output_.Total()));
  if (piece.kind != TPiece::kBytes) return piece;
  if (!crcByDecompressor_) UpdateCRC32(piece.bytes.data(), std::ssize(piece.bytes), crc_);
  output_.Add(piece);
  return piece;
}

void TIntegrityCheck::SkipPass() {
  below_.SkipPass();
  // The CRC-32 keeps the piece: the item is cancelled, and its verdict is
  // not acted on.
  output_.Skip();
}

uint32_t TIntegrityCheck::Crc32() const {
  // The decompressor's CRC-32 also covers any slack it wrote beyond the
  // room, but that happens only to an item that fails its size check.
  return ~(crcByDecompressor_ ? *crcSource_->OutputCrc32() : crc_);
}

bool TIntegrityCheck::Passes(bool Authentic) const {
  if (!WholeItem()) return true;
  if (output_.Total() != item_.UncompressedSize()) return false;
  // The component's own format carries no CRC to test here.
  if (item_.CentralDir.extractVersion >= ZAVersion) return true;
  return Authentic || Crc32() == item_.CentralDir.crc32;
}

}  // namespace morvane
