// Where and how an extracted item's output is written: its folder and
// name below the base folder, the overwrite rules, and the file (or link)
// itself, made through the platform's confined calls.
#include <algorithm>
#include <exception>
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

// A stored name that would place its file outside the destination folder.
bool LeavesDestination(const std::u16string& name) {
  if (!ExtractFileDrive(name).empty() || (!name.empty() && name[0] == u'\\')) return true;
  std::u16string_view rest = name;
  for (;;) {
    const size_t end = rest.find(u'\\');
    if (IsClimbingComponent(rest.substr(0, end))) return true;
    if (end == std::u16string_view::npos) return false;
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

// Creates the output file afresh and decodes the item into it. The file
// gets the item's time whatever happens; it keeps its content and gets its
// attributes only when the item decoded, else it is deleted.
// MayExist false: the caller has just seen that no such file exists, and
// an entry of that name (a dangling link) is not replaced.
void TZAExtractor::WriteOutputFile(int32_t ItemNo, const TOutputPlace& Place, uint32_t NewAttr,
                                   bool MayExist) {
  TConfinedError error;
  std::unique_ptr<PlatformFile> file =
      platform_.CreateConfinedFile(Place.Base, Place.Name, MayExist, error);
  if (!file) ThrowConfinedFailure(neCannotCreateFile, Place.Path(), error, reporter_);
  const TDirItem& item = reader_.Directory()->CDir.GetItemPtr(ItemNo);
  auto output = std::make_unique<TFileStream>(std::move(file), Place.Path());
  std::exception_ptr failure;
  try {
    ExtractItem(ItemNo, *output, 0, 0);
  } catch (...) {
    failure = std::current_exception();
  }
  int64_t lastWrite = 0;
  if (ItemLastWriteTime(platform_, item, lastWrite)) output->Handle().SetLastWriteTime(lastWrite);
  // A flush or close that fails means the device did not take every byte:
  // the file is not what the item holds, so it fails like a full disk.
  bool stored = !options_.FlushBuffers || !IsRemovableDrive(platform_, Place.Path()) ||
                output->Handle().Flush();
  const bool discard = skipFile_ || progressCancel_ || failure || !stored;
  if (!discard && options_.SetAttributes) SetOutputAttributes(output->Handle(), item, NewAttr);
  stored = output->Handle().Close() && stored;
  output.reset();
  if (discard || !stored) platform_.DeleteConfinedFile(Place.Base, Place.Name);
  if (!stored && !failure) failure = std::make_exception_ptr(EZAException(neDiskFull, nullptr));
  if (failure) std::rethrow_exception(failure);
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
  TOutputPlace place{Path, options_.CreateDirs ? fName : ExtractFileName(fName)};
  if (renamed && IsCompleteDestination(fName)) {
    place = PlaceOfPath(fName);
  } else if (options_.CreateDirs && !renamed && LeavesDestination(fName)) {
    throw EZAException(neCannotCreateFile, {place.Path()}, reporter_);
  }
  // A name the system cannot hold fails before any folder is made for it.
  TConfinedError error;
  if (!platform_.CheckConfinedName(place.Base, place.Name, error))
    ThrowConfinedFailure(neCannotCreateFile, place.Path(), error, reporter_);
  if (options_.CreateDirs) MakeFolderOfItem(item, place);
  if (item.IsFolder()) return true;
  if (IsUnusableFileName(ExtractFileName(place.Name)))
    throw EZAException(neCannotCreateFile, {place.Path()}, reporter_);

  std::u16string destFileName = place.Path();
  const bool exists = ZAFileExists(platform_, destFileName);
  if (const std::u16string* earlier = exists ? writtenOutputs_->WrittenBy(destFileName) : nullptr)
    throw EZAException(neOutputCollision, {destFileName},
                       u"The item \"" + *earlier + u"\" was extracted to it already", reporter_);
  if (exists && !MayReplace(item, fName, destFileName)) return false;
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

// Makes the base folder (the caller's, links and all) and, below it without
// following links, the folder the item needs; a folder item's folder gets
// the item's time.
void TZAExtractor::MakeFolderOfItem(const TDirItem& Item, const TOutputPlace& Place) {
  bool made = false;
  try {
    made = ZAForceDirectories(platform_, Place.Base);
  } catch (const Exception&) {
  }
  if (!made) throw EZAException(neCannotCreateDir, {Place.Base}, reporter_);
  const std::u16string folder = FolderOfItem(Item, Place.Name);
  const TOutputPlace folderPlace{Place.Base, aaExcludeTrailingBackslash(folder)};
  TConfinedError error;
  const std::unique_ptr<PlatformFile> open =
      platform_.OpenConfinedFolder(folderPlace.Base, folderPlace.Name, true, error);
  if (!open) ThrowConfinedFailure(neCannotCreateDir, Place.Base + folder, error, reporter_);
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
    ThrowConfinedFailure(neCannotCreateFile, Place.Path(), error, reporter_);
}

}  // namespace morvane
