// Decoding an item for the archiver: the decoder runs on the open archive
// and reports through the link, whose answers come from the events.
#include "archive/component/engine_link.h"

#include "archive/decode/decompressor.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

void TZABaseArchiver::TEngineLink::ItemProgress(const TDirItem& Item, double Fraction,
                                                bool& Cancel) {
  if (arc_.FProgressEnabled) {
    arc_.DoOnFileProgress(std::u16string(Item.Name), Fraction * 100.0, Item.Operation, ppProcess,
                          arc_.FProgressCancel);
    if (!arc_.FProgressCancel) {
      arc_.DoOnOverallProgress(
          (Fraction + arc_.FProcessedFileNo) / arc_.FProcessedFileCount * 100.0, Item.Operation,
          ppProcess, arc_.FProgressCancel);
    }
  }
  Cancel = arc_.FProgressCancel;
}

bool TZABaseArchiver::TEngineLink::AskPassword(const TDirItem& Item) {
  const std::string failed = arc_.FPassword;
  arc_.FSkipFile = false;
  arc_.DoOnPassword(std::u16string(Item.Name), arc_.FPassword, arc_.FSkipFile);
  // A handler that hands back the password that just failed would be asked
  // forever: its answer counts as a skip. A person at the built-in prompt
  // may well retype the same password and is asked again.
  if (arc_.FOnPassword && !arc_.FSkipFile && arc_.FPassword == failed) arc_.FSkipFile = true;
  return !arc_.FSkipFile;
}

void TZABaseArchiver::ExtractItem(int32_t ItemNo, TStream& DestStream, int32_t Count,
                                  int64_t StartPosition) {
  CheckInactive();
  TZADirManager& dm = *FArchive->DMHandle;
  if (ItemNo < 0 || ItemNo >= dm.CDir.Count()) throw EZAException(neItemIndexOutOfBounds, this);
  TDirItem& item = dm.CDir.GetItemPtr(ItemNo);
  if (FSpanningMode != smNone) OpenVolume(ItemVolume(dm, item));
  FArchive->FCompressedStream->SetPosition(item.LocalHeaderOffset());
  if (!FInflater) FInflater = MakeInflater();
  FSkipFile = false;
  const TDecodeOutcome outcome = DecodeItem({.Archive = *FLink,
                                             .Dir = dm,
                                             .Item = item,
                                             .Dest = DestStream,
                                             .Inflater = *FInflater,
                                             .Events = *FLink,
                                             .Count = Count,
                                             .StartPosition = StartPosition});
  FSkipFile = outcome.Skipped;
  FProgressCancel = FProgressCancel || outcome.Cancelled;
  if (!outcome.Intact && !FProgressCancel && !FExtractCorruptedFiles && !FSkipFile)
    throw EZAException(neInvalidCheckSum, this);
}

bool TZABaseArchiver::WriteToStreamWithOnDiskFull(TStream& Stream, const void* Buffer,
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
