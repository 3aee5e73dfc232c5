// Internal to the engine: the item decoder, which turns one directory item
// into its uncompressed bytes.
//
// It runs as a chain of stages, each pulling from the one below. Data
// sources (TDataSource) hand out the item's stored data:
//   TItemDataReader    the data, across volumes (an archive read forward
//                      has a bottom stage of its own, archive/forward)
//   TDecryptionStage   password, decryption, AES code (encrypted items)
// piece sources (TPieceSource) its decoded bytes:
//   TStoredCopy or     the method: a copy, or a TDecompressor's output
//   TDecompressStage
//   TIntegrityCheck    size and CRC-32
//   TRangeWindow       the range of a partial request
// (TItemStages builds them) and DecodeItem delivers what the top hands out
// to the destination, reporting progress and honouring cancel on the way;
// TItemPull hands it to a caller who reads the item as a stream.
#pragma once

#include <cstdint>

#include "archive/decode/decoder_events.h"
#include "archive/decode/item_data_reader.h"

namespace morvane {

class TItemData;
class TMethodDecompressors;
class TStream;
class TZAArchiveSource;
struct TZADirectory;
struct TDirItem;

struct TDecodeRequest {
  // The archive, whose open volume (the one ItemVolume names) stands at
  // Item's local header.
  TZAArchiveSource& Archive;
  const TZADirectory& Dir;
  const TDirItem& Item;
  TStream& Dest;
  // The decompressors of the compressed items, kept from item to item.
  TMethodDecompressors& Decompressors;
  TZADecoderEvents& Events;
  // 0: the whole item. Otherwise Count bytes from StartPosition on, which
  // Dest holds as TRangeWindow leaves it.
  int32_t Count = 0;
  int64_t StartPosition = 0;
};

struct TDecodeOutcome {
  // The item decoded and passed its size and CRC checks (an AES item: its
  // authentication code), or only a part was asked for and decoded.
  bool Intact = false;
  // The events cancelled (progress, or a full disk).
  bool Cancelled = false;
  // The user skipped the encrypted item; nothing was written.
  bool Skipped = false;
};

// Decodes Request.Item into Request.Dest. Throws native 55 for a Deflate64
// item, and the stream's EReadError when the local header is cut short;
// any other method that is not decoded, and every fault of the data, gives
// an outcome that is not intact. Deflate data may end early or be followed
// by up to three stray bytes (the size and CRC-32 decide); the data of the
// other methods must end exactly where the item's data does.
TDecodeOutcome DecodeItem(const TDecodeRequest& Request);

// Decodes the whole of Item into Dest from Data, the bottom stage, which
// stands at the item's stored data (an item of an archive read forward), as
// DecodeItem does from an archive's volumes.
TDecodeOutcome DecodeItemData(TItemData& Data, const TDirItem& Item, TStream& Dest,
                              TMethodDecompressors& Decompressors, TZADecoderEvents& Events);

}  // namespace morvane
