/*
 * Checks the item's number and its overlap before the archive's source is touched, then leaves
 * that source positioned at the item's local header for DecodeItem.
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

TDecodeOutcome DecodeIndexedItem(TZAArchiveSource& Archive, const TZADirManager& Dir,
                                 int32_t ItemNo, TStream& Dest, TMethodDecompressors& Decompressors,
                                 TZADecoderEvents& Events, int32_t Count, int64_t StartPosition,
                                 const TComponent* Reporter) {
  // Comes before GetItemPtr: in a directory of 3 items, -1 and 3 both raise here instead of
  // indexing the directory.
  if (ItemNo < 0 || ItemNo >= Dir.CDir.Count())
    throw EZAException(neItemIndexOutOfBounds, Reporter);
  CheckItemOverlap(Dir.CDir, ItemNo, Reporter);
  const TDirItem& item = Dir.CDir.GetItemPtr(ItemNo);
  // The volume is chosen before the position is set, as the position goes to whatever stream
  // CurrentVolume returns then.
  if (Archive.SpanningMode() != smNone) Archive.OpenVolume(ItemVolume(Dir, item));
  Archive.CurrentVolume()->SetPosition(item.LocalHeaderOffset());
  return DecodeItem({.Archive = Archive,
                     .Dir = Dir,
                     .Item = item,
                     .Dest = Dest,
                     .Decompressors = Decompressors,
                     .Events = Events,
                     .Count = Count,
                     .StartPosition = StartPosition});
}

}  // namespace morvane
