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

// Gives the output file the time of its item and, when given, attributes.
void SetTimeAndAttributes(Platform& platform, PlatformFile& file, const TDirItem& item,
                          const uint32_t* attributes) {
  int64_t lastWrite = 0;
  if (ItemLastWriteTime(platform, item, lastWrite)) file.SetLastWriteTime(lastWrite);
  if (attributes) SetOutputAttributes(file, item, *attributes);
}

// Native 65 for a file the device did not take whole.
[[noreturn]] void ThrowDataLost() { throw EZAException(neDiskFull, nullptr); }

}  // namespace

TZAStagedOutput::TZAStagedOutput(std::u16string Base, const TDirItem& Item,
                                 std::unique_ptr<TFileStream> Output)
    : base_(std::move(Base)), item_(Item), output_(std::move(Output)) {}

TZAStagedOutput::~TZAStagedOutput() = default;

TStream& TZAStagedOutput::Bytes() { return *output_; }

void TZAStagedOutput::Finish(Platform& APlatform, const uint32_t* Attributes) {
  PlatformFile& file = output_->Handle();
  SetTimeAndAttributes(APlatform, file, item_, Attributes);
  TConfinedError error;
  lost_ = !file.FinishWriting(error);
  finished_ = true;
}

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
      : sink_(Sink), itemNo_(Plan.ItemNo), item_(Plan.Item), place_(std::move(Plan.Place)) {}

  // The output took its name: no later item of the batch may replace it.
  void Placed() { sink_.batch_.Outputs().Add(place_.Path(), itemNo_); }

  TZAFileSystemSink& sink_;
  const int32_t itemNo_;
  const TDirItem& item_;
  const TOutputPlace place_;
};

// A file under a temporary name beside its destination, or in the base
// until it is placed; the stream owns it: destroyed uncommitted, it takes
// the temporary with it.
class TZAFileSystemSink::TFileOutput final : public TPlacedOutput {
 public:
  // Finished: the file has its time and attributes already, and is closed
  // where it can be.
  TFileOutput(TZAFileSystemSink& Sink, TZAOutputPlan& Plan, std::unique_ptr<TFileStream> Output,
              bool Finished)
      : TPlacedOutput(Sink, Plan),
        attributes_(Plan.Attributes),
        output_(std::move(Output)),
        finished_(Finished) {}

  TStream& Bytes() override { return *output_; }

  void Commit() override {
    Platform& platform = sink_.platform_;
    PlatformFile& file = output_->Handle();
    if (!finished_) {
      SetTimeAndAttributes(platform, file, item_, nullptr);
      // A flush or close that fails means the device did not take every
      // byte: the file is not what the item holds, so it fails like a full
      // disk.
      if (sink_.settings_.FlushBuffers && IsRemovableDrive(platform, place_.Path()) &&
          !file.Flush())
        ThrowDataLost();
      if (sink_.settings_.SetAttributes) SetOutputAttributes(file, item_, attributes_);
    }
    TConfinedError error;
    if (!file.Commit(error)) {
      if (error.Failure == TConfinedFailure::cfData) ThrowDataLost();
      sink_.ThrowCreationFailure(place_, error);
    }
    Placed();
  }

 private:
  const uint32_t attributes_;
  std::unique_ptr<TFileStream> output_;
  const bool finished_;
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
    if (!platform.CreateConfinedLink(sink_.folders_.get(), place_.Base, place_.Name, target,
                                     mayExist_, error))
      sink_.ThrowCreationFailure(place_, error);
    Placed();
  }

 private:
  const bool mayExist_;
  TStringStream target_;
};

TZAFileSystemSink::TZAFileSystemSink(Platform& APlatform, const TZAExtractSettings& Settings,
                                     TZABatch& Batch)
    : platform_(APlatform),
      settings_(Settings),
      batch_(Batch),
      folders_(platform_.KeepConfinedFolders()) {
  batch_.Outputs().Reserve(static_cast<std::size_t>(batch_.ItemCount()));
}

TZAFileSystemSink::~TZAFileSystemSink() = default;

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
      platform_.OpenConfinedFolder(folders_.get(), folderPlace.Base, folderPlace.Name, true, error);
  if (!open) ThrowConfinedFailure(neCannotCreateDir, Place, Place.Base + folder, error);
  int64_t lastWrite = 0;
  if (Item.IsFolder() && ItemLastWriteTime(platform_, Item, lastWrite))
    batch_.FolderTimes().Add(folderPlace, lastWrite);
}

void TZAFileSystemSink::ApplyFolderTimes() {
  batch_.FolderTimes().Apply(platform_, folders_.get());
}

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
      platform_.CreateConfinedFile(folders_.get(), place.Base, place.Name, Plan.MayExist, error);
  if (!file) ThrowCreationFailure(place, error);
  return std::make_unique<TFileOutput>(
      *this, Plan, std::make_unique<TFileStream>(std::move(file), place.Path()), false);
}

std::unique_ptr<TZAStagedOutput> TZAFileSystemSink::Stage(const std::u16string& Base,
                                                          const TDirItem& Item) {
  TConfinedError error;
  std::unique_ptr<PlatformFile> file =
      platform_.CreateConfinedTemporary(folders_.get(), Base, error);
  if (!file) return nullptr;
  return std::make_unique<TZAStagedOutput>(Base, Item,
                                           std::make_unique<TFileStream>(std::move(file), Base));
}

bool TZAFileSystemSink::FinishesStaged(const std::u16string& Base) const {
  return !(settings_.FlushBuffers && IsRemovableDrive(platform_, Base));
}

bool TZAFileSystemSink::Place(TZAStagedOutput& Staged, const TZAOutputPlan& Plan) {
  if (Plan.Place.Base != Staged.base_) return false;
  TConfinedError error;
  if (Staged.output_->Handle().Place(folders_.get(), Plan.Place.Name, Plan.MayExist, error))
    return true;
  if (error.Failure == TConfinedFailure::cfElsewhere) return false;
  ThrowCreationFailure(Plan.Place, error);
}

bool TZAFileSystemSink::CommitNew(TZAStagedOutput& Staged, const TZAOutputPlan& Plan) {
  if (!Staged.finished_ || Plan.MayExist || !Place(Staged, Plan)) return false;
  if (Staged.lost_) ThrowDataLost();
  TConfinedError error;
  if (!Staged.output_->Handle().Commit(error)) {
    if (error.Failure == TConfinedFailure::cfTaken) return false;
    if (error.Failure == TConfinedFailure::cfData) ThrowDataLost();
    ThrowCreationFailure(Plan.Place, error);
  }
  batch_.Outputs().Add(Plan.Place.Path(), Plan.ItemNo);
  return true;
}

std::unique_ptr<TZAItemOutput> TZAFileSystemSink::Adopt(std::unique_ptr<TZAStagedOutput> Staged,
                                                        TZAOutputPlan Plan) {
  if (Staged->lost_) ThrowDataLost();
  return std::make_unique<TFileOutput>(*this, Plan, std::move(Staged->output_), Staged->finished_);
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
