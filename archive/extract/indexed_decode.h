// Decoding one item of a loaded directory by its number: the item's overlap
// check, its volume, its local header's position, then the decoder. The
// batch's own thread and the workers that test ahead of it decode alike.
#pragma once

#include <cstdint>

#include "archive/decode/item_decoder.h"
#include "archive/extract/item_source.h"
#include "archive/reader/archive_reader.h"

namespace morvane {

// Opens the volume of item ItemNo of Dir, read through Archive, and puts it
// at the item's local header. Raises native 16 for a number outside the
// directory and native 68 for an item that overlaps another.
const TDirItem& StandAtItem(TZAArchiveSource& Archive, const TZADirectory& Dir, int32_t ItemNo);

// Decodes item ItemNo of Dir, read through Archive, into Dest (Count and
// StartPosition as in TDecodeRequest). Raises what StandAtItem and the
// decoder raise.
TDecodeOutcome DecodeIndexedItem(TZAArchiveSource& Archive, const TZADirectory& Dir, int32_t ItemNo,
                                 TStream& Dest, TMethodDecompressors& Decompressors,
                                 TZADecoderEvents& Events, int32_t Count, int64_t StartPosition);

// The items of an archive read at will, through its reader.
class TZAIndexedItems final : public TZAItemSource {
 public:
  // Reader must outlive the items and have an archive open while they are
  // used.
  explicit TZAIndexedItems(TZAArchiveReader& Reader) : reader_(Reader) {}

  const TZADirectory& Directory() const override { return *reader_.Directory(); }
  TDecodeOutcome Decode(int32_t ItemNo, TStream& Dest, TMethodDecompressors& Decompressors,
                        TZADecoderEvents& Events, int32_t Count, int64_t StartPosition) override {
    return DecodeIndexedItem(reader_, Directory(), ItemNo, Dest, Decompressors, Events, Count,
                             StartPosition);
  }
  TAesKeyCache& KeyCache() override { return reader_.KeyCache(); }

 private:
  TZAArchiveReader& reader_;
};

}  // namespace morvane
