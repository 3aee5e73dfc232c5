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
#include <system_error>
#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/directory/host_system.h"
#include "archive/directory/item_times.h"
#include "archive/extract/batch.h"
#include "archive/select/glob_mask.h"
#include "archive/zip/reader_impl.h"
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

// Seconds since 1970 as the system clock's time: a time beyond the clock's
// reach (an NTFS time can be as early as 1601, or as late as 30828) is the
// nearest end of it.
std::chrono::system_clock::time_point ClockTime(int64_t Seconds) {
  using Clock = std::chrono::system_clock;
  constexpr auto kEarliest = std::chrono::ceil<std::chrono::seconds>(Clock::time_point::min());
  constexpr auto kLatest = std::chrono::floor<std::chrono::seconds>(Clock::time_point::max());
  const std::chrono::seconds seconds(Seconds);
  if (seconds < kEarliest.time_since_epoch()) return kEarliest;
  if (seconds > kLatest.time_since_epoch()) return kLatest;
  return Clock::time_point(seconds);
}

}  // namespace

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

Reader::Impl::Impl(OpenOptions Open)
    : platform(Platform::Default()),
      passwords(Open),
      volumes(platform),
      events(entries, passwords),
      archive(platform, volumes),
      extractor(platform, archive, events, settings) {
  volumes.SetArchive(archive);
  // Entries are found by their own index (TEntryIndex), built when a
  // name is first looked up.
  archive.SetIndexNamesAtLoad(false);
  volumes.SetInsertDisk(std::move(Open.insert_disk));
  archive.SetNameSettings({.Charset = NameText(Open.name_charset)});
  settings.StreamErrorsFailItems = true;
}

void Reader::Impl::OpenPath(const std::filesystem::path& Path) {
  const std::u16string shown = PathText(Path);
  const std::u16string fileName = ZAToBackslashes(shown);
  if (ExtractFileName(fileName).empty()) throw EZAException(neBlankFileNameForMode, nullptr);
  if (!platform.FileExists(fileName)) throw EZAException(neArchiveNotFound, {shown}, nullptr);
  archive.Volumes().SetFileName(fileName);
  archive.Volumes().SetOpenMode(fmOpenRead | fmShareDenyNone);
  archive.Open();
  LoadEntries();
}

// The last volume of a multi-volume set read from memory or a source is
// read alone: a set's volumes are found only by their paths.
void Reader::Impl::OpenSource(Source& ASource) {
  handles = std::make_unique<TSourceHandles>(ASource);
  stream = handles->OpenHandle(false);
  archive.OpenStream(stream.get(), false, handles.get());
  LoadEntries();
  const TZADirectory& dir = *archive.Directory();
  const uint32_t disk = dir.CentralDirEnd.diskNumber == 0xFFFF && dir.FZip64
                            ? dir.Zip64CentralDirEnd.diskNumber
                            : dir.CentralDirEnd.diskNumber;
  if (disk != 0)
    notices.push_back({"", "the archive is the last of " + std::to_string(disk + 1) +
                               " volumes, and only it is read: the entries on the other volumes "
                               "fail (a multi-volume set is opened by its path)"});
}

void Reader::Impl::OpenMemory(std::span<const std::byte> Data) {
  memory = std::make_unique<TMemorySource>(Data);
  OpenSource(*memory);
}

