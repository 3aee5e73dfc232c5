// morvane::zip: reading ZIP archives from C++ with the standard library's
// types. A Reader opens an archive (a file, also a self-extractor, Zip64, a
// split set or numbered slices; bytes in memory; or a Source the caller
// implements), lists its entries, reads one into memory, a stream or a file
// of the caller's choice, or as a stream of its own that decodes as it is
// read, and extracts or tests many at once with a Report of how each went.
// It never prompts and never touches a terminal or a window: every
// decision comes from the options.
//
//   morvane::zip::Reader reader("kit.zip");
//   for (const morvane::zip::Entry& e : reader) std::cout << e.name() << '\n';
//   std::string text = reader.read(*reader.find("docs/readme.txt"));
//   morvane::zip::Report report = reader.extract_all("out");
//   for (const morvane::zip::Problem& p : report.problems)
//     std::cerr << p.name << ": " << p.message << '\n';
//
// Errors are exceptions (Error), or, in the forms whose last parameter is
// a std::error_code&, that code: such a form throws nothing but
// std::bad_alloc and what the caller's own callbacks throw.
//
// The event-driven component (zip_archiver.h) is the full API, over the
// same engine: the same names, the same safety (nothing is written outside
// the destination, links are made only inside it and only when asked for,
// an existing file is replaced only by an entry that decoded intact).
//
// Thread safety: a Reader, with its EntryStreams, is used by one thread at
// a time; separate Readers, even on the same archive, may be used from
// separate threads at once (they share nothing). Callbacks run on the
// calling thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "morvane/export.h"

namespace morvane::zip {

// The engine's errors. A value is one of the engine's native error numbers
// (the TZANativeError names of za_const.h: 12 the archive is missing, 8 an
// entry does not decode intact, 67 no password opens an encrypted entry,
// ...); the message is the engine's fixed text for it. A missing archive or
// entry (12, 15) compares equal to std::errc::no_such_file_or_directory, a
// full disk (65) to std::errc::no_space_on_device.
MORVANE_API const std::error_category& category() noexcept;

// What every failure of a Reader throws (std::bad_alloc aside). what() is
// the engine's message with its names filled in; code() is in category(),
// but for a read that Options::progress cancelled, whose code is
// std::errc::operation_canceled, and an extraction into a path below a
// file, whose code is std::errc::not_a_directory.
class MORVANE_API Error : public std::system_error {
 public:
  Error(std::error_code code, const std::string& message);
  const char* what() const noexcept override;

 private:
  std::string message_;
};

// How an entry is encrypted.
enum class Encryption { none, classic, aes128, aes192, aes256 };

// The compression method of an entry, by the number stored. The engine
// knows the methods named here; any other number may be stored too, and is
// one that no build decodes.
enum class Method : std::uint16_t {
  stored = 0,
  shrunk = 1,
  imploded = 6,
  deflated = 8,
  deflate64 = 9,
  bzip2 = 12,
  lzma = 14,
  zstd = 93,
  xz = 95,
  ppmd = 98,
};

// The method's name ("Stored", "Deflate", "BZip2", "PPMd", ...); empty for a
// number the engine does not know.
MORVANE_API std::string_view method_name(Method method) noexcept;
// Whether this build decodes entries of the method: stored, deflated,
// bzip2, LZMA, xz and Zstandard. Reading or testing an entry of any other
// fails with native 8 (Deflate64: 55) and a message naming the method.
MORVANE_API bool decodes(Method method) noexcept;

// One entry of the archive's directory, as its Reader lists it. A copy
// stays valid after its Reader is gone, but only its own Reader reads it.
class Entry {
 public:
  // The stored name, in UTF-8, with the separators as stored ("/"), a
  // folder's with its trailing "/". A name made on Unix without the UTF-8
  // flag that is not UTF-8 keeps the bytes stored where it is not, so that
  // such names stay distinct; find() takes them, and on POSIX the file
  // extracted has them.
  const std::string& name() const noexcept { return name_; }
  std::uint64_t size() const noexcept { return size_; }
  // The bytes stored: compressed, and for an encrypted entry with the
  // encryption's header and code.
  std::uint64_t compressed_size() const noexcept { return compressed_size_; }
  std::uint32_t crc32() const noexcept { return crc32_; }
  // The compression method (for an AES-encrypted entry the method under
  // the encryption); method_name() names it.
  Method method() const noexcept { return method_; }
  bool is_dir() const noexcept { return is_dir_; }
  // An entry made on Unix from a symbolic link: its data is the target.
  bool is_symlink() const noexcept { return is_symlink_; }
  bool encrypted() const noexcept { return encryption_ != Encryption::none; }
  Encryption encryption() const noexcept { return encryption_; }
  // The modification time: exact to the second where the archive keeps it
  // in an extended-timestamp or NTFS field, else the MS-DOS date and time
  // taken as local time; the epoch when neither is valid.
  std::chrono::system_clock::time_point mtime() const noexcept { return mtime_; }
  // The file type and permission bits (st_mode) of an entry made on Unix.
  std::optional<std::uint32_t> unix_mode() const noexcept { return unix_mode_; }
  // The MS-DOS date (high 16 bits) and time (low 16 bits) as stored, for
  // listings that show what the archive holds.
  std::uint32_t dos_time() const noexcept { return dos_time_; }
  // The entry's comment, in UTF-8 (stored in the system's 8-bit code page).
  const std::string& comment() const noexcept { return comment_; }

