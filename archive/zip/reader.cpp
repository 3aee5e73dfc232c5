// morvane::zip::Reader: a thin face over the engine's core, the same
// reader, selector and extractor that the component uses, answering every
// question from the caller's Options.
//
// It takes no process-wide lock: the component's batch lock keeps its
// batches, whose events and built-in prompts may share the process's
// terminal or windows, one at a time; a Reader asks nobody and shares
// nothing mutable with another, so Readers on separate threads run at once.
#include <algorithm>
#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/extract/batch.h"
#include "archive/extract/decode_ahead.h"
#include "archive/extract/extract_settings.h"
#include "archive/extract/extractor.h"
#include "archive/extract/memory_sink.h"
#include "archive/extract/stream_sink.h"
#include "archive/reader/archive_reader.h"
#include "archive/select/selection.h"
#include "archive/zip/entry_index.h"
#include "archive/zip/entry_maker.h"
#include "archive/zip/entry_selection.h"
#include "archive/zip/entry_work.h"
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
  // The index of an entry of this reader; native 16 for any other.
  int32_t IndexOf(const Entry& AEntry) const;
  // Decodes AEntry into an output of Sink.
  void ReadTo(const Entry& AEntry, TZAOutputSink& Sink, const Options& AOptions);
  // The entries that AOptions' masks select.
  TZASelection Select(const Options& AOptions) const;
  Report RunBatch(TZAProcessOperation Operation, const Options& AOptions);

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
  ReadEntryInto(extractor, events, AEntry, IndexOf(AEntry), Sink, AOptions);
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

Report Reader::Impl::RunBatch(TZAProcessOperation Operation, const Options& AOptions) {
  ApplyOptions(settings, AOptions);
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
  SetDestination(impl_->settings, impl_->platform, dest, options);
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
