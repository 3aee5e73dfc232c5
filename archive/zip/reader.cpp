// morvane::zip::Reader: a thin face over the engine's core, the same
// reader, selector and extractor that the component uses, answering every
// question from the caller's Options.
//
// It takes no process-wide lock: the component's batch lock keeps its
// batches, whose events and built-in prompts may share the process's
// terminal or windows, one at a time; a Reader asks nobody and shares
// nothing mutable with another, so Readers on separate threads run at once.
#include <algorithm>
#include <chrono>
#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/directory/host_system.h"
#include "archive/directory/item_times.h"
#include "archive/extract/batch.h"
#include "archive/extract/decode_ahead.h"
#include "archive/extract/extract_settings.h"
#include "archive/extract/extractor.h"
#include "archive/extract/memory_sink.h"
#include "archive/extract/stream_sink.h"
#include "archive/reader/archive_reader.h"
#include "archive/select/glob_mask.h"
#include "archive/select/selection.h"
#include "archive/zip/entry_index.h"
#include "archive/zip/ostream_stream.h"
#include "archive/zip/path_text.h"
#include "archive/zip/reader_events.h"
#include "archive/zip/reader_volumes.h"
#include "archive/zip/zip_error.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/platform.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"
#include "morvane/zip.h"

namespace morvane::zip {

namespace {

std::vector<TGlobMask> GlobMasks(const std::vector<std::string>& masks, bool ignoreCase) {
  std::vector<TGlobMask> result;
  result.reserve(masks.size());
  for (const std::string& mask : masks) result.emplace_back(NameText(mask), ignoreCase);
  return result;
}

bool AnyMatches(const std::vector<TGlobMask>& masks, std::u16string_view name) {
  return std::any_of(masks.begin(), masks.end(),
                     [name](const TGlobMask& mask) { return mask.Matches(name); });
}

// An entry's name as the caller's bytes; an ASCII name is its stored bytes.
std::string EntryName(const TDirItem& Item) {
  const TItemName name = Item.NameView();
  return name.IsAscii() ? std::string(name.Ascii()) : NameBytes(name.Wide());
}

Encryption EncryptionOf(TZACryptoAlgorithm Algorithm) {
  switch (Algorithm) {
    case caAES_128:
      return Encryption::aes128;
    case caAES_192:
      return Encryption::aes192;
    case caAES_256:
      return Encryption::aes256;
    case caPkzipClassic:
      break;
  }
  return Encryption::classic;
}

// The entries' times. Many entries of an archive share one MS-DOS time,
// whose conversion from local time is the dearest part of making an entry:
// a run of entries with the same time converts it once.
class TEntryTimes {
 public:
  explicit TEntryTimes(Platform& APlatform) : platform_(APlatform) {}

  std::optional<int64_t> Of(const TDirItem& Item) {
    const bool local = Item.ModTimeUtc() == kNoModTime;
    const uint32_t dos =
        (uint32_t{Item.CentralDir.lastModDate} << 16) | Item.CentralDir.lastModTime;
    if (local && haveLast_ && lastDos_ == dos) return last_;
    int64_t seconds = 0;
    std::optional<int64_t> result;
    if (ItemLastWriteTime(platform_, Item, seconds)) result = seconds;
    if (local) {
      haveLast_ = true;
      lastDos_ = dos;
      last_ = result;
    }
    return result;
  }

 private:
  Platform& platform_;
  bool haveLast_ = false;
  uint32_t lastDos_ = 0;
  std::optional<int64_t> last_;
};

}  // namespace

struct Reader::Impl {
  Impl()
      : platform(Platform::Default()),
        volumes(platform),
        events(entries),
        archive(platform, volumes),
        extractor(platform, archive, events, settings) {
    volumes.SetArchive(archive);
    // Entries are found by their own index (TEntryIndex), built when a
    // name is first looked up.
    archive.SetIndexNamesAtLoad(false);
    settings.StreamErrorsFailItems = true;
  }

  void Open(const std::filesystem::path& Path, OpenOptions Open);
  Entry MakeEntry(const TDirItem& Item, std::size_t Index, TEntryTimes& Times) const;
  // The index of an entry of this reader; native 16 for any other.
  int32_t IndexOf(const Entry& AEntry) const;
  // Decodes AEntry into an output of Sink.
  void ReadTo(const Entry& AEntry, TZAOutputSink& Sink, const Options& AOptions);
  // The entries that AOptions' masks select.
  TZASelection Select(const Options& AOptions) const;
  Report RunBatch(TZAProcessOperation Operation, const Options& AOptions);
  // Text stored in the system's 8-bit code page, as UTF-8.
  std::string AnsiText(std::string_view Stored) const {
    return NameBytes(platform.AnsiToUtf16(Stored));
  }

