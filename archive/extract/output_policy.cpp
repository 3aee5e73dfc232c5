// Where and whether an extracted item's output is written: its name below
// the base folder, the rules that keep it there, the overwrite rules; the
// file (or link) itself comes from the file-system sink.
#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/directory/host_system.h"
#include "archive/extract/batch.h"
#include "archive/extract/extract_settings.h"
#include "archive/extract/extractor.h"
#include "archive/extract/file_system_sink.h"
#include "archive/extract/output_place.h"
#include "morvane/file_helpers.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"

namespace morvane {

namespace {

// A name the extract-file handler gave with ":" or "\\" is a complete
// destination, placed as it stands.
bool IsCompleteDestination(const std::u16string& name) {
  return name.find(u':') != std::u16string::npos || name.find(u"\\\\") != std::u16string::npos;
}

// A name component that climbs out of its folder: "..", and the forms
// Windows reads as ".." because it drops trailing dots and blanks.
bool IsClimbingComponent(std::u16string_view part) {
  return std::count(part.begin(), part.end(), u'.') >= 2 &&
         part.find_first_not_of(u". ") == std::u16string_view::npos;
}

// Why a stored name would place its file outside the destination folder;
// empty when it stays inside.
std::u16string_view WhyNameLeaves(const std::u16string& name) {
  if (!ExtractFileDrive(name).empty() || (!name.empty() && name[0] == u'\\'))
    return u"The name is absolute";
  std::u16string_view rest = name;
  for (;;) {
    const size_t end = rest.find(u'\\');
    if (IsClimbingComponent(rest.substr(0, end))) return u"\"..\" would leave the folder";
    if (end == std::u16string_view::npos) return u"";
    rest.remove_prefix(end + 1);
  }
}

// A file-name part that names no file of its own below the folder.
bool IsUnusableFileName(const std::u16string& name) {
  return name.find_first_not_of(u". ") == std::u16string::npos;
}

// The item's date and time words as one signed file age.
int32_t ItemFileAge(const TDirItem& item) {
  return static_cast<int32_t>((static_cast<uint32_t>(item.CentralDir.lastModDate) << 16) |
                              item.CentralDir.lastModTime);
}

}  // namespace

// Whether the existing file DestFileName gives way to the item; the
// overwrite question may name another destination.
bool TZAExtractor::MayReplace(int32_t ItemNo, const std::u16string& OutputName,
                              std::u16string& DestFileName) {
  if (!settings_.ReplaceReadOnly && files_->IsReadOnly(DestFileName)) return false;
  const TDirItem& item = Dir().CDir.GetItemPtr(ItemNo);
  switch (settings_.OverwriteMode) {
    case omPrompt: {
      const std::optional<std::u16string> dest =
          events_.ConfirmOverwrite(ItemNo, OutputName, DestFileName);
      if (!dest) return false;
      DestFileName = *dest;
      return true;
    }
    case omAlways:
      return true;
    case omNever:
      return false;
    case omIfNewer:
      return files_->FileAge(DestFileName) < ItemFileAge(item);
    case omIfOlder:
      return files_->FileAge(DestFileName) > ItemFileAge(item);
  }
  return false;
}

// The output is decoded under a temporary name beside its destination,
// which becomes the destination only once the item decoded intact (or, with
// ExtractCorruptedFiles, failed its check): a skip, a failure, a cancel or
// an abort leaves what stood there as it was.
bool TZAExtractor::ExtractTaggedFile(int32_t ItemNo, const std::u16string& Path) {
  const TDirItem& item = Dir().CDir.GetItemPtr(ItemNo);
  const std::u16string fileName = ZAToBackslashes(item.Name());
  const TZAOutputName output =
      events_.ExtractFile(ItemNo, {fileName, item.CentralDir.externalAttr});
  const std::u16string& fName = output.Name;
  // A handler's name is the caller's decision; a stored name is archive
  // content and must stay below the destination.
  const bool renamed = fName != fileName;
  TOutputPlace place = renamed && !output.BelowBase && IsCompleteDestination(fName)
                           ? PlaceOfPath(fName)
                           : PlaceBelow(Path, fName, renamed ? u"" : item.Name());
  // A name the system cannot hold fails before any folder is made for it.
  files_->CheckName(place);
  if (settings_.CreateDirs) {
    files_->MakeBase(place.Base);
    if (ahead_) ahead_->StageIn(place.Base);
  }
  if (item.IsFolder()) {
    if (settings_.CreateDirs) files_->MakeFolderOfItem(item, place);
    return true;
  }
  std::optional<TZADecodeAhead::TClaim> claim = ahead_ ? ahead_->Claim(ItemNo) : std::nullopt;
  std::u16string destFileName;
  bool exists = false;
  for (bool first = true;; first = false) {
    if (IsUnusableFileName(ExtractFileName(place.Name)))
      throw EZAException(neCannotCreateFile, {place.Path()}, nullptr).Concerning(place.Path());
    if (first && claim && CommittedAtOnce(ItemNo, *claim, place, output.Attributes)) return true;
    destFileName = place.Path();
    exists = files_->Exists(destFileName);
    // Every earlier item's output is committed: the item that wrote the
    // file is known now.
    if (const std::optional<int32_t> earlier =
            exists ? batch_->Outputs().WrittenBy(destFileName) : std::nullopt)
      throw EZAException(neOutputCollision, {destFileName},
                         u"The item \"" + Dir().CDir.GetItemPtr(*earlier).Name() +
                             u"\" was extracted to it already",
                         nullptr)
          .Concerning(destFileName);
    // The folders of a new file come with it; those of an existing one are
    // checked before anybody is asked about it.
    if (exists && settings_.CreateDirs) files_->MakeFolderOfItem(item, place);
    if (!exists || MayReplace(ItemNo, fName, destFileName)) break;
    // Another name for the output is the user's answer to archive content:
    // it is placed, and asked about, as a stored name.
    const std::optional<std::u16string> newName = events_.RenameOutput(ItemNo, fName);
    if (!newName) return false;
    place = PlaceBelow(Path, *newName, *newName);
    files_->CheckName(place);
  }
  // The overwrite question may have named another destination.
  if (destFileName != place.Path()) place = PlaceOfPath(destFileName);
  const TZAOutputPlan plan{.ItemNo = ItemNo,
                           .Item = item,
                           .Place = std::move(place),
                           .MayExist = exists,
                           .Attributes = output.Attributes,
                           .Link = settings_.RestoreSymLinks && IsUnixSymLink(item.CentralDir)};
  // A worker's output takes the place decided, or the item is decoded here.
  if (claim && files_->Place(claim->Staged(), plan) && HearClaimed(ItemNo, *claim)) {
    if (!skipped_ && !batch_->Cancelled()) files_->Adopt(claim->TakeStaged(), plan)->Commit();
    return true;
  }
  claim.reset();
  const std::unique_ptr<TZAItemOutput> out = files_->Prepare(plan);
  ExtractWhole(ItemNo, out->Bytes());
  if (skipped_ || batch_->Cancelled()) return true;
  out->Commit();
  return true;
}

// With nobody watching progress, nothing tells whether an intact item a
// worker decoded is committed before or after its progress would have been
// reported: it is committed as a new file at once. A name taken shows that
// the file exists; the rules for an existing file then apply as they would
// have, to the same output.
bool TZAExtractor::CommittedAtOnce(int32_t ItemNo, TZADecodeAhead::TClaim& Claim,
                                   const TOutputPlace& Place, uint32_t Attributes) {
  if (events_.WatchesProgress() || !Claim.DecodedIntactWith(batch_->Password())) return false;
  return files_->CommitNew(Claim.Staged(), {.ItemNo = ItemNo,
                                            .Item = Dir().CDir.GetItemPtr(ItemNo),
                                            .Place = Place,
                                            .MayExist = false,
                                            .Attributes = Attributes});
}

TOutputPlace TZAExtractor::PlaceBelow(const std::u16string& Path, const std::u16string& Name,
                                      const std::u16string& Stored) const {
  TOutputPlace place{Path, settings_.CreateDirs ? Name : ExtractFileName(Name), Stored};
  if (Stored.empty() || !settings_.CreateDirs) return place;
  const std::u16string_view why = WhyNameLeaves(Name);
  if (!why.empty())
    throw EZAException(neCannotCreateFile, {place.Stored}, std::u16string(why), nullptr);
  return place;
}

}  // namespace morvane