 private:
  friend class Reader;
  friend class TEntryMaker;

  std::size_t index_ = 0;
  std::string name_;
  std::uint64_t size_ = 0;
  std::uint64_t compressed_size_ = 0;
  std::uint32_t crc32_ = 0;
  Method method_ = Method::stored;
  bool is_dir_ = false;
  bool is_symlink_ = false;
  Encryption encryption_ = Encryption::none;
  std::chrono::system_clock::time_point mtime_{};
  std::optional<std::uint32_t> unix_mode_;
  std::uint32_t dos_time_ = 0;
  std::string comment_;
};

// What extract_all does with a file that exists already.
enum class Overwrite {
  skip,     // leave it; the entry counts as skipped, and the report stays ok
  replace,  // replace it, once the entry has decoded intact
  // (an answer of ask_overwrite only) leave it, and write the entry under
  // the name that Options::new_name gives
  rename,
};

// One entry that was not done, and why.
struct Problem {
  std::string name;  // the entry's name, as Entry::name()
  // In category() for a failure or an entry skipped for want of a password
  // (67); std::errc::file_exists for a file left alone by Overwrite::skip.
  std::error_code error;
  std::string message;
  // Skipped (counted in Report::skipped) rather than failed.
  bool skipped = false;
  // The file or folder the failure concerns, as the message names it;
  // empty when it concerns none (the entry's data, or a stored name that
  // would leave the destination, which the message shows as stored).
  std::filesystem::path path = {};
  // The system's error when the system refused (a file or folder that
  // could not be made), in std::system_category(); empty otherwise.
  std::error_code system_error = {};
};

// The entry a callback is given is valid during the call only (a batch over
// many entries need not keep them all); find() gives the Reader's own.
struct Options {
  // Masks as zaunzip's, with unzip's wildcards, matched against each
  // entry's whole name: "*" any run of characters (also across folders),
  // "?" one, "[abc]", "[a-c]" one of a class, "[!a]" or "[^a]" one not in
  // it ("[[]" is a bracket itself); "/" and "\" both separate folders.
  // Letters keep their case, but with ignore_case and on Windows. No
  // include mask: every entry. Used by extract_all, test_all, selected and
  // for_each_selected.
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  // Masks ignore the case of letters (of ASCII, Latin-1, Greek and
  // Cyrillic, as Windows does). On Windows, whose file names ignore case,
  // they always do.
  bool ignore_case = false;
  // Asked, when set, for each entry the masks take: false leaves it out of
  // the work, as if no mask had taken it.
  std::function<bool(const Entry&)> filter;
  // extract_all writes each entry by the last part of its name only, in
  // dest itself: no folders are made, folder entries make nothing, and an
  // entry that comes to the file of an earlier one fails (as any two
  // entries on one file do).
  bool junk_paths = false;
  Overwrite overwrite = Overwrite::skip;
  // Asked, when set, in place of the overwrite rule for each file that
  // exists already: the entry and the file.
  std::function<Overwrite(const Entry&, const std::filesystem::path&)> ask_overwrite;
  // Asked when ask_overwrite answered Overwrite::rename: the name to write
  // the entry under instead, below dest as an entry's name is ("/" or "\"
  // between folders), and checked as one: a name that would leave dest or
  // pass through a link there fails the entry. A file of that name that
  // exists is asked about in turn. std::nullopt, an empty name or no
  // callback leaves the file and skips the entry.
  std::function<std::optional<std::string>(const Entry&, const std::filesystem::path&)> new_name;
  // Asked for an encrypted entry's password when none given so far in this
  // call (nor the reader's, OpenOptions::password) opens it, in place of
  // OpenOptions::ask_password; a password that works is tried first on
  // later entries of the call. The bytes the archive's maker used: UTF-8
  // for most tools. std::nullopt, the same wrong password again, or no
  // callback here or in the OpenOptions skips the entry.
  std::function<std::optional<std::string>(const Entry&)> password;
  // Told the bytes done and the bytes in all (entries' sizes); false cancels.
  std::function<bool(std::uint64_t done, std::uint64_t total)> progress;
  // Symbolic links made on Unix become links when their target stays
  // inside the destination, and fail otherwise; off, such an entry is a
  // small file that holds its target. Links are made on POSIX only.
  bool restore_symlinks = false;
  // Told as each selected entry ends: with nullptr when it was extracted
  // (test_all: tested intact), else with its problem, which the report
  // keeps too.
  std::function<void(const Entry&, const Problem*)> finished;
  // Threads that decode entries ahead of test_all and extract_all: 0, the
  // default, up to one per processor the process may use (its affinity,
  // and a control group's CPU quota on Linux), no more than the entries
  // are worth; 1: none. extract_all's workers decode each entry into a
  // temporary in the destination, which takes the entry's name at its
  // turn; a large entry alone is written by a thread beside its decoding.
  // Callbacks still run on the calling thread, in directory order, and the
  // report and the files are those of one thread. A multi-volume set, and
  // a Source that is not concurrent(), are read on the calling thread.
  unsigned threads = 0;
};

// Something a reader accepted without being able to confirm it (an entry
// of an archive read forward whose central directory it never saw, say):
// the work went on, and the caller decides whether it matters.
struct Notice {
  std::string name;  // the entry it concerns, as Entry::name(); empty: the archive
  std::string message;
};

// How extract_all or test_all went. Every entry selected is in exactly one
// count, unless the work was cancelled before it.
struct MORVANE_API Report {
  // The entries the masks and the filter took. 0 with masks that match
  // nothing: the work is then done, and ok().
  std::size_t matched = 0;
  std::size_t extracted = 0;  // extracted (test_all: tested intact)
  std::size_t skipped = 0;    // left alone by Overwrite::skip, or encrypted
                              // without a password that opens it
  std::size_t failed = 0;
  std::vector<Problem> problems;  // the skipped and failed, in directory order
  std::vector<Notice> notices;    // what the work accepted but could not confirm
  bool cancelled = false;         // Options::progress answered false
  // False when an entry failed, was skipped for want of a password, or the
  // work was cancelled.
  bool ok() const noexcept;
};

// A disk of a spanned set (an archive written across removable disks) that
// a Reader needs.
struct DiskRequest {
  enum class Which { first, middle, last };
  Which which = Which::first;
  int number = 0;  // with middle: the disk's number, from 1
  // Where the volume is looked for; the answer may name another file.
  std::filesystem::path file;
};

// How a Reader opens its archive.
struct OpenOptions {
  // The character set (an iconv name, such as "CP866") of the names stored
  // without the UTF-8 flag; empty: the usual rules of the host that made
  // the archive.
  std::string name_charset;
  // Asked for each disk of a spanned set that is needed: true once it is in
  // (or request.file names the volume). No callback, or false, cancels:
  // what needed the disk fails. The volumes of a split set are files beside
  // the archive and are found without asking.
  std::function<bool(DiskRequest& request)> insert_disk;
  // The password of the reader's encrypted entries: in force from the
  // start of every call (read, open, extract, extract_all, test_all), and
  // so on every thread that decodes ahead. Empty: none.
  std::string password;
  // Asked, when the password in force does not open an entry and the
  // call's Options::password is not set, as that callback is; its answer
  // stays in force for the reader's later calls.
  std::function<std::optional<std::string>(const Entry&)> ask_password;
};

// The bytes of an archive that the caller provides: a file of its own, a
// range of a larger file, bytes fetched over a network as they are asked
// for. A Reader opened on a Source reads it through read_at alone, with
// the same checks and guarantees as a file.
class MORVANE_API Source {
 public:
  virtual ~Source();
  // The number of bytes.
  virtual std::uint64_t size() const = 0;
  // Reads up to buffer.size() bytes from offset on into buffer; returns
  // how many were read: fewer only at the end (0 at or past it). A failure
  // throws a std::exception, and whatever needed the bytes fails as it does
  // when a file cannot be read, with its what() in the message.
  virtual std::size_t read_at(std::uint64_t offset, std::span<std::byte> buffer) = 0;
  // Whether read_at may be called from several threads at once (each with
  // its own offset and buffer). Then test_all and extract_all decode
  // entries ahead on Options::threads workers as on a file; false, the
  // default: the reader reads the source on the calling thread alone.
  virtual bool concurrent() const noexcept { return false; }
};

// One entry's data, decoded as it is read (Reader::open). The entry's
// checks come at its end: once every byte has been handed out, read
// returns 0 only when the entry is intact (its CRC-32 and size, an AES
// entry's authentication code), and otherwise fails; a failure is never a
// quiet end of the data. It reads through a handle of its own: other calls
// of its Reader, and other streams, may come between its reads. Its Reader
// must outlive it.
class MORVANE_API EntryStream {
 public:
  EntryStream(EntryStream&& other) noexcept;
  EntryStream& operator=(EntryStream&& other) noexcept;
  ~EntryStream();

