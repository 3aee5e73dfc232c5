// morvane::zip::StreamReader: a face over the core's archive read forward
// (archive/forward) and the same extractor as a Reader's, its batches fed
// one entry at a time as the stream brings them.
#include <optional>
#include <utility>

#include "archive/extract/batch.h"
#include "archive/extract/extract_settings.h"
#include "archive/extract/extractor.h"
#include "archive/extract/memory_sink.h"
#include "archive/extract/stream_sink.h"
#include "archive/forward/forward_archive.h"
#include "archive/forward/forward_input.h"
#include "archive/forward/forward_source.h"
#include "archive/select/selection.h"
#include "archive/zip/entry_index.h"
#include "archive/zip/entry_maker.h"
#include "archive/zip/entry_selection.h"
#include "archive/zip/entry_work.h"
#include "archive/zip/istream_input.h"
#include "archive/zip/ostream_stream.h"
#include "archive/zip/path_text.h"
#include "archive/zip/reader_events.h"
#include "archive/zip/reader_passwords.h"
#include "archive/zip/zip_error.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/platform.h"
#include "morvane/utf.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"
#include "morvane/zip_stream.h"

namespace morvane::zip {

namespace {

Platform& PlatformOf(const StreamOptions& Options) {
  return Options.platform ? *Options.platform : Platform::Default();
}

// A Reader's passwords, as the stream's options give them.
OpenOptions PasswordsOf(const StreamOptions& Options) {
  OpenOptions open;
  open.password = Options.password;
  open.ask_password = Options.ask_password;
  return open;
}

// A null file from the platform becomes an Error with bad_file_descriptor. It is thrown while the
// constructor's arguments are being made, before an Impl exists.
std::unique_ptr<TForwardInput> DescriptorInput(int Descriptor, const StreamOptions& Options) {
  std::unique_ptr<PlatformFile> file = PlatformOf(Options).BorrowDescriptor(Descriptor);
  if (!file)
    throw Error(std::make_error_code(std::errc::bad_file_descriptor),
                "file descriptor " + std::to_string(Descriptor) + " is not open");
  return std::make_unique<TPlatformFileInput>(std::move(file));
}

}  // namespace

// The field order matters, because members are built in the order they are declared and later ones
// are built from earlier ones: source from *input, archive from source, events from entries and
// passwords, extractor from archive, events and settings.
struct StreamReader::Impl {
  class TFeed;

  Impl(std::unique_ptr<TForwardInput> Input, const StreamOptions& Options)
      : platform(PlatformOf(Options)),
        input(std::move(Input)),
        source(*input),
        archive(
            platform, source,
            {.Names = {.Charset = NameText(Options.name_charset)}, .MaxRatio = Options.max_ratio}),
        maker(platform),
        passwords(PasswordsOf(Options)),
        events(entries, passwords),
        extractor(platform, archive, events, settings) {
    settings.StreamErrorsFailItems = true;
    // The batch's item is the entry reached.
    entries.Reset(1, [this](std::size_t) { return MakeEntry(); });
  }

  // Reads whatever item the archive stands on, so it is for use while the stream is at an entry.
  Entry MakeEntry() {
    return maker.Make(archive.Item(), static_cast<std::size_t>(archive.ItemNumber()));
  }
  // After anything that moved the stream: the current entry as it stands
  // (none unless AtEntry), the notices, the comment. Outcome, when given,
  // takes the notices too.
  void Refresh(bool AtEntry, Report* Outcome);
  // The current entry, whose data has not been read; native 16 otherwise.
  const Entry& Unread() const;
  void ReadTo(TZAOutputSink& Sink, const Options& AOptions);
  // Runs Operation on the current entry (All: and on the selected ones to
  // the end of the stream).
  Report RunBatch(TZAProcessOperation Operation, const Options& AOptions, bool All);

