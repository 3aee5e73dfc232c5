/*
 * Puts the two ways of reading an archive behind one interface and chooses between them.
 * OpenArchive takes "-" to a StreamSource over standard input and other names to a ReaderSource,
 * after OnlyForward has turned away files that cannot seek. A failure ends in a warning and a null
 * result, so callers need only test the pointer. ReaderSource can ask its reader about a mask
 * whenever it likes, while StreamSource must note matches in matched_ as entries go by, and can
 * answer UnmatchedMasks only after such a pass.
 */
#include "archive_source.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "display.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/platform.h"
#include "morvane/utf.h"
#include "morvane/zip_stream.h"
#include "terminal.h"
#include "volume_prompts.h"

namespace morvane::zaunzip {
namespace {

// Options that select with mask alone, as options exclude.
zip::Options OneMask(const zip::Options& options, const std::string& mask) {
  // The other fields, the filter among them, keep their defaults, so a mask counts as matching
  // even when the caller's filter would turn the entry down. An entry that exclude drops matches
  // no mask.
  zip::Options one;
  one.include = {mask};
  one.exclude = options.exclude;
  one.ignore_case = options.ignore_case;
  return one;
}

class ReaderSource final : public ArchiveSource {
 public:
  explicit ReaderSource(zip::Reader reader) : reader_(std::move(reader)) {}

  bool EntriesKnownAhead() const override { return true; }
  void ForEachSelected(const zip::Options& options,
                       const std::function<void(const zip::Entry&)>& visit) override {
    reader_.for_each_selected(options, visit);
  }
  void ReadSelected(
      const zip::Options& options,
      const std::function<void(const zip::Entry&, const std::function<void(std::ostream&)>&)>&
          visit) override {
    // The function handed to visit holds the loop's entry and options by reference, so it must not
    // be kept after visit returns.
    for (const zip::Entry* entry : reader_.selected(options))
      visit(*entry, [&](std::ostream& out) { reader_.read_to(*entry, out, options); });
  }
  zip::Report ExtractAll(const std::filesystem::path& dest, const zip::Options& options) override {
    return reader_.extract_all(dest, options);
  }
  zip::Report TestAll(const zip::Options& options) override { return reader_.test_all(options); }
  std::vector<std::string> UnmatchedMasks(const zip::Options& options) override {
    std::vector<std::string> unmatched;
    // Each mask gets a selection of its own, since a joint one would not tell which mask took an
    // entry. With no masks the loop does not run and nothing is unmatched.
    for (const std::string& mask : options.include)
      if (reader_.selected(OneMask(options, mask)).empty()) unmatched.push_back(mask);
    return unmatched;
  }
  std::string Comment() const override { return reader_.comment(); }
  bool DirectoryRebuilt() const override { return reader_.directory_rebuilt(); }
  bool DirectoryCountMismatch() const override { return reader_.directory_count_mismatch(); }
  std::vector<zip::Notice> Notices() const override { return reader_.notices(); }

 private:
  zip::Reader reader_;
};

// Standard input. Which masks matched is learnt as the entries pass.
class StreamSource final : public ArchiveSource {
 public:
  explicit StreamSource(zip::StreamReader reader) : reader_(std::move(reader)) {}

  bool EntriesKnownAhead() const override { return false; }
  void ForEachSelected(const zip::Options& options,
                       const std::function<void(const zip::Entry&)>& visit) override {
    while (const zip::Entry* entry = reader_.next()) {
      if (!Takes(options, *entry)) continue;
      // A listing shows the sizes of the data descriptor.
      reader_.skip();
      // The entry is fetched again through current() after skip(), because the sizes that follow
      // the data are not known when next() returns.
      visit(*reader_.current());
    }
  }
  void ReadSelected(
      const zip::Options& options,
      const std::function<void(const zip::Entry&, const std::function<void(std::ostream&)>&)>&
          visit) override {
    while (const zip::Entry* entry = reader_.next())
      if (Takes(options, *entry))
        visit(*entry, [&](std::ostream& out) { reader_.read_to(out, options); });
  }
  zip::Report ExtractAll(const std::filesystem::path& dest, const zip::Options& options) override {
    return reader_.extract_all(dest, Tallying(options));
  }
  zip::Report TestAll(const zip::Options& options) override {
    return reader_.test_all(Tallying(options));
  }
  std::vector<std::string> UnmatchedMasks(const zip::Options& options) override {
    std::vector<std::string> unmatched;
    // matched_ stays empty when no entry has been tallied, so the size test comes first and then
    // reports every mask as unmatched.
    for (size_t i = 0; i < options.include.size(); ++i)
      if (i >= matched_.size() || !matched_[i]) unmatched.push_back(options.include[i]);
    return unmatched;
  }
  std::string Comment() const override { return reader_.comment(); }
  bool DirectoryRebuilt() const override { return false; }
  bool DirectoryCountMismatch() const override { return false; }
  std::vector<zip::Notice> Notices() const override { return reader_.notices(); }