  const Entry& entry() const noexcept;
  // Reads up to buffer.size() bytes of the data into buffer: returns how
  // many, at least one until the data has ended, 0 once it has ended and
  // checked intact. Throws Error: 8 when the data fails its checks (at the
  // end) or cannot be decoded, 67 when no password opens the entry (at the
  // first read, which settles it), and what reading the archive raises.
  // After a failure every read fails again.
  std::size_t read(std::span<std::byte> buffer);
  std::size_t read(std::span<std::byte> buffer, std::error_code& ec);

 private:
  friend class Reader;
  struct MORVANE_INTERNAL Impl;
  MORVANE_INTERNAL explicit EntryStream(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// An EntryStream as a std::istream, for the standard library's ways of
// reading (std::getline, operator>>, read). Through the istream's own
// functions a failure of the entry sets badbit, never eofbit alone: after
// reading to the end, bad() tells that the data was not intact, and
// error() why; with exceptions(std::ios::badbit) the stream's Error is
// thrown. What reads the buffer itself (std::istreambuf_iterator) gets
// the Error thrown.
class EntryIStream : public std::istream {
 public:
  explicit EntryIStream(EntryStream stream) : std::istream(nullptr), buffer_(std::move(stream)) {
    rdbuf(&buffer_);
  }
  EntryIStream(const EntryIStream&) = delete;
  EntryIStream& operator=(const EntryIStream&) = delete;

  const Entry& entry() const noexcept { return buffer_.stream().entry(); }
  // The failure that set badbit; empty when none.
  const std::error_code& error() const noexcept { return buffer_.error(); }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(EntryStream stream) : stream_(std::move(stream)) {}
    const EntryStream& stream() const noexcept { return stream_; }
    const std::error_code& error() const noexcept { return error_; }

   protected:
    int_type underflow() override {
      if (gptr() == egptr()) {
        std::size_t n = 0;
        try {
          n = stream_.read(std::as_writable_bytes(std::span(data_)));
        } catch (const Error& failure) {
          // The istream turns it into badbit, and rethrows it when asked.
          error_ = failure.code();
          throw;
        }
        if (n == 0) return traits_type::eof();
        setg(data_, data_, data_ + n);
      }
      return traits_type::to_int_type(*gptr());
    }

   private:
    EntryStream stream_;
    std::error_code error_;
    char data_[1 << 14];
  };

  Buffer buffer_;
};

class MORVANE_API Reader {
 public:
  using const_iterator = std::vector<Entry>::const_iterator;

