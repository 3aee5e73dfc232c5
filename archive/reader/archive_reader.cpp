#include "archive/reader/archive_reader.h"

#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/volumes/numbered_volumes.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"

namespace morvane {

namespace {

constexpr uint16_t kValidityOpenMode = fmOpenRead | fmShareDenyNone;

// Bytes that cannot be read make an archive that cannot be opened; a file
// that cannot be opened says so itself.
void MarkOpeningFailure(EStreamError& e) {
  if (dynamic_cast<EFOpenError*>(&e) == nullptr) e.NativeError = neArchiveDamaged;
}

}  // namespace

TZAArchiveReader::TZAArchiveReader(Platform& APlatform, TZAVolumeRequests& Requests)
    : platform_(APlatform), volumes_(APlatform, Requests) {}

TZAArchiveReader::~TZAArchiveReader() { Close(); }

const TZADirectory* TZAArchiveReader::Directory() const {
  return directory_ ? &directory_->View() : nullptr;
}

bool TZAArchiveReader::SelfExtracting() const {
  return (directory_ != nullptr && directory_->View().StubSize != 0) || sfxStubNamed_;
}

void TZAArchiveReader::MakeDefaultVolumeName(std::u16string& VolumeFileName, int32_t VolumeNumber,
                                             bool CheckIfFileExists) const {
  volumes_.MakeDefaultVolumeName(VolumeFileName, VolumeNumber, CheckIfFileExists, SelfExtracting());
}

bool TZAArchiveReader::IsRemovable(const std::u16string& FileName) const {
  return IsRemovableDrive(platform_, FileName);
}

// --- Opening and closing --------------------------------------------------------

void TZAArchiveReader::CheckNameSettings() const {
  const std::u16string& charset = nameSettings_.Charset;
  if (!charset.empty() && !platform_.KnowsCharset(charset)) {
    throw EZAException(neUnknownCharset, {},
                       u"Unknown character set for names: \"" + charset + u"\"", nullptr);
  }
}

void TZAArchiveReader::Open() {
  CheckNameSettings();
  try {
    volumes_.SetSpanningMode(smNone);
    volumes_.VolumeNumberInfo().Init();
    if (IsSelfExtractingName(volumes_.FileName())) {
      OpenSFX();
    } else {
      OpenNonSFX();
    }
    if (!directory_->HasCentralDirEnd()) throw EZAException(neArchiveDamaged, nullptr);
    directory_->LoadDir();
  } catch (EStreamError& e) {
    Close();
    MarkOpeningFailure(e);
    throw;
  } catch (...) {
    Close();
    throw;
  }
}

void TZAArchiveReader::OpenStream(TStream* Stream, bool Create) {
  CheckNameSettings();
  Close();
  volumes_.UseCustomStream(Stream);
  try {
    if (Create) Stream->SetSize(0);
    NewDirectory(Create);
    if (Create) {
      directory_->SaveDir();
    } else {
      directory_->LoadDir();
    }
  } catch (EStreamError& e) {
    Close();
    MarkOpeningFailure(e);
    throw;
  } catch (...) {
    Close();
    throw;
  }
}

void TZAArchiveReader::Create(bool InMemory) {
  if (InMemory) {
    volumes_.AdoptStream(std::make_unique<TMemoryStream>(), u"");
  } else {
    volumes_.AdoptStream(std::make_unique<TFileStream>(platform_, volumes_.FileName(), fmCreate),
                         volumes_.FileName());
  }
  NewDirectory(true);
}

void TZAArchiveReader::SaveDirIfBlank() {
  // Nothing written after a stub, or at all.
  TStream* stream = volumes_.Stream();
  if (stream != nullptr && directory_ != nullptr && stream->Size() == directory_->View().StubSize) {
    directory_->SaveDir();
  }
}

void TZAArchiveReader::Close() {
  // The directory reads through the stream: it goes first.
  directory_.reset();
  volumes_.Reset();
  keyCache_ = TAesKeyCache();
}

std::unique_ptr<TStream> TZAArchiveReader::OpenAnotherHandle() const {
  if (!directory_ || volumes_.IsCustomStream() || volumes_.SpanningMode() != smNone ||
      volumes_.VolumeFileName().empty())
    return nullptr;
  constexpr uint16_t kMode = fmOpenRead | fmShareDenyNone;
  if (auto joined = OpenNumberedVolumes(platform_, volumes_.FileName(), kMode)) return joined;
  return std::make_unique<TFileStream>(platform_, volumes_.VolumeFileName(), kMode);
}

void TZAArchiveReader::NewDirectory(bool Create) {
  directory_ = std::make_unique<TZADirManager>(volumes_.Stream(), *this, volumes_.IsCustomStream());
  if (Create) volumes_.VolumeNumberInfo().SetFirstVolume(true);
}

void TZAArchiveReader::OpenNonSFX() {
  TFieldGuard<bool> strict(openCorruptedArchives_, false);
  // Numbered slices (kit.zip.001, ...) are one archive: opened here as one
  // stream, they stay open as a single file's would.
  if (auto joined = OpenNumberedVolumes(platform_, volumes_.FileName(), volumes_.OpenMode())) {
    volumes_.AdoptStream(std::move(joined), volumes_.FileName());
  }
  SearchLastVolume(true);
}

void TZAArchiveReader::OpenSFX() {
  TFieldGuard<bool> strict(openCorruptedArchives_, false);
  TZAVolumeNumberInfo last;
  last.SetLastVolume(true);
  volumes_.OpenVolume(last);
  NewDirectory(false);
  if (directory_->HasCentralDirEnd()) {
    DetectSpanning();
    return;
  }
  directory_.reset();
  // The program may be the first part of a split archive whose last part
  // carries the extension ".ZIP". When the program's second part lies
  // beside it, the last part is asked for even where it is missing: a
  // directory rebuilt from the program alone would silently lack the
  // items of the other parts.
  volumes_.SetSpanningMode(smSplitting);
  std::u16string lastPart = volumes_.FileName();
  MakeDefaultVolumeName(lastPart, -1, false);
  std::u16string secondPart = volumes_.FileName();
  MakeDefaultVolumeName(secondPart, 1, false);
  if (platform_.FileExists(lastPart) || platform_.FileExists(secondPart)) {
    volumes_.VolumeNumberInfo().Init();
    volumes_.OpenVolume(last);
  }
  volumes_.SetSpanningMode(smNone);
  SearchLastVolume(false);
}

// One attempt at the volume that holds the end record: opens it, makes a
// directory on it and decides the multi-volume kind. True when the end
// record was found.
bool TZAArchiveReader::OpenLastVolume(bool MayBeSpanned) {
  directory_.reset();
  volumes_.VolumeNumberInfo().Init();
  TZAVolumeNumberInfo last;
  last.SetLastVolume(true);
  const std::u16string& fileName = volumes_.FileName();
  if (MayBeSpanned && !platform_.FileExists(fileName) && IsRemovable(fileName)) {
    volumes_.SetSpanningMode(smSpanning);
  }
  volumes_.OpenVolume(last);
  NewDirectory(false);
  const bool found = directory_->HasCentralDirEnd();
  DetectSpanning();
  return found;
}

// Repeats the attempt while another volume could still bring the end
// record: a new disk of a spanned archive, or a split part under another
// name. The same split file a second time cannot, so that ends the search.
void TZAArchiveReader::SearchLastVolume(bool MayBeSpanned) {
  std::u16string previous;
  for (;;) {
    if (OpenLastVolume(MayBeSpanned) || volumes_.SpanningMode() == smNone) return;
    if (volumes_.SpanningMode() == smSplitting && volumes_.VolumeFileName() == previous) return;
    previous = volumes_.VolumeFileName();
  }
}

void TZAArchiveReader::DetectSpanning() {
  const std::u16string& fileName = volumes_.FileName();
  const bool found = directory_->FindCentralDirEnd();
  const TZAZipCentralDirEnd& dirEnd = directory_->View().CentralDirEnd;
  if (!found && dirEnd.signature != ZipCentralDirEndSignature) {
    volumes_.SetSpanningMode(IsRemovable(fileName) ? smSpanning : smNone);
    return;
  }
  const int32_t lastDisk = dirEnd.diskNumber;
  if (found && lastDisk == 0) {
    volumes_.SetSpanningMode(smNone);
    return;
  }
  volumes_.SetSpanningMode(smSplitting);
  const auto volumeBeforeLastExists = [&] {
    std::u16string name = fileName;
    MakeDefaultVolumeName(name, lastDisk - 1, false);
    return platform_.FileExists(name);
  };
  if (volumeBeforeLastExists()) {
    if (lastDisk == 0) volumes_.SetSpanningMode(smNone);
    return;
  }
  TZASpanningOptions& options = volumes_.Options();
  options.SetAdvancedNaming(!options.AdvancedNaming());
  if (volumeBeforeLastExists()) return;
  options.SetAdvancedNaming(!options.AdvancedNaming());
  if (ZALowerCase(fileName).find(u".exe") != std::u16string::npos) {
    volumes_.SetSpanningMode(smNone);
  } else if (lastDisk > 0 || IsRemovable(fileName)) {
    volumes_.SetSpanningMode(smSpanning);
  } else {
    volumes_.SetSpanningMode(smNone);
  }
}

bool TZAArchiveReader::HasDirectory(bool& Rebuildable) {
  Close();
  struct CloseAtEnd {
    TZAArchiveReader& reader;
    ~CloseAtEnd() { reader.Close(); }
  } closeAtEnd{*this};
  const std::u16string& fileName = volumes_.FileName();
  std::unique_ptr<TStream> stream = OpenNumberedVolumes(platform_, fileName, kValidityOpenMode);
  if (!stream) stream = std::make_unique<TFileStream>(platform_, fileName, kValidityOpenMode);
  volumes_.AdoptStream(std::move(stream), fileName);
  NewDirectory(false);
  TFieldGuard<bool> strict(openCorruptedArchives_, false);
  if (directory_->HasCentralDirEnd()) return true;
  // Only this one file is read.
  const TZASpanningMode kept = volumes_.SpanningMode();
  volumes_.SetSpanningMode(smNone);
  try {
    directory_->LoadDir();
    Rebuildable = directory_->View().CDir.Count() > 0;
  } catch (const std::exception&) {
    Rebuildable = false;
  } catch (...) {
    volumes_.SetSpanningMode(kept);
    throw;
  }
  volumes_.SetSpanningMode(kept);
  return false;
}

}  // namespace morvane
