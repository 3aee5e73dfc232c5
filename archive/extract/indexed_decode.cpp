/*
 * Moves an archive to an item chosen by directory index, then decodes it from there into the
 * caller's stream.
 */
#include "archive/extract/indexed_decode.h"

#include "archive/decode/item_data_reader.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/item_overlaps.h"
#include "archive/reader/archive_source.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

const TDirItem& StandAtItem(TZAArchiveSource& Archive, const TZADirectory& Dir, int32_t ItemNo) {
  // Comes before every use of the index: with 3 items, 0 to 2 pass, while -1 and 3 raise.
  if (ItemNo < 0 || ItemNo >= Dir.CDir.Count()) throw EZAException(neItemIndexOutOfBounds, nullptr);
  CheckItemOverlap(Dir.CDir, ItemNo);
  const TDirItem& item = Dir.CDir.GetItemPtr(ItemNo);
  // Must precede the seek, which acts on whichever volume is current.
  if (Archive.SpanningMode() != smNone) Archive.OpenVolume(ItemVolume(Dir, item));
  Archive.CurrentVolume()->SetPosition(item.LocalHeaderOffset());
  return item;
}

TDecodeOutcome DecodeIndexedItem(TZAArchiveSource& Archive, const TZADirectory& Dir, int32_t ItemNo,
                                 TStream& Dest, TMethodDecompressors& Decompressors,
                                 TZADecoderEvents& Events, int32_t Count, int64_t StartPosition) {
  // Initializing Item also moves the archive, so its checks and the seek are done before
  // DecodeItem starts; if they raise, nothing has reached Dest.
  return DecodeItem({.Archive = Archive,
                     .Dir = Dir,
                     .Item = StandAtItem(Archive, Dir, ItemNo),
                     .Dest = Dest,
                     .Decompressors = Decompressors,
                     .Events = Events,
                     .Count = Count,
                     .StartPosition = StartPosition});
}

}  // namespace morvane
