#include "archive/extract/file_system_sink.h"

#include <utility>

#include "archive/directory/dir_item.h"
#include "archive/directory/host_system.h"
#include "archive/directory/item_times.h"
#include "archive/extract/batch.h"
#include "archive/extract/extract_settings.h"
#include "archive/extract/link_target.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"

namespace morvane {

namespace {

// Longer link targets exceed what a POSIX path can hold.
constexpr int64_t kLongestTarget = 4095;

std::error_code SystemErrorOf(const TConfinedError& error) {
  return error.SystemError != 0 ? std::error_code(error.SystemError, std::system_category())
                                : std::error_code();
}

// The folder an item needs below the destination: the path part of a
// file's name, or the whole name of a folder item, which lacks the
// trailing "/" when only its attribute marks it.
std::u16string FolderOfItem(const TDirItem& item, const std::u16string& fName) {
  if (!item.IsFolder() || fName.empty()) return ExtractFilePath(fName);
  return aaIncludeTrailingBackslash(fName);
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

}  // namespace

void ThrowConfinedFailure(TZANativeError NativeErr, const TOutputPlace& Place,
                          const std::u16string& Path, const TConfinedError& Error) {
  const bool refused =
      Error.Failure == TConfinedFailure::cfLink || Error.Failure == TConfinedFailure::cfBadName;
  if (!refused)
    throw EZAException(NativeErr, {Path}, nullptr).Concerning(Path, SystemErrorOf(Error));
  const bool stored = !Place.Stored.empty();
  throw EZAException(NativeErr, {stored ? Place.Stored : Path}, Error.Reason, nullptr)
      .Concerning(stored ? std::u16string() : Path, SystemErrorOf(Error));
}

// An output at its place below the base, which joins the batch's outputs
// once it is committed.
class TZAFileSystemSink::TPlacedOutput : public TZAItemOutput {
 protected:
  TPlacedOutput(TZAFileSystemSink& Sink, TZAOutputPlan& Plan)
      : sink_(Sink), item_(Plan.Item), place_(std::move(Plan.Place)) {}

  // The output took its name: no later item of the batch may replace it.
  void Placed() { sink_.batch_.Outputs().Add(place_.Path(), item_.Name()); }

  TZAFileSystemSink& sink_;
  const TDirItem& item_;
  const TOutputPlace place_;
};

// A file under a temporary name beside its destination; the stream owns
// it: destroyed uncommitted, it takes the temporary with it.
class TZAFileSystemSink::TFileOutput final : public TPlacedOutput {
 public:
  TFileOutput(TZAFileSystemSink& Sink, TZAOutputPlan& Plan, std::unique_ptr<PlatformFile> File)
      : TPlacedOutput(Sink, Plan),
        attributes_(Plan.Attributes),
        output_(std::move(File), place_.Path()) {}

  TStream& Bytes() override { return output_; }

  void Commit() override {
    Platform& platform = sink_.platform_;
    PlatformFile& file = output_.Handle();
    int64_t lastWrite = 0;
    if (ItemLastWriteTime(platform, item_, lastWrite)) file.SetLastWriteTime(lastWrite);
    // A flush or close that fails means the device did not take every
    // byte: the file is not what the item holds, so it fails like a full
    // disk.
    if (sink_.settings_.FlushBuffers && IsRemovableDrive(platform, place_.Path()) && !file.Flush())
      throw EZAException(neDiskFull, nullptr);
    if (sink_.settings_.SetAttributes) SetOutputAttributes(file, item_, attributes_);
    TConfinedError error;
    if (!file.Commit(error)) {
      if (error.Failure == TConfinedFailure::cfData) throw EZAException(neDiskFull, nullptr);
      sink_.ThrowCreationFailure(place_, error);
    }
    Placed();
  }

 private:
  const uint32_t attributes_;
  TFileStream output_;
};

// Symbolic links from Unix archives are made as links only when their
// target stays inside the destination, so that a later item or a user who
// follows the link never lands outside it. The target is the item's data.
class TZAFileSystemSink::TLinkOutput final : public TPlacedOutput {
 public:
  TLinkOutput(TZAFileSystemSink& Sink, TZAOutputPlan& Plan)
      : TPlacedOutput(Sink, Plan), mayExist_(Plan.MayExist) {}

  TStream& Bytes() override { return target_; }