  // Opens the archive and loads its directory (rebuilt from the local
  // headers when it is damaged). Throws Error: 12 when the file is missing.
  explicit Reader(const std::filesystem::path& path, OpenOptions open = {});
  // The archive in memory, read where it is (not copied): data must
  // outlive the Reader. Its entries are read as a file's are, also by
  // Options::threads workers at once.
  explicit Reader(std::span<const std::byte> data, OpenOptions open = {});
  // The archive that source reads; source must outlive the Reader. A
  // split or spanned set is opened by its path only: its last volume read
  // from memory or a source is read alone, which notices() tells.
  explicit Reader(Source& source, OpenOptions open = {});
  // The same without exceptions: the Reader, or nothing with ec set.
  static std::optional<Reader> try_open(const std::filesystem::path& path, OpenOptions open,
                                        std::error_code& ec);
  static std::optional<Reader> try_open(std::span<const std::byte> data, OpenOptions open,
                                        std::error_code& ec);
  static std::optional<Reader> try_open(Source& source, OpenOptions open, std::error_code& ec);
  ~Reader();
  // A moved-from Reader may only be destroyed or assigned to.
  Reader(Reader&& other) noexcept;
  Reader& operator=(Reader&& other) noexcept;

  // The entries in directory order, folders included.
  const_iterator begin() const;
  const_iterator end() const;
  std::size_t size() const noexcept;
  // The first entry named exactly name; nullptr when there is none.
  const Entry* find(std::string_view name) const;
  // The archive comment, in UTF-8 (stored in the system's 8-bit code page).
  const std::string& comment() const noexcept;
  // The directory was damaged and rebuilt from the local headers: entries
  // may be missing.
  bool directory_rebuilt() const noexcept;
  // The end record counts another number of entries than the directory
  // holds: the entries listed are the ones the directory holds.
  bool directory_count_mismatch() const noexcept;
  // What opening accepted but could not confirm.
  const std::vector<Notice>& notices() const noexcept;

