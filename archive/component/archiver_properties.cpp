// The component's construction and its plain properties: each reads or
// sets the one place that owns the setting.
#include "archive/component/archiver_impl.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"

namespace morvane {

namespace {

// Sorts modes into bands: 0, then 1 to 3, then 4 to 6, then everything higher. SetCompressionMode
// has already refused values above 9.
TZACompressionLevel LevelOfMode(uint8_t mode) {
  if (mode == 0) return clNone;
  if (mode <= 3) return clFastest;
  if (mode <= 6) return clNormal;
  return clMax;
}

// Indexed by the numeric value of TZACompressionLevel, so the entries must keep the order of the
// enumerators. A new level needs an entry here and a band in LevelOfMode.
constexpr uint8_t kModeOfLevel[] = {0, 1, 6, 9};

}  // namespace

// The state object receives a reference to this component while it is still being built, so it may
// store that reference but not yet rely on derived classes.
TZABaseArchiver::TZABaseArchiver(TComponent* AOwner, Platform& APlatform, Prompts& APrompts)
    : TComponent(AOwner), FImpl(std::make_unique<TZAArchiverImpl>(*this, APlatform, APrompts)) {
  // Sets level, mode 1 and method together. During base construction SetCompMethod resolves to the
  // base version, so the method is 0xFFFF at this point.
  SetCompressionLevel(clFastest);
}

// CloseOpenArchive is used because it does not ask whether a batch runs. CheckNotBusy reports by
// throwing, and an exception leaving a destructor ends the program. A new archive that is still
// open gets its directory saved here.
TZABaseArchiver::~TZABaseArchiver() { FImpl->CloseOpenArchive(); }

TZipArchiver::TZipArchiver(TComponent* AOwner, Platform& APlatform, Prompts& APrompts)
    : TZABaseArchiver(AOwner, APlatform, APrompts) {
  // The base constructor could not reach this class's method choice.
  SetCompMethod();
}

// The base class knows no real method and stores 0xFFFF whatever the mode is.
void TZABaseArchiver::SetCompMethod() { FImpl->FCompressionMethod = 0xFFFF; }

// Mode 0 gives method 0 and every other mode gives 8. A new TZipArchiver has mode 1 from the base
// constructor and so starts with method 8.
void TZipArchiver::SetCompMethod() { SetCompressionMethod(CompressionMode() != 0 ? 8 : 0); }

// The value lasts only until the next change of level or mode, since both setters end in
// SetCompMethod, which overwrites it.
void TZABaseArchiver::SetCompressionMethod(uint16_t Value) { FImpl->FCompressionMethod = Value; }

Platform& TZABaseArchiver::GetPlatform() const { return FImpl->FPlatform; }
bool TZABaseArchiver::Active() const { return FImpl->FActive; }
bool TZABaseArchiver::InMemory() const { return FImpl->FInMemory; }
// Updates are counted rather than flagged; closing the archive resets the count to 0.
bool TZABaseArchiver::InUpdate() const { return FImpl->FUpdateCount > 0; }

const std::u16string& TZABaseArchiver::FileName() const {
  return FImpl->Reader.Volumes().FileName();
}

// The check comes first, so a handler that tries to rename during a batch gets an exception and
// the old name stays in force.
void TZABaseArchiver::SetFileName(const std::u16string& Value) {
  FImpl->CheckNotBusy(u"rename");
  FImpl->Reader.Volumes().SetFileName(Value);
}

// Lives directly in the core's settings, not in the options, so SyncSettings never overwrites it.
const std::u16string& TZABaseArchiver::BaseDir() const { return FImpl->FSettings.BaseDir; }
void TZABaseArchiver::SetBaseDir(const std::u16string& Value) { FImpl->FSettings.BaseDir = Value; }
const std::u16string& TZABaseArchiver::TempDir() const { return FImpl->FTempDir; }
void TZABaseArchiver::SetTempDir(const std::u16string& Value) { FImpl->FTempDir = Value; }
const std::u16string& TZABaseArchiver::SFXStub() const { return FImpl->FSFXStub; }
// The reader is told only whether a stub is named, not which one. Both places must change
// together, and an empty Value clears both.
void TZABaseArchiver::SetSFXStub(const std::u16string& Value) {
  FImpl->FSFXStub = Value;
  FImpl->Reader.SetSFXStubNamed(!Value.empty());
}
// While a batch runs this is the batch's password, otherwise the component's. Don't keep the
// reference past the batch.
const std::string& TZABaseArchiver::Password() const { return FImpl->PasswordInForce(); }
// Set from a handler, the new password goes to the running batch, and TRunningBatch copies it to
// the component when the batch ends.
void TZABaseArchiver::SetPassword(const std::string& Value) { FImpl->PasswordInForce() = Value; }
// Callers can change the options through this reference. The core sees such changes only after
// SyncSettings, which runs when a batch starts and after the item and batch events.
TZAOptions& TZABaseArchiver::Options() { return FImpl->FOptions; }
void TZABaseArchiver::SetOptions(const TZAOptions& Value) { FImpl->FOptions.Assign(Value); }
const TStringList& TZABaseArchiver::FileMasks() const { return FImpl->FFileMasks; }
void TZABaseArchiver::SetFileMasks(const TStringList& Value) { FImpl->FFileMasks = Value; }
const TStringList& TZABaseArchiver::ExclusionMasks() const { return FImpl->FExclusionMasks; }
void TZABaseArchiver::SetExclusionMasks(const TStringList& Value) {
  FImpl->FExclusionMasks = Value;
}
const TStringList& TZABaseArchiver::NoCompressionMasks() const {
  return FImpl->FNoCompressionMasks;
}
void TZABaseArchiver::SetNoCompressionMasks(const TStringList& Value) {
  FImpl->FNoCompressionMasks = Value;
}
bool TZABaseArchiver::ExtractCorruptedFiles() const {
  return FImpl->FSettings.ExtractCorruptedFiles;
}
void TZABaseArchiver::SetExtractCorruptedFiles(bool Value) {
  FImpl->FSettings.ExtractCorruptedFiles = Value;
}
bool TZABaseArchiver::OpenCorruptedArchives() const {
  return FImpl->Reader.OpenCorruptedArchives();
}
// The reader owns this setting; RebuiltItemsTestSound overrides it for the length of its test.
void TZABaseArchiver::SetOpenCorruptedArchives(bool Value) {
  FImpl->Reader.SetOpenCorruptedArchives(Value);
}
TZACompressionLevel TZABaseArchiver::CompressionLevel() const { return FImpl->FCompressionLevel; }
uint8_t TZABaseArchiver::CompressionMode() const { return FImpl->FCompressionMode; }
uint16_t TZABaseArchiver::CompressionMethod() const { return FImpl->FCompressionMethod; }

// The mode must be stored before SetCompMethod runs, because TZipArchiver derives the method from
// it. For example, clNormal gives mode 6 and then method 8.
void TZABaseArchiver::SetCompressionLevel(TZACompressionLevel Value) {
  FImpl->FCompressionLevel = Value;
  FImpl->FCompressionMode = kModeOfLevel[Value];
  SetCompMethod();
}

// The range check precedes every assignment, so a refused value changes nothing. The exact mode is
// kept beside its level: 5 stays 5 with level clNormal, while setting clNormal itself would give
// 6.
void TZABaseArchiver::SetCompressionMode(uint8_t Value) {
  if (Value > 9) throw EZAException(neInvalidCompressionMode, this);
  FImpl->FCompressionMode = Value;
  FImpl->FCompressionLevel = LevelOfMode(Value);
  SetCompMethod();
}

TZASpanningMode TZABaseArchiver::SpanningMode() const {
  return FImpl->Reader.Volumes().SpanningMode();
}

// The mode belongs to the volumes the reader works on, so it can change only while the archive is
// closed.
void TZABaseArchiver::SetSpanningMode(TZASpanningMode Value) {
  if (FImpl->FActive) throw ZAPlainError(peSpanningModeWhileOpen);
  FImpl->Reader.Volumes().SetSpanningMode(Value);
}

TZASpanningOptions& TZABaseArchiver::SpanningOptions() { return FImpl->Reader.Volumes().Options(); }

const TZAVolumeNumberInfo& TZABaseArchiver::VolumeNumberInfo() const {
  return FImpl->Reader.Volumes().VolumeNumberInfo();
}

const std::u16string& TZABaseArchiver::VolumeFileName() const {
  return FImpl->Reader.Volumes().VolumeFileName();
}

// --- Event properties -----------------------------------------------------------

#define MORVANE_EVENT_PROPERTY(Type, Name)                                      \
  const Type& TZABaseArchiver::Name() const { return FImpl->Handlers.F##Name; } \
  void TZABaseArchiver::Set##Name(Type Value) { FImpl->Handlers.F##Name = std::move(Value); }

// Each line defines a getter and a setter: OnPassword yields OnPassword() and SetOnPassword(),
// both working on Handlers.FOnPassword. The name must therefore match a field of TZAEventHandlers
// without its leading F.
MORVANE_EVENT_PROPERTY(TZAProgressEvent, OnFileProgress)
MORVANE_EVENT_PROPERTY(TZAOverallProgressEvent, OnOverallProgress)
MORVANE_EVENT_PROPERTY(TZACopyTempFileProgressEvent, OnCopyTempFileProgress)
MORVANE_EVENT_PROPERTY(TZAConfirmOverwriteEvent, OnConfirmOverwrite)
MORVANE_EVENT_PROPERTY(TZAConfirmProcessFileEvent, OnConfirmProcessFile)
MORVANE_EVENT_PROPERTY(TZANotifyEvent, AfterOpen)
MORVANE_EVENT_PROPERTY(TZAOnPasswordEvent, OnPassword)
MORVANE_EVENT_PROPERTY(TZAProcessFileFailureEvent, OnProcessFileFailure)
MORVANE_EVENT_PROPERTY(TZARequestVolumeEvent, OnRequestFirstVolume)
MORVANE_EVENT_PROPERTY(TZARequestVolumeEvent, OnRequestLastVolume)
MORVANE_EVENT_PROPERTY(TZARequestMiddleVolumeEvent, OnRequestMiddleVolume)
MORVANE_EVENT_PROPERTY(TZARequestBlankVolumeEvent, OnRequestBlankVolume)
MORVANE_EVENT_PROPERTY(TZADiskFullEvent, OnDiskFull)
MORVANE_EVENT_PROPERTY(TZAProcessVolumeFailureEvent, OnProcessVolumeFailure)
MORVANE_EVENT_PROPERTY(TZAStoreFileEvent, OnStoreFile)
MORVANE_EVENT_PROPERTY(TZAExtractFileEvent, OnExtractFile)

#undef MORVANE_EVENT_PROPERTY

}  // namespace morvane