  Platform& platform;
  std::unique_ptr<TForwardInput> input;
  TForwardSource source;
  TForwardArchive archive;
  TEntryMaker maker;
  TZAExtractSettings settings;
  TEntryIndex entries;
  TReaderPasswords passwords;
  TReaderEvents events;
  TZAExtractor extractor;
  // Set and cleared by Refresh. Empty before the first next(), after the end of the stream and
  // after a next() that threw.
  std::optional<Entry> current;
  std::string comment;
  // Grows over the reader's whole life; a batch's Report gets copies of those that came up during
  // the batch.
  std::vector<Notice> notices;
};

// The entries of a batch as the stream brings them: the current one, when
// its data is unread, then (All) every next one that the selection takes.
class StreamReader::Impl::TFeed final : public TZAItemFeed {
 public:
  // The notices the stream brings on the way go into Outcome too.
  TFeed(Impl& Reader, const Options& AOptions, bool All, Report& Outcome)
      : reader_(Reader),
        takes_(AOptions, Reader.platform.NamesIgnoreCase()),
        all_(All),
        outcome_(Outcome) {}

  // ItemNo is 0 for every entry, as the index holds one item that stands for the entry reached.
  // first_ lets the current entry be considered once, before the stream moves. With All and
  // entries a, b, c, where a was already read, the first call goes on to b, the second gives c and
  // the third returns false. Without All, the second call returns false and leaves the stream
  // where it is.
  bool Next(int32_t& ItemNo) override {
    ItemNo = 0;
    if (first_) {
      first_ = false;
      if (reader_.current && reader_.archive.ItemUnread() && Takes()) return Matched();
    }
    while (all_ && reader_.archive.Next()) {
      // Has to come before Takes, which may read *reader_.current: without it that would be the
      // previous entry, or empty.
      reader_.Refresh(true, &outcome_);
      if (Takes()) return Matched();
    }
    return false;
  }

 private:
  bool Matched() {
    ++outcome_.matched;
    return true;
  }
  // Both arguments are functions, so the name and the copy of the entry are made only if the
  // selection calls for them.
  bool Takes() const {
    return takes_.Takes([this] { return reader_.archive.Item().Name(); },
                        [this] { return *reader_.current; });
  }

