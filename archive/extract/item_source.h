// What a batch works on, whatever reads the archive: its items as a
// directory and the decoding of each (TZAItemSource), and, for items that
// come one at a time, their order (TZAItemFeed). An archive read at will is
// a source (TZAIndexedItems, indexed_decode.h) whose batches take their
// selection; an archive read forward (archive/forward) is a source whose
// directory holds the item it has reached, and feeds its batches as it goes.
#pragma once

#include <cstdint>

namespace morvane {

class TAesKeyCache;
class TMethodDecompressors;
class TStream;
class TZADecoderEvents;
struct TDecodeOutcome;
struct TZADirectory;

class TZAItemSource {
 public:
  virtual const TZADirectory& Directory() const = 0;
  // Decodes item ItemNo into Dest, the whole item (Count 0) or Count bytes
  // from StartPosition on (as TDecodeRequest says); raises what the decoder
  // raises, and native 16 for an item it does not have.
  virtual TDecodeOutcome Decode(int32_t ItemNo, TStream& Dest, TMethodDecompressors& Decompressors,
                                TZADecoderEvents& Events, int32_t Count, int64_t StartPosition) = 0;
  // AES key derivations, kept for the items of the archive.
  virtual TAesKeyCache& KeyCache() = 0;

 protected:
  ~TZAItemSource() = default;
};

class TZAItemFeed {
 public:
  // The batch's next item, once the one before has ended; false when
  // there is none. Raises what reaching it raises, which ends the batch.
  virtual bool Next(int32_t& ItemNo) = 0;

 protected:
  ~TZAItemFeed() = default;
};

}  // namespace morvane
