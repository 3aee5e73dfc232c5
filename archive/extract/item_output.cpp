// Where and how an extracted item's output is written: its folder and
// name below the base folder, the overwrite rules, and the file (or link)
// itself, made through the platform's confined calls.
#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/directory/host_system.h"
#include "archive/directory/item_times.h"
#include "archive/extract/extract_events.h"
#include "archive/extract/extractor.h"
#include "archive/extract/folder_times.h"
#include "archive/extract/link_target.h"
#include "archive/extract/output_place.h"
#include "archive/extract/written_outputs.h"
#include "archive/reader/archive_reader.h"
#include "morvane/file_helpers.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_options.h"
#include "morvane/za_str_func.h"

namespace morvane {

namespace {

// The folder an item needs below the destination: the path part of a
// file's name, or the whole name of a folder item, which lacks the
// trailing "/" when only its attribute marks it.
std::u16string FolderOfItem(const TDirItem& item, const std::u16string& fName) {
  if (!item.IsFolder() || fName.empty()) return ExtractFilePath(fName);
  return aaIncludeTrailingBackslash(fName);
}

// A name the extract-file handler gave with ":" or "\\" is a complete
// destination, placed as it stands.
bool IsCompleteDestination(const std::u16string& name) {
  return name.find(u':') != std::u16string::npos || name.find(u"\\\\") != std::u16string::npos;
}

// Gives the output file its attributes: an item made on Unix the
// permission bits of its regular file, any other the DOS attribute word.
// A link's mode (rwx for all) would not suit the file that stands for it.
void SetOutputAttributes(PlatformFile& file, const TDirItem& item, uint32_t attr) {
  const uint32_t mode = attr >> 16;
  if (IsUnixHost(item.CentralDir.versionMadeBy) && (mode & kUnixFileTypeMask) == kUnixRegularFile) {
    file.SetPermissions(mode);
  } else {
    file.SetAttributes(attr);
  }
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

// Longer link targets exceed what a POSIX path can hold.
constexpr int64_t kLongestTarget = 4095;

// The item's date and time words as one signed file age.
int32_t ItemFileAge(const TDirItem& item) {
  return static_cast<int32_t>((static_cast<uint32_t>(item.CentralDir.lastModDate) << 16) |
                              item.CentralDir.lastModTime);
}

}  // namespace

// Whether the existing file DestFileName gives way to the item; the
// overwrite prompt may name another destination.
bool TZAExtractor::MayReplace(const TDirItem& Item, const std::u16string& ItemName,
                              std::u16string& DestFileName) {
  if (!options_.ReplaceReadOnly && (ZAGetFileAttr(platform_, DestFileName) & faReadOnly) != 0)
    return false;
  switch (options_.OverwriteMode) {
    case omPrompt: {
      bool confirm = false;
      events_.ConfirmOverwrite(ItemName, DestFileName, confirm);
      return confirm;
    }
    case omAlways:
      return true;
    case omNever:
      return false;
    case omIfNewer:
      return ZAFileAge(platform_, DestFileName) < ItemFileAge(Item);
    case omIfOlder:
      return ZAFileAge(platform_, DestFileName) > ItemFileAge(Item);
  }
  return false;
}

// Decodes the item into a new file under a temporary name beside its
// destination, which becomes the destination only once the item decoded
// intact (or, with ExtractCorruptedFiles, failed its check): a skip, a
// failure, a cancel or an abort leaves what stood there as it was.
// MayExist false: the caller has just seen that no such file exists, and
// an entry of that name (a dangling link) is not replaced.
void TZAExtractor::WriteOutputFile(int32_t ItemNo, const TOutputPlace& Place, uint32_t NewAttr,
                                   bool MayExist) {
  TConfinedError error;
  std::unique_ptr<PlatformFile> file =
      platform_.CreateConfinedFile(Place.Base, Place.Name, MayExist, error);
  if (!file) ThrowCreationFailure(Place, error);
  const TDirItem& item = reader_.Directory()->CDir.GetItemPtr(ItemNo);
  // The stream owns the file: destroyed uncommitted, it takes the
  // temporary with it.
  TFileStream output(std::move(file), Place.Path());
  DecodeWhole(ItemNo, output);
  if (skipFile_ || progressCancel_) return;
  int64_t lastWrite = 0;
  if (ItemLastWriteTime(platform_, item, lastWrite)) output.Handle().SetLastWriteTime(lastWrite);
  // A flush or close that fails means the device did not take every byte:
  // the file is not what the item holds, so it fails like a full disk.
  if (options_.FlushBuffers && IsRemovableDrive(platform_, Place.Path()) &&
      !output.Handle().Flush())
    throw EZAException(neDiskFull, nullptr);
  if (options_.SetAttributes) SetOutputAttributes(output.Handle(), item, NewAttr);
  if (output.Handle().Commit(error)) return;
  if (error.Failure == TConfinedFailure::cfData) throw EZAException(neDiskFull, nullptr);
  ThrowCreationFailure(Place, error);
}

// A confined creation failed: a folder on the way (native 20, when folders
// are made) or the file itself (native 19).
void TZAExtractor::ThrowCreationFailure(const TOutputPlace& Place, const TConfinedError& Error) {
  const bool folder =
      Error.Failure == TConfinedFailure::cfFolder || Error.Failure == TConfinedFailure::cfLink;
  if (folder && options_.CreateDirs)
    ThrowConfinedFailure(neCannotCreateDir, Place, Place.Base + ExtractFilePath(Place.Name), Error,
                         reporter_);
  ThrowConfinedFailure(neCannotCreateFile, Place, Place.Path(), Error, reporter_);
}

bool TZAExtractor::ExtractTaggedFile(int32_t ItemNo, const std::u16string& FileName,
                                     const std::u16string& Path) {
  const TDirItem& item = reader_.Directory()->CDir.GetItemPtr(ItemNo);
  std::u16string fName = FileName;
  uint32_t newAttr = item.CentralDir.externalAttr;
  events_.ExtractFile(fName, newAttr, std::string(item.Comment));
  // A handler's name is the caller's decision; a stored name is archive
  // content and must stay below the destination.
  const bool renamed = fName != FileName;
  TOutputPlace place = renamed && IsCompleteDestination(fName)
                           ? PlaceOfPath(fName)
                           : PlaceBelow(Path, fName, renamed ? u"" : std::u16string(item.Name));
  CheckPlaceName(place);
  if (options_.CreateDirs) MakeBase(place.Base);
  if (item.IsFolder()) {
    if (options_.CreateDirs) MakeFolderOfItem(item, place);
    return true;
  }
  std::u16string destFileName;
  bool exists = false;
  for (;;) {
    if (IsUnusableFileName(ExtractFileName(place.Name)))
      throw EZAException(neCannotCreateFile, {place.Path()}, reporter_);
    destFileName = place.Path();
    exists = ZAFileExists(platform_, destFileName);
    if (const std::u16string* earlier = exists ? writtenOutputs_->WrittenBy(destFileName) : nullptr)
      throw EZAException(neOutputCollision, {destFileName},
                         u"The item \"" + *earlier + u"\" was extracted to it already", reporter_);
    // The folders of a new file come with it; those of an existing one are
    // checked before anybody is asked about it.
    if (exists && options_.CreateDirs) MakeFolderOfItem(item, place);
    if (!exists || MayReplace(item, fName, destFileName)) break;
    // Another name for the output is the user's answer to archive content:
    // it is placed, and asked about, as a stored name.
    std::u16string newName;
    if (!events_.RenameOutput(fName, newName)) return false;
    place = PlaceBelow(Path, newName, newName);
    CheckPlaceName(place);
  }
  // The overwrite prompt may have named another destination.
  if (destFileName != place.Path()) place = PlaceOfPath(destFileName);
  if (options_.RestoreSymLinks && IsUnixSymLink(item.CentralDir)) {
    WriteOutputLink(ItemNo, place, exists);
  } else {
    WriteOutputFile(ItemNo, place, newAttr, exists);
  }
  if (!skipFile_ && !progressCancel_) writtenOutputs_->Add(place.Path(), std::u16string(item.Name));
  return true;
}

TOutputPlace TZAExtractor::PlaceBelow(const std::u16string& Path, const std::u16string& Name,
                                      const std::u16string& Stored) const {
  TOutputPlace place{Path, options_.CreateDirs ? Name : ExtractFileName(Name), Stored};
  if (Stored.empty() || !options_.CreateDirs) return place;
  const std::u16string_view why = WhyNameLeaves(Name);
  if (!why.empty())
    throw EZAException(neCannotCreateFile, {place.Stored}, std::u16string(why), reporter_);
  return place;
}

// A name the system cannot hold fails before any folder is made for it.
void TZAExtractor::CheckPlaceName(const TOutputPlace& Place) const {
  TConfinedError error;
  if (!platform_.CheckConfinedName(Place.Base, Place.Name, error))
    ThrowConfinedFailure(neCannotCreateFile, Place, Place.Path(), error, reporter_);
}

// Makes the base folder, the caller's, links and all: once per batch, as
// the confined calls take it as it stands then.
void TZAExtractor::MakeBase(const std::u16string& Base) {
  if (Base == madeBase_) return;
  bool made = false;
  try {
    made = ZAForceDirectories(platform_, Base);
  } catch (const Exception&) {
  }
  if (!made) throw EZAException(neCannotCreateDir, {Base}, reporter_);
  madeBase_ = Base;
}

// Makes, below the base without following links, the folder the item
// needs; a folder item's folder gets the item's time.
void TZAExtractor::MakeFolderOfItem(const TDirItem& Item, const TOutputPlace& Place) {
  const std::u16string folder = FolderOfItem(Item, Place.Name);
  const TOutputPlace folderPlace{Place.Base, aaExcludeTrailingBackslash(folder)};
  TConfinedError error;
  const std::unique_ptr<PlatformFile> open =
      platform_.OpenConfinedFolder(folderPlace.Base, folderPlace.Name, true, error);
  if (!open) ThrowConfinedFailure(neCannotCreateDir, Place, Place.Base + folder, error, reporter_);
  int64_t lastWrite = 0;
  if (Item.IsFolder() && ItemLastWriteTime(platform_, Item, lastWrite))
    folderTimes_->Add(folderPlace, lastWrite);
}

// Symbolic links from Unix archives are made as links only when their
// target stays inside the destination, so that a later item or a user who
// follows the link never lands outside it.
void TZAExtractor::WriteOutputLink(int32_t ItemNo, const TOutputPlace& Place, bool MayExist) {
  if (reader_.Directory()->CDir.GetItemPtr(ItemNo).UncompressedSize() > kLongestTarget)
    throw EZAException(neCannotCreateFile, {Place.Path()}, u"The link's target is too long",
                       reporter_);
  TStringStream decoded;
  ExtractItem(ItemNo, decoded, 0, 0);
  if (skipFile_ || progressCancel_) return;
  const std::string bytes = decoded.DataString();
  const std::u16string target = ZAToBackslashes(platform_.Utf8ToUtf16(bytes));
  if (bytes.find('\0') != std::string::npos || !IsLinkTargetInside(Place.Name, target))
    throw EZAException(neCannotCreateFile, {Place.Path()},
                       u"The link's target \"" + platform_.Utf8ToUtf16(bytes) +
                           u"\" is not inside the destination",
                       reporter_);
  TConfinedError error;
  if (!platform_.CreateConfinedLink(Place.Base, Place.Name, target, MayExist, error))
    ThrowCreationFailure(Place, error);
}

}  // namespace morvane