  // The entry's data, checked (CRC-32 or authentication code). Throws
  // Error on any failure, a wrong or missing password included (67).
  std::string read(const Entry& entry, const Options& options = {});
  std::string read(const Entry& entry, const Options& options, std::error_code& ec);
  // The same into out; after a failure out may hold part of the entry.
  void read_to(const Entry& entry, std::ostream& out, const Options& options = {});
  void read_to(const Entry& entry, std::ostream& out, const Options& options, std::error_code& ec);
  // The entry's data as a stream that decodes as it is read (EntryStream;
  // EntryIStream for a std::istream). Of the options only password is
  // used. Throws Error when the entry's data cannot be found (its local
  // header cut short, or naming another entry: 8, 70) or overlaps
  // another's (68).
  EntryStream open(const Entry& entry, const Options& options = {});
  std::optional<EntryStream> open(const Entry& entry, const Options& options, std::error_code& ec);
  // Writes the entry to the file path (a folder entry: the folder), with
  // its time and permissions, as extract_all writes it below dest: the
  // folder of path is the destination (made when missing), the file name
  // the caller's. True when written; false when a file there was left
  // alone (Options::overwrite, ask_overwrite; a rename writes below that
  // folder). Throws Error as read does, and for what extract_all reports
  // as an entry's failure.
  bool extract(const Entry& entry, const std::filesystem::path& path, const Options& options = {});
  bool extract(const Entry& entry, const std::filesystem::path& path, const Options& options,
               std::error_code& ec);
  // Writes the selected entries below dest (made when missing) with their
  // folders, times and permissions. A failing entry goes in the report and
  // the rest goes on; nothing is written outside dest. A dest below a file
  // fails at once (std::errc::not_a_directory), before any entry.
  Report extract_all(const std::filesystem::path& dest, const Options& options = {});
  Report extract_all(const std::filesystem::path& dest, const Options& options,
                     std::error_code& ec);
  // Decodes and checks the selected entries; writes nothing.
  Report test_all(const Options& options = {});
  Report test_all(const Options& options, std::error_code& ec);
  // The entries that extract_all and test_all take with options' masks, in
  // directory order.
  std::vector<const Entry*> selected(const Options& options = {});
  // Calls visit with each entry that options' masks take, in directory
  // order, keeping none of them: the Entry given is valid during the call
  // only. For listing many entries without holding them all.
  void for_each_selected(const Options& options, const std::function<void(const Entry&)>& visit);

 private:
  struct MORVANE_INTERNAL Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane::zip