  Impl& reader_;
  const TEntrySelection takes_;
  const bool all_;
  Report& outcome_;
  bool first_ = true;
};

void StreamReader::Impl::Refresh(bool AtEntry, Report* Outcome) {
  if (AtEntry) {
    current = MakeEntry();
  } else {
    current.reset();
  }
  for (TForwardNotice& notice : archive.TakeNotices()) {
    notices.push_back({NameBytes(notice.Name), ToUtf8(notice.Message)});
    if (Outcome) Outcome->notices.push_back(notices.back());
  }
  // The first text that is not empty is kept. Until then each Refresh looks again, so a comment
  // that the archive learns of later in the stream is still picked up.
  if (comment.empty()) comment = maker.AnsiText(archive.Comment());
}

// Checks two things, that there is an entry and that its data is still unread, and words the
// message by which one failed.
const Entry& StreamReader::Impl::Unread() const {
  if (!current || !archive.ItemUnread())
    throw EngineError(EZAException(neItemIndexOutOfBounds, {},
                                   current ? u"The data of \"" + NameText(current->name()) +
                                                 u"\" has passed: a stream is "
                                                 u"read once"
                                           : std::u16string(u"There is no current entry"),
                                   nullptr));
  return *current;
}

// Works on a copy of the entry, since Refresh replaces current. Refresh runs on both paths, so the
// notices of a failed read are collected too; the exception then goes on unchanged.
void StreamReader::Impl::ReadTo(TZAOutputSink& Sink, const Options& AOptions) {
  const Entry entry = Unread();
  try {
    ReadEntryInto(extractor, events, passwords, entry, 0, Sink, AOptions);
  } catch (...) {
    Refresh(true, nullptr);
    throw;
  }
  Refresh(true, nullptr);
}

// Options and events are set up before Run, which pulls the entries through feed. Afterwards a
// single-entry batch keeps its current entry, while an All batch leaves none, even when it was
// cancelled.
Report StreamReader::Impl::RunBatch(TZAProcessOperation Operation, const Options& AOptions,
                                    bool All) {
  ApplyOptions(settings, AOptions);
  TZABatch batch(Operation, {}, passwords.InForce());
  Report report;
  events.Start(AOptions, 0, &report);
  TFeed feed(*this, AOptions, All, report);
  TZABatchOutcome outcome;
  try {
    outcome = extractor.Run(batch, 1, &feed);
  } catch (...) {
    // The report is lost with the throw, but its notices stay in the reader's own list. CallEnded
    // is not reached either, so the password in force remains what it was before the batch.
    Refresh(current.has_value() && !All, &report);
    RethrowAsError();
  }
  passwords.CallEnded(AOptions, batch.Password());
  // The work ends with the stream, or with the one entry.
  Refresh(!All && current.has_value(), &report);
  report.cancelled = outcome.Cancelled;
  return report;
}

// --- StreamReader ---------------------------------------------------------------

StreamReader::StreamReader(std::istream& in, StreamOptions options)
    : impl_(std::make_unique<Impl>(std::make_unique<TIStreamInput>(in), options)) {
  // No Refresh follows Start: current stays empty, and notices or a comment that Start brought
  // appear with the first call that refreshes.
  try {
    impl_->archive.Start();
  } catch (...) {
    RethrowAsError();
  }
}

StreamReader::StreamReader(int descriptor, StreamOptions options)
    : impl_(std::make_unique<Impl>(DescriptorInput(descriptor, options), options)) {
  try {
    impl_->archive.Start();
  } catch (...) {
    RethrowAsError();
  }
}

// Defaulted here, where Impl is a complete type, as destroying it requires.
StreamReader::~StreamReader() = default;
// A move hands over the pointer and leaves the Impl at its address, which the function given to
// entries relies on, as it captures this.
StreamReader::StreamReader(StreamReader&& other) noexcept = default;
StreamReader& StreamReader::operator=(StreamReader&& other) noexcept = default;

const Entry* StreamReader::next() {
  bool reached = false;
  try {
    reached = impl_->archive.Next();
  } catch (...) {
    // The old entry is dropped before the error goes out, so current() is null after a failure.
    impl_->Refresh(false, nullptr);
    RethrowAsError();
  }
  impl_->Refresh(reached, nullptr);
  return current();
}

// Points into the Impl. A later refresh puts another entry in the same place or destroys it, so a
// caller who needs the entry longer has to copy it.
const Entry* StreamReader::current() const noexcept {
  return impl_->current ? &*impl_->current : nullptr;
}

std::string StreamReader::read(const Options& options) {
  TZAMemorySink memory;
  impl_->ReadTo(memory, options);
  return memory.Take();
}

void StreamReader::read_to(std::ostream& out, const Options& options) {
  TOStreamStream dest(out);
  TZAStreamSink sink(dest);
  impl_->ReadTo(sink, options);
}

Report StreamReader::extract(const std::filesystem::path& dest, const Options& options) {
  // Called for its check alone, before the settings are changed. The masks and the filter are then
  // cleared in a copy of the options, so that an include of "*.txt" does not keep a current
  // "a.png" from being extracted.
  impl_->Unread();
  SetDestination(impl_->settings, impl_->platform, dest, options);
  Options one = options;
  one.include.clear();
  one.exclude.clear();
  one.filter = nullptr;
  return impl_->RunBatch(poExtract, one, false);
}

Report StreamReader::test(const Options& options) {
  impl_->Unread();
  Options one = options;
  one.include.clear();
  one.exclude.clear();
  one.filter = nullptr;
  return impl_->RunBatch(poTest, one, false);
}

// Without a current entry this does nothing. Otherwise the entry stays current after its data is
// skipped; next() moves on.
void StreamReader::skip() {
  if (!impl_->current) return;
  try {
    impl_->archive.Skip();
  } catch (...) {
    impl_->Refresh(true, nullptr);
    RethrowAsError();
  }
  impl_->Refresh(true, nullptr);
}

// Needs no current entry: the feed starts with it when its data is unread, else with the next one.
Report StreamReader::extract_all(const std::filesystem::path& dest, const Options& options) {
  SetDestination(impl_->settings, impl_->platform, dest, options);
  return impl_->RunBatch(poExtract, options, true);
}

Report StreamReader::test_all(const Options& options) {
  return impl_->RunBatch(poTest, options, true);
}

const std::string& StreamReader::comment() const noexcept { return impl_->comment; }

const std::vector<Notice>& StreamReader::notices() const noexcept { return impl_->notices; }

// Goes by the default platform's rule for letter case, whereas a batch uses the platform of its
// reader; the two can differ when the options name a platform.
bool selects(const Options& options, const Entry& entry) {
  return TEntrySelection(options, Platform::Default().NamesIgnoreCase())
      .Takes([&entry] { return NameText(entry.name()); }, [&entry] { return entry; });
}

}  // namespace morvane::zip