 private:
  // Whether options take entry; notes which of its masks would.
  bool Takes(const zip::Options& options, const zip::Entry& entry) {
    // The tally comes before the decision and tries each mask by itself: with masks "*.txt" and
    // "a*", the entry a.txt marks both, though either alone would select it.
    Tally(options, entry);
    return zip::selects(options, entry);
  }
  void Tally(const zip::Options& options, const zip::Entry& entry) {
    // Marks already set survive the resize and new places start as false. Places follow
    // options.include, so the calls on one source must pass the same masks in the same order.
    matched_.resize(options.include.size());
    for (size_t i = 0; i < matched_.size(); ++i)
      if (!matched_[i]) matched_[i] = zip::selects(OneMask(options, options.include[i]), entry);
  }
  // The filter sees each entry the masks take.
  zip::Options Tallying(zip::Options options) {
    // Without masks there is nothing to tally, and the caller's filter stays as it was.
    if (options.include.empty()) return options;
    // Both captures are copied before the assignment, so the new filter calls the old one and not
    // itself. It holds this, so the returned options must not outlive the source.
    options.filter = [this, options, filter = options.filter](const zip::Entry& entry) {
      Tally(options, entry);
      return !filter || filter(entry);
    };
    return options;
  }

  zip::StreamReader reader_;
  std::vector<bool> matched_;
};

// Whether the file at path opens but cannot seek: a pipe, a FIFO, a
// terminal, which a Reader cannot read but standard input can stand for.
bool OnlyForward(const std::u16string& path) {
  // A file that does not open counts as false here, which lets OpenArchive go on to the Reader and
  // report the failure with the system's reason.
  try {
    const std::unique_ptr<PlatformFile> file =
        Platform::Default().OpenFile(ZAToBackslashes(path), fmOpenRead | fmShareDenyNone);
    return file->Seek(0, TSeekOrigin::soEnd) < 0;
  } catch (const Exception&) {
    return false;
  }
}

// Why the archive did not open. The reader calls a folder, or a file that
// cannot be read, "not found"; opening it as a file gives the system's
// reason instead.
std::string OpenFailureText(const std::u16string& path, const std::exception& error) {
  // The file is opened only to see whether that throws. When it opens, the fault lies in the
  // contents and the reader's own message is used.
  try {
    Platform::Default().OpenFile(ZAToBackslashes(path), fmOpenRead | fmShareDenyNone);
  } catch (const Exception& cannotOpen) {
    return DisplayMessage(cannotOpen.Message());
  }
  return DisplayMessage(std::string_view(error.what()));
}

}  // namespace

std::unique_ptr<ArchiveSource> OpenArchive(const CommandLine& commandLine) {
  if (commandLine.archive == u"-") {
    zip::StreamOptions stream;
    stream.name_charset = ToUtf8(commandLine.nameCharset);
    try {
      // Descriptor 0 is standard input.
      return std::make_unique<StreamSource>(zip::StreamReader(0, std::move(stream)));
    } catch (const std::exception& error) {
      Warn("cannot read an archive from standard input: " +
           DisplayMessage(std::string_view(error.what())));
      return nullptr;
    }
  }
  // Tested before the Reader is made, so that a pipe gets the advice to use "-" and not the
  // Reader's error.
  if (OnlyForward(commandLine.archive)) {
    Warn("cannot open " + Shown(commandLine.archive) +
         ": it can only be read forward, as a pipe is; give '-' to read an archive from "
         "standard input");
    return nullptr;
  }
  zip::OpenOptions open;
  open.name_charset = ToUtf8(commandLine.nameCharset);
  open.insert_disk = AskForDisk;
  try {
    return std::make_unique<ReaderSource>(
        zip::Reader(ToPath(commandLine.archive), std::move(open)));
  } catch (const std::exception& error) {
    Warn("cannot open " + Shown(commandLine.archive) + ": " +
         OpenFailureText(commandLine.archive, error));
    return nullptr;
  }
}

}  // namespace morvane::zaunzip
