// morvane::zip::Reader: a thin face over the engine's core, the same
// reader, selector and extractor that the component uses, answering every
// question from the caller's Options.
//
// It takes no process-wide lock: the component's batch lock keeps its
// batches, whose events and built-in prompts may share the process's
// terminal or windows, one at a time; a Reader asks nobody and shares
// nothing mutable with another, so Readers on separate threads run at once.
#include <system_error>
#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/extract/batch.h"
#include "archive/zip/entry_maker.h"
#include "archive/zip/entry_selection.h"
#include "archive/zip/entry_work.h"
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
  TEntryMaker maker(platform);
  comment = maker.AnsiText(archive.Directory()->ArchiveComment);
  const TZADirArray& dir = archive.Directory()->CDir;
  entries.Reset(static_cast<std::size_t>(dir.Count()), [&dir, maker](std::size_t i) mutable {
    return maker.Make(dir.GetItemPtr(static_cast<int32_t>(i)), i);
  });
}

int32_t Reader::Impl::IndexOf(const Entry& AEntry) const {
  if (AEntry.index_ >= entries.Size() || EntryName(archive.Directory()->CDir.GetItemPtr(
                                             static_cast<int32_t>(AEntry.index_))) != AEntry.name_)
    throw EngineError(EZAException(neItemIndexOutOfBounds, {},
                                   u"The entry is not one of this reader's", nullptr));
  return static_cast<int32_t>(AEntry.index_);
}

void Reader::Impl::ReadTo(const Entry& AEntry, TZAOutputSink& Sink, const Options& AOptions) {
  ReadEntryInto(extractor, events, passwords, AEntry, IndexOf(AEntry), Sink, AOptions);
}

// In one pass over the directory.
TZASelection Reader::Impl::Select(const Options& AOptions) const {
  const TEntrySelection takes(AOptions, platform.NamesIgnoreCase());
  const TZADirArray& dir = archive.Directory()->CDir;
  TZASelection selection;
  Entry scratch;
  for (int32_t i = 0; i < dir.Count(); ++i) {
    if (takes.Takes([&] { return dir.GetItemPtr(i).Name(); },
                    [&] { return entries.At(static_cast<std::size_t>(i), scratch); }))
      selection.Append(i);
  }
  return selection;
}

Report Reader::Impl::RunBatch(TZAProcessOperation Operation, const Options& AOptions,
                              TZASelection Items) {
  ApplyOptions(settings, AOptions);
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

Report Reader::Impl::ExtractAll(const std::filesystem::path& Dest, const Options& AOptions) {
  SetDestination(settings, platform, Dest, AOptions);
  return RunBatch(poExtract, AOptions, AsError([&] { return Select(AOptions); }));
}

// A batch of the one entry, which the events write under the caller's
// name: placed as the caller gave it, it need not stay below anything.
bool Reader::Impl::Extract(const Entry& AEntry, const std::filesystem::path& Path,
                           const Options& AOptions) {
  const int32_t index = AsError([&] { return IndexOf(AEntry); });
  ExtractBelow(settings, platform, Path.parent_path());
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
