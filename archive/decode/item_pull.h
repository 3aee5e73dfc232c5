// TItemPull: one whole item's decoded bytes, handed to the caller a piece
// at a time as the caller asks for them: the item's stages (item_stages.h)
// with the top driven from Next rather than pumped into a destination, so
// that the item decodes as it is read. The verdict comes once the output
// has ended: an item whose data fails its checks ends not intact, never
// as a quiet end of its bytes.
#pragma once

#include <cstdint>
#include <span>

#include "archive/decode/item_decoder.h"
#include "archive/decode/item_stages.h"

namespace morvane {

class TItemPull {
 public:
  // Archive's open volume stands at Item's local header; everything given
  // must outlive the pull. Throws what TItemStages throws.
  TItemPull(TZAArchiveSource& Archive, const TZADirectory& Dir, const TDirItem& Item,
            TMethodDecompressors& Decompressors, TZADecoderEvents& Events)
      : stages_(Archive, Dir, Item, Decompressors, Events, 0) {}

  // The next bytes of the output, valid until the next call; empty once
  // the output has ended, and from then on. The first call settles an
  // encrypted item's password through the events. Raises what reading the
  // archive raises.
  std::span<const unsigned char> Next();
  bool Ended() const { return ended_; }
  // Once ended: whether the item decoded intact, or its password was
  // skipped (never cancelled).
  const TDecodeOutcome& Outcome() const { return outcome_; }

 private:
  void End(bool Decoded);

  TItemStages stages_;
  TDecodeOutcome outcome_;
  bool ended_ = false;
};

}  // namespace morvane
