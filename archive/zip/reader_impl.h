// Reader::Impl: the reader's state, the same core that the component uses
// (the archive's reader, the extractor, their settings and events), with
// what the reader keeps of its own: its entries, its passwords and, for an
// archive that the caller holds (in memory or behind a Source), the streams
// that read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/extract/extract_settings.h"
#include "archive/extract/extractor.h"
#include "archive/reader/archive_reader.h"
#include "archive/select/selection.h"
#include "archive/zip/entry_index.h"
#include "archive/zip/path_text.h"
#include "archive/zip/reader_events.h"
#include "archive/zip/reader_passwords.h"
#include "archive/zip/reader_volumes.h"
#include "archive/zip/source_file.h"
#include "morvane/platform.h"
#include "morvane/zip.h"

namespace morvane {
class TZAOutputSink;
struct TDirItem;
}  // namespace morvane

namespace morvane::zip {

struct Reader::Impl {
  explicit Impl(OpenOptions Open);

  // Opens the archive at Path, or the one ASource reads (which must outlive
  // the reader), and loads its entries.
  void OpenPath(const std::filesystem::path& Path);
  void OpenSource(Source& ASource);
  // The archive in memory, as a source of the reader's own.
  void OpenMemory(std::span<const std::byte> Data);

  // The index of an entry of this reader; native 16 for any other.
  int32_t IndexOf(const Entry& AEntry) const;
  // Decodes AEntry into an output of Sink.
  void ReadTo(const Entry& AEntry, TZAOutputSink& Sink, const Options& AOptions);
  // The entries that AOptions' masks select.
  TZASelection Select(const Options& AOptions) const;
  // Runs Operation (an extraction below settings.BaseDir) on Items.
  Report RunBatch(TZAProcessOperation Operation, const Options& AOptions, TZASelection Items);
  // Extracts the selected entries below Dest.
  Report ExtractAll(const std::filesystem::path& Dest, const Options& AOptions);
  // Extracts AEntry to Path; false when a file there was left alone.
  bool Extract(const Entry& AEntry, const std::filesystem::path& Path, const Options& AOptions);

  Platform& platform;
  TZAExtractSettings settings;
  TEntryIndex entries;
  std::string comment;
  std::vector<Notice> notices;
  TReaderPasswords passwords;
  // An archive the caller holds: the source made of its memory, the
  // handles on the source and the stream the reader reads. Declared before
  // the archive, which reads them until it goes.
  std::unique_ptr<Source> memory;
  std::unique_ptr<TSourceHandles> handles;
  std::unique_ptr<TStream> stream;
  TReaderVolumes volumes;
  TReaderEvents events;
  TZAArchiveReader archive;
  TZAExtractor extractor;

 private:
  void LoadEntries();
};

}  // namespace morvane::zip