  void Commit() override {
    Platform& platform = sink_.platform_;
    const std::string bytes = target_.DataString();
    const std::u16string target = ZAToBackslashes(platform.Utf8ToUtf16(bytes));
    if (bytes.find('\0') != std::string::npos || !IsLinkTargetInside(place_.Name, target))
      throw EZAException(neCannotCreateFile, {place_.Path()},
                         u"The link's target \"" + platform.Utf8ToUtf16(bytes) +
                             u"\" is not inside the destination",
                         nullptr)
          .Concerning(place_.Path());
    TConfinedError error;
    if (!platform.CreateConfinedLink(place_.Base, place_.Name, target, mayExist_, error))
      sink_.ThrowCreationFailure(place_, error);
    Placed();
  }

 private:
  const bool mayExist_;
  TStringStream target_;
};

TZAFileSystemSink::TZAFileSystemSink(Platform& APlatform, const TZAExtractSettings& Settings,
                                     TZABatch& Batch)
    : platform_(APlatform), settings_(Settings), batch_(Batch) {
  platform_.HoldConfinedFolders();
}

TZAFileSystemSink::~TZAFileSystemSink() { platform_.ReleaseConfinedFolders(); }

bool TZAFileSystemSink::Exists(const std::u16string& Path) const {
  return ZAFileExists(platform_, Path);
}

bool TZAFileSystemSink::IsReadOnly(const std::u16string& Path) const {
  return (ZAGetFileAttr(platform_, Path) & faReadOnly) != 0;
}

int32_t TZAFileSystemSink::FileAge(const std::u16string& Path) const {
  return ZAFileAge(platform_, Path);
}

void TZAFileSystemSink::CheckName(const TOutputPlace& Place) const {
  TConfinedError error;
  if (!platform_.CheckConfinedName(Place.Base, Place.Name, error))
    ThrowConfinedFailure(neCannotCreateFile, Place, Place.Path(), error);
}

void TZAFileSystemSink::MakeBase(const std::u16string& Base) {
  if (Base == batch_.MadeBase()) return;
  bool made = false;
  try {
    made = ZAForceDirectories(platform_, Base);
  } catch (const Exception&) {
  }
  if (!made) throw EZAException(neCannotCreateDir, {Base}, nullptr).Concerning(Base);
  batch_.SetMadeBase(Base);
}

void TZAFileSystemSink::MakeFolderOfItem(const TDirItem& Item, const TOutputPlace& Place) {
  const std::u16string folder = FolderOfItem(Item, Place.Name);
  const TOutputPlace folderPlace{Place.Base, aaExcludeTrailingBackslash(folder)};
  TConfinedError error;
  const std::unique_ptr<PlatformFile> open =
      platform_.OpenConfinedFolder(folderPlace.Base, folderPlace.Name, true, error);
  if (!open) ThrowConfinedFailure(neCannotCreateDir, Place, Place.Base + folder, error);
  int64_t lastWrite = 0;
  if (Item.IsFolder() && ItemLastWriteTime(platform_, Item, lastWrite))
    batch_.FolderTimes().Add(folderPlace, lastWrite);
}

void TZAFileSystemSink::ApplyFolderTimes() { batch_.FolderTimes().Apply(platform_); }

std::unique_ptr<TZAItemOutput> TZAFileSystemSink::Prepare(TZAOutputPlan Plan) {
  const TOutputPlace& place = Plan.Place;
  if (Plan.Link) {
    if (Plan.Item.UncompressedSize() > kLongestTarget)
      throw EZAException(neCannotCreateFile, {place.Path()}, u"The link's target is too long",
                         nullptr)
          .Concerning(place.Path());
    return std::make_unique<TLinkOutput>(*this, Plan);
  }
  TConfinedError error;
  std::unique_ptr<PlatformFile> file =
      platform_.CreateConfinedFile(place.Base, place.Name, Plan.MayExist, error);
  if (!file) ThrowCreationFailure(place, error);
  return std::make_unique<TFileOutput>(*this, Plan, std::move(file));
}

void TZAFileSystemSink::ThrowCreationFailure(const TOutputPlace& Place,
                                             const TConfinedError& Error) const {
  const bool folder =
      Error.Failure == TConfinedFailure::cfFolder || Error.Failure == TConfinedFailure::cfLink;
  if (folder && settings_.CreateDirs)
    ThrowConfinedFailure(neCannotCreateDir, Place, Place.Base + ExtractFilePath(Place.Name), Error);
  ThrowConfinedFailure(neCannotCreateFile, Place, Place.Path(), Error);
}

}  // namespace morvane