void Reader::Impl::LoadEntries() {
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
  entry.compressed_size_ = static_cast<std::uint64_t>(Item.CompressedSize());
  entry.crc32_ = Item.CentralDir.crc32;
  entry.method_ = static_cast<Method>(Item.CompressionMethod);
  entry.is_dir_ = Item.IsFolder();
  entry.is_symlink_ = IsUnixSymLink(Item.CentralDir);
  if ((Item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0)
    entry.encryption_ = EncryptionOf(Item.ZAEncryptionAlgorithm);
  if (const std::optional<int64_t> seconds = Times.Of(Item)) entry.mtime_ = ClockTime(*seconds);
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
  // Each call settles its own passwords, from the reader's.
  TZABatch batch(poExtract, TZASelection::Of(index), passwords.InForce());
  batch.SetCancelled(!events.StartEntry(AEntry, batch.Password()));
  TZAItemResult result = TZAItemResult::irCancelled;
  try {
    if (!batch.Cancelled()) result = extractor.Decode(batch, index, Sink, 0, 0);
  } catch (...) {
    RethrowAsError(&AEntry);
  }
  passwords.CallEnded(AOptions, batch.Password());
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

Report Reader::Impl::RunBatch(TZAProcessOperation Operation, const Options& AOptions,
                              TZASelection Items) {
  if (AOptions.ask_overwrite)
    settings.OverwriteMode = omPrompt;
  else
    settings.OverwriteMode = AOptions.overwrite == Overwrite::replace ? omAlways : omNever;
  settings.RestoreSymLinks = AOptions.restore_symlinks;
  TZABatch batch(Operation, std::move(Items), passwords.InForce());
  std::uint64_t total = 0;
  const TZADirArray& dir = archive.Directory()->CDir;
  for (const int32_t i : batch.Items().Items())
    total += static_cast<std::uint64_t>(dir.GetItemPtr(i).UncompressedSize());
  Report report;
  report.matched = static_cast<std::size_t>(batch.ItemCount());
  events.Start(AOptions, total, &report);
  TZABatchOutcome outcome;
  try {
    outcome = extractor.Run(batch, AOptions.threads);
  } catch (...) {
    RethrowAsError();
  }
  passwords.CallEnded(AOptions, batch.Password());
  report.cancelled = outcome.Cancelled;
  return report;
}

void Reader::Impl::ExtractBelow(const std::filesystem::path& Folder) {
  const std::u16string base = ZAToBackslashes(PathText(Folder));
  ZAVisitFolderLevels(aaExcludeTrailingBackslash(base), [&](const std::u16string& level) {
    if (!platform.FileExists(level)) return platform.DirectoryExists(level);
    const std::error_code notAFolder = std::make_error_code(std::errc::not_a_directory);
    throw Error(notAFolder, "cannot extract to \"" + NameBytes(PathText(Folder)) +
                                "\": " + notAFolder.message());
  });
  settings.BaseDir = base;
}

Report Reader::Impl::ExtractAll(const std::filesystem::path& Dest, const Options& AOptions) {
  ExtractBelow(Dest);
  settings.CreateDirs = !AOptions.junk_paths;
  // Junking paths, the engine makes no folders, dest neither: it is made
  // here when missing, and when it cannot be, each entry fails on its own.
  if (AOptions.junk_paths && !settings.BaseDir.empty()) {
    try {
      ZAForceDirectories(platform, settings.BaseDir);
    } catch (const Exception&) {
    }
  }
  return RunBatch(poExtract, AOptions, AsError([&] { return Select(AOptions); }));
}

// A batch of the one entry, which the events write under the caller's
// name: placed as the caller gave it, it need not stay below anything.
bool Reader::Impl::Extract(const Entry& AEntry, const std::filesystem::path& Path,
                           const Options& AOptions) {
  const int32_t index = AsError([&] { return IndexOf(AEntry); });
  ExtractBelow(Path.parent_path());
  settings.CreateDirs = true;
  events.SetOutputName(PathText(Path.filename()));
  Report report;
  try {
    report = RunBatch(poExtract, AOptions, TZASelection::Of(index));
  } catch (...) {
    events.SetOutputName(std::nullopt);
    throw;
  }
  events.SetOutputName(std::nullopt);
  if (report.cancelled)
    throw Error(std::make_error_code(std::errc::operation_canceled),
                "extracting \"" + AEntry.name() + "\" was cancelled");
  if (report.problems.empty()) return true;
  const Problem& problem = report.problems.front();
  if (problem.error == std::errc::file_exists) return false;
  throw Error(problem.error, problem.message);
}

}  // namespace morvane::zip
