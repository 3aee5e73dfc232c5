// morvane::zip::Reader: its public face, each call handed to its state
// (reader_impl.h), and the forms that set a std::error_code instead of
// throwing.
#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/extract/memory_sink.h"
#include "archive/extract/stream_sink.h"
#include "archive/zip/entry_stream.h"
#include "archive/zip/ostream_stream.h"
#include "archive/zip/reader_impl.h"
#include "archive/zip/zip_error.h"
#include "morvane/zip.h"

namespace morvane::zip {

// --- Reader ---------------------------------------------------------------------

Reader::Reader(const std::filesystem::path& path, OpenOptions open)
    : impl_(std::make_unique<Impl>(std::move(open))) {
  // AsError lets the caller see the engine's exceptions as Error. If opening throws, no Reader
  // comes into being and impl_ is released.
  AsError([&] { impl_->OpenPath(path); });
}

Reader::Reader(std::span<const std::byte> data, OpenOptions open)
    : impl_(std::make_unique<Impl>(std::move(open))) {
  AsError([&] { impl_->OpenMemory(data); });
}

Reader::Reader(Source& source, OpenOptions open) : impl_(std::make_unique<Impl>(std::move(open))) {
  AsError([&] { impl_->OpenSource(source); });
}

// A constructor either opens the archive or throws, so there is no unopened Reader to return
// beside an error code; hence the optional.
std::optional<Reader> Reader::try_open(const std::filesystem::path& path, OpenOptions open,
                                       std::error_code& ec) {
  return WithoutThrowing<std::optional<Reader>>(
      ec, [&] { return std::optional<Reader>(Reader(path, std::move(open))); });
}

std::optional<Reader> Reader::try_open(std::span<const std::byte> data, OpenOptions open,
                                       std::error_code& ec) {
  return WithoutThrowing<std::optional<Reader>>(
      ec, [&] { return std::optional<Reader>(Reader(data, std::move(open))); });
}

std::optional<Reader> Reader::try_open(Source& source, OpenOptions open, std::error_code& ec) {
  return WithoutThrowing<std::optional<Reader>>(
      ec, [&] { return std::optional<Reader>(Reader(source, std::move(open))); });
}

Reader::~Reader() = default;
// Impl stays where it is and only its pointer moves, so open EntryStreams, which refer to its
// archive and passwords, remain usable. The reader moved from has no Impl and must not be called.
Reader::Reader(Reader&& other) noexcept = default;
// Assigning destroys the Impl this reader had, and with it what its streams and entry pointers
// refer to.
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
  // Reached only when the entry was decoded in full: ReadTo throws on a failure, a password skip
  // and a cancel, so a partial text is not returned.
  return memory.Take();
}

std::string Reader::read(const Entry& entry, const Options& options, std::error_code& ec) {
  return WithoutThrowing<std::string>(ec, [&] { return read(entry, options); });
}

void Reader::read_to(const Entry& entry, std::ostream& out, const Options& options) {
  // The sink writes through dest into out while decoding runs, and errors such as a cancel may
  // come later, so out may already hold part of the entry when this throws.
  TOStreamStream dest(out);
  TZAStreamSink sink(dest);
  impl_->ReadTo(entry, sink, options);
}

void Reader::read_to(const Entry& entry, std::ostream& out, const Options& options,
                     std::error_code& ec) {
  // WithoutThrowing wants a value from its callable, so a bool is made up and dropped.
  WithoutThrowing<bool>(ec, [&] {
    read_to(entry, out, options);
    return true;
  });
}

EntryStream Reader::open(const Entry& entry, const Options& options) {
  return AsError(
      [&] {
        // IndexOf throws unless the entry's index and name match this archive's directory, so no
        // stream is built for another reader's entry.
        return EntryStream(std::make_unique<EntryStream::Impl>(
            impl_->archive, impl_->IndexOf(entry), entry, options, impl_->passwords));
      },
      &entry);
}

// ec covers the opening only; errors met while decoding come from the stream's own read calls.
std::optional<EntryStream> Reader::open(const Entry& entry, const Options& options,
                                        std::error_code& ec) {
  return WithoutThrowing<std::optional<EntryStream>>(
      ec, [&] { return std::optional<EntryStream>(open(entry, options)); });
}

bool Reader::extract(const Entry& entry, const std::filesystem::path& path,
                     const Options& options) {
  // Returns false only when an existing file was left alone; a cancel or any other problem throws.
  return impl_->Extract(entry, path, options);
}

// Look at ec before the result, since false by itself also stands for an existing file left alone.
bool Reader::extract(const Entry& entry, const std::filesystem::path& path, const Options& options,
                     std::error_code& ec) {
  return WithoutThrowing<bool>(ec, [&] { return extract(entry, path, options); });
}

Report Reader::extract_all(const std::filesystem::path& dest, const Options& options) {
  // An entry that fails does not throw but is listed in the Report's problems, and a cancel only
  // sets its flag. What throws is a failure of the whole call, such as a destination below a file.
  return impl_->ExtractAll(dest, options);
}

// A clear ec does not mean that every entry was extracted; the Report has to be checked as well.
Report Reader::extract_all(const std::filesystem::path& dest, const Options& options,
                           std::error_code& ec) {
  return WithoutThrowing<Report>(ec, [&] { return extract_all(dest, options); });
}

Report Reader::test_all(const Options& options) {
  // The same batch run as ExtractAll's, but with poTest and without setting a destination. The
  // selection is an argument, so an error in it is raised before the batch starts.
  return impl_->RunBatch(poTest, options, AsError([&] { return impl_->Select(options); }));
}

Report Reader::test_all(const Options& options, std::error_code& ec) {
  return WithoutThrowing<Report>(ec, [&] { return test_all(options); });
}

void Reader::for_each_selected(const Options& options,
                               const std::function<void(const Entry&)>& visit) {
  // The selection is complete before the first visit. Exceptions thrown by visit reach the caller
  // unchanged.
  const TZASelection selection = AsError([&] { return impl_->Select(options); });
  // Reused from entry to entry, so visit must copy an Entry it wants to keep.
  Entry scratch;
  for (const int32_t i : selection.Items())
    visit(impl_->entries.At(static_cast<std::size_t>(i), scratch));
}

std::vector<const Entry*> Reader::selected(const Options& options) {
  const TZASelection selection = AsError([&] { return impl_->Select(options); });
  std::vector<const Entry*> result;
  result.reserve(static_cast<std::size_t>(selection.Count()));
  // Unlike for_each_selected, this takes addresses in the reader's own list rather than in a
  // scratch entry, so the pointers stay good after the call, but not beyond the reader's state.
  for (const int32_t i : selection.Items())
    result.push_back(&impl_->entries.All()[static_cast<std::size_t>(i)]);
  return result;
}

}  // namespace morvane::zip