  Platform& platform;
  TZAExtractSettings settings;
  TEntryIndex entries;
  std::string comment;
  std::vector<Notice> notices;
  TReaderVolumes volumes;
  TReaderEvents events;
  TZAArchiveReader archive;
  TZAExtractor extractor;
};

void Reader::Impl::Open(const std::filesystem::path& Path, OpenOptions Open) {
  archive.SetNameSettings({.Charset = NameText(Open.name_charset)});
  volumes.SetInsertDisk(std::move(Open.insert_disk));
  const std::u16string shown = PathText(Path);
  const std::u16string fileName = ZAToBackslashes(shown);
  if (ExtractFileName(fileName).empty()) throw EZAException(neBlankFileNameForMode, nullptr);
  if (!platform.FileExists(fileName)) throw EZAException(neArchiveNotFound, {shown}, nullptr);
  archive.Volumes().SetFileName(fileName);
  archive.Volumes().SetOpenMode(fmOpenRead | fmShareDenyNone);
  archive.Open();
  comment = AnsiText(archive.Directory()->ArchiveComment);
  const TZADirArray& dir = archive.Directory()->CDir;
  entries.Reset(static_cast<std::size_t>(dir.Count()),
                [this, &dir, times = TEntryTimes(platform)](std::size_t i) mutable {
                  return MakeEntry(dir.GetItemPtr(static_cast<int32_t>(i)), i, times);
                });
}

Entry Reader::Impl::MakeEntry(const TDirItem& Item, std::size_t Index, TEntryTimes& Times) const {
  Entry entry;
  entry.index_ = Index;
  entry.name_ = EntryName(Item);
  entry.size_ = static_cast<std::uint64_t>(Item.UncompressedSize());
  entry.packed_size_ = static_cast<std::uint64_t>(Item.CompressedSize());
  entry.crc32_ = Item.CentralDir.crc32;
  entry.method_ = Item.CompressionMethod;
  entry.is_dir_ = Item.IsFolder();
  entry.is_symlink_ = IsUnixSymLink(Item.CentralDir);
  if ((Item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0)
    entry.encryption_ = EncryptionOf(Item.ZAEncryptionAlgorithm);
  if (const std::optional<int64_t> seconds = Times.Of(Item))
    entry.mtime_ = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
  uint32_t mode = 0;
  if (ItemUnixMode(Item.CentralDir, mode)) entry.unix_mode_ = mode;
  entry.dos_time_ =
      (std::uint32_t{Item.CentralDir.lastModDate} << 16) | Item.CentralDir.lastModTime;
  if (!Item.Comment().empty()) entry.comment_ = AnsiText(Item.Comment());
  return entry;
}

int32_t Reader::Impl::IndexOf(const Entry& AEntry) const {
  if (AEntry.index_ >= entries.Size() || EntryName(archive.Directory()->CDir.GetItemPtr(
                                             static_cast<int32_t>(AEntry.index_))) != AEntry.name_)
    throw EngineError(EZAException(neItemIndexOutOfBounds, {},
                                   u"The entry is not one of this reader's", nullptr));
  return static_cast<int32_t>(AEntry.index_);
}

void Reader::Impl::ReadTo(const Entry& AEntry, TZAOutputSink& Sink, const Options& AOptions) {
  const int32_t index = IndexOf(AEntry);
  events.Start(AOptions, AEntry.size(), nullptr);
  // Each call settles its own passwords.
  TZABatch batch(poExtract, TZASelection::Of(index), {});
  batch.SetCancelled(!events.StartEntry(AEntry));
  TZAItemResult result = TZAItemResult::irCancelled;
  try {
    if (!batch.Cancelled()) result = extractor.Decode(batch, index, Sink, 0, 0);
  } catch (...) {
    RethrowAsError();
  }
  if (result == TZAItemResult::irPasswordSkipped)
    throw Error(NativeCode(neInvalidPassword), events.PasswordSkipText(AEntry));
  if (result == TZAItemResult::irCancelled)
    throw Error(std::make_error_code(std::errc::operation_canceled),
                "reading \"" + AEntry.name() + "\" was cancelled");
}

// The reader's masks are globs of their own, not the component's: it
// selects by name alone (every attribute passes), in one pass.
TZASelection Reader::Impl::Select(const Options& AOptions) const {
  const bool ignoreCase = AOptions.ignore_case || platform.NamesIgnoreCase();
  const std::vector<TGlobMask> include = GlobMasks(AOptions.include, ignoreCase);
  const std::vector<TGlobMask> exclude = GlobMasks(AOptions.exclude, ignoreCase);
  const TZADirArray& dir = archive.Directory()->CDir;
  TZASelection selection;
  Entry scratch;
  const bool byName = !include.empty() || !exclude.empty();
  for (int32_t i = 0; i < dir.Count(); ++i) {
    const std::u16string name = byName ? dir.GetItemPtr(i).Name() : std::u16string();
    if ((include.empty() || AnyMatches(include, name)) && !AnyMatches(exclude, name) &&
        (!AOptions.filter || AOptions.filter(entries.At(static_cast<std::size_t>(i), scratch))))
      selection.Append(i);
  }
  return selection;
}

Report Reader::Impl::RunBatch(TZAProcessOperation Operation, const Options& AOptions) {
  if (AOptions.ask_overwrite)
    settings.OverwriteMode = omPrompt;
  else
    settings.OverwriteMode = AOptions.overwrite == Overwrite::replace ? omAlways : omNever;
  settings.RestoreSymLinks = AOptions.restore_symlinks;
  settings.CreateDirs = !AOptions.junk_paths;
  TZABatch batch(Operation, Select(AOptions), {});
  std::uint64_t total = 0;
  // Items without data bytes leave a worker nothing to decode ahead.
  bool anyData = false;
  const TZADirArray& dir = archive.Directory()->CDir;
  for (const int32_t i : batch.Items().Items()) {
    const TDirItem& item = dir.GetItemPtr(i);
    total += static_cast<std::uint64_t>(item.UncompressedSize());
    anyData = anyData || item.CompressedSize() > 0;
  }
  Report report;
  events.Start(AOptions, total, &report);
  std::optional<TZADecodeAhead> ahead;
  if (AOptions.threads != 1 && anyData)
    ahead.emplace(archive, Operation, batch.Items(), AOptions.threads, batch.Password());
  TZABatchOutcome outcome;
  try {
    outcome = extractor.Run(batch, ahead ? &*ahead : nullptr);
  } catch (...) {
    RethrowAsError();
  }
  report.cancelled = outcome.Cancelled;
  return report;
}

// --- Reader ---------------------------------------------------------------------

Reader::Reader(const std::filesystem::path& path, OpenOptions open)
    : impl_(std::make_unique<Impl>()) {
  try {
    impl_->Open(path, std::move(open));
  } catch (...) {
    RethrowAsError();
  }
}

Reader::~Reader() = default;
Reader::Reader(Reader&& other) noexcept = default;
Reader& Reader::operator=(Reader&& other) noexcept = default;

Reader::const_iterator Reader::begin() const { return impl_->entries.All().begin(); }
Reader::const_iterator Reader::end() const { return impl_->entries.All().end(); }
std::size_t Reader::size() const noexcept { return impl_->entries.Size(); }

const Entry* Reader::find(std::string_view name) const { return impl_->entries.Find(name); }

const std::string& Reader::comment() const noexcept { return impl_->comment; }

bool Reader::directory_rebuilt() const noexcept { return impl_->archive.Directory()->Rebuilt; }

bool Reader::directory_count_mismatch() const noexcept {
  return impl_->archive.Directory()->CountMismatch;
}

const std::vector<Notice>& Reader::notices() const noexcept { return impl_->notices; }

std::string Reader::read(const Entry& entry, const Options& options) {
  TZAMemorySink memory;
  impl_->ReadTo(entry, memory, options);
  return memory.Take();
}

void Reader::read_to(const Entry& entry, std::ostream& out, const Options& options) {
  TOStreamStream dest(out);
  TZAStreamSink sink(dest);
  impl_->ReadTo(entry, sink, options);
}

Report Reader::extract_all(const std::filesystem::path& dest, const Options& options) {
  const std::u16string base = ZAToBackslashes(PathText(dest));
  impl_->settings.BaseDir = base;
  // Junking paths, the engine makes no folders, dest neither: it is made
  // here when missing, and when it cannot be, each entry fails on its own.
  if (options.junk_paths && !base.empty()) {
    try {
      ZAForceDirectories(impl_->platform, base);
    } catch (const Exception&) {
    }
  }
  return impl_->RunBatch(poExtract, options);
}

Report Reader::test_all(const Options& options) { return impl_->RunBatch(poTest, options); }

void Reader::for_each_selected(const Options& options,
                               const std::function<void(const Entry&)>& visit) {
  TZASelection selection;
  try {
    selection = impl_->Select(options);
  } catch (...) {
    RethrowAsError();
  }
  Entry scratch;
  for (const int32_t i : selection.Items())
    visit(impl_->entries.At(static_cast<std::size_t>(i), scratch));
}

std::vector<const Entry*> Reader::selected(const Options& options) {
  TZASelection selection;
  try {
    selection = impl_->Select(options);
  } catch (...) {
    RethrowAsError();
  }
  std::vector<const Entry*> result;
  result.reserve(static_cast<std::size_t>(selection.Count()));
  for (const int32_t i : selection.Items())
    result.push_back(&impl_->entries.All()[static_cast<std::size_t>(i)]);
  return result;
}

}  // namespace morvane::zip
