// Decoding one item of a loaded directory by its number: the item's overlap
// check, its volume, its local header's position, then the decoder. The
// batch's own thread and the workers that test ahead of it decode alike.
#pragma once

#include <cstdint>

#include "archive/decode/item_decoder.h"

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

}  // namespace morvane
