// morvane::zip::StreamReader: a ZIP archive read forward from a source that
// cannot seek (a pipe, standard input, a socket, any std::istream), entry
// by entry from the local headers, each entry's data decoded as it passes:
// data descriptors (with and without their signature, Zip64 or not),
// encryption and every method the engine decodes, with the same checks as a
// Reader (names, confinement, links, an existing file replaced only by an
// entry that decoded intact).
//
//   morvane::zip::StreamReader reader(std::cin);  // or reader(0): a descriptor
//   while (const morvane::zip::Entry* e = reader.next())
//     if (e->name() == "docs/readme.txt") std::cout << reader.read();
//   morvane::zip::Report report = reader.extract_all("out");  // the rest
//   for (const morvane::zip::Notice& n : reader.notices())
//     std::cerr << n.name << ": " << n.message << '\n';
//
// How it differs from a Reader, which reads the central directory first:
// - The entries come once, in the stream's order. The entry next() gave
//   can be read, extracted or tested once, while it passes; next() steps
//   over what is left of it (decoding it when only the end of its method's
//   stream tells where its data ends).
// - An Entry holds what its local header says. Its name and time are a
//   Reader's; it has no comment, no Unix mode, and is never a symbolic link
//   (only the central directory holds those), so a link is extracted as a
//   file that holds its target. An entry whose sizes a data descriptor after
//   its data gives has size(), compressed_size() and crc32() 0 until its data
//   has been read; current() then has the descriptor's.
// - A stored entry whose sizes only a data descriptor gives ends at the
//   first descriptor signature whose CRC-32 and sizes match the bytes
//   before it (an encrypted one: whose sizes do); it fails, saying why, when
//   none does, and the entries end there.
// - What only a central directory could confirm is not trusted silently:
//   when the stream brings the directory at its end, it is read and compared
//   with what the stream held, and what it contradicts (an entry it does not
//   list, one it lists where the stream had none or twice at one local
//   header, another name, method, CRC-32 or size), or what nothing confirmed
//   (a stream that ends without one), is a notice.
// - An entry whose size no local header declares may decode to at most
//   StreamOptions::max_ratio times its stored bytes.
// - Options::threads is not used (the stream is read once, on the calling
//   thread), and Options::progress is told a total of 0: the stream's size
//   is not known.
//
// Memory: a few MiB of buffers, and a record of a few dozen bytes and the
// name per entry, kept for the comparison with the central directory.
//
// Thread safety: as a Reader's. Callbacks run on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "morvane/export.h"
#include "morvane/zip.h"

namespace morvane {
class Platform;
}  // namespace morvane

namespace morvane::zip {

// How a StreamReader reads its archive.
struct StreamOptions {
  // The character set of the names stored without the UTF-8 flag, as
  // OpenOptions::name_charset.
  std::string name_charset;
  // An entry whose size no local header declares (a data descriptor after
  // its data gives it) fails once it expands to more than max_ratio times
  // the stored bytes it took from the stream, beyond its first 64 MiB, so
  // that a small stream cannot fill a disk. 0: no bound. An entry whose
  // local header declares its size is held to that size, as in a Reader.
  std::uint32_t max_ratio = 10000;
  // The password of the reader's encrypted entries and the callback asked
  // when it does not open one, as OpenOptions' are for a Reader.
  std::string password;
  std::function<std::optional<std::string>(const Entry&)> ask_password;
  // What the reader reaches the system through (a descriptor, the files it
  // extracts), which must outlive it; nullptr: the system itself
  // (Platform::Default()). Tests pass a PlatformWrapper that watches.
  Platform* platform = nullptr;
};

class MORVANE_API StreamReader {
 public:
  // Reads the archive from in, which must outlive the reader and is only
  // read from (it need not seek), 64 KiB at a time: the reader may take up
  // to that much beyond the archive's end, and waits for it or for the
  // stream's end (a stream whose writer waits for an answer is better given
  // as a descriptor, which is read as far as it has been written). Throws
  // Error (48) when it does not begin with a ZIP record: an empty stream, a
  // self-extracting program, any other file.
  explicit StreamReader(std::istream& in, StreamOptions options = {});
  // Reads the archive from an open file descriptor (on Windows a C runtime
  // one, such as _fileno(stdin); 0 is standard input on both), from where it
  // stands; it stays the caller's to close. Throws Error as above, and
  // std::system_error (EBADF) when the descriptor is not open.
  explicit StreamReader(int descriptor, StreamOptions options = {});
  ~StreamReader();
  // A moved-from StreamReader may only be destroyed or assigned to.
  StreamReader(StreamReader&& other) noexcept;
  StreamReader& operator=(StreamReader&& other) noexcept;

  // Steps over what is left of the current entry to the next one: the
  // entry, valid until the next call, or nullptr once the entries have
  // ended (the central directory came, the stream ended, or it holds no ZIP
  // record where one should begin: see notices()). Throws Error when the
  // stream cannot be read.
  const Entry* next();
  // The entry next() gave last (with its descriptor's sizes once its data
  // was read); nullptr before the first and after the last.
  const Entry* current() const noexcept;

  // The current entry's data, checked (CRC-32 or authentication code);
  // Options' masks and filter are not asked. Throws Error on any failure,
  // a wrong or missing password included (67), and when the data has been
  // read already or there is no current entry (16).
  std::string read(const Options& options = {});
  // The same into out; after a failure out may hold part of the entry.
  void read_to(std::ostream& out, const Options& options = {});
  // Extracts or tests the current entry, as extract_all and test_all do
  // with each of theirs; Options' masks and filter are not asked. Throws
  // Error (16) as read does.
  Report extract(const std::filesystem::path& dest, const Options& options = {});
  Report test(const Options& options = {});
  // Steps over the current entry's data now; next() does when nobody did.
  void skip();

  // Extracts below dest (made when missing), or tests, the entries that
  // Options' masks and filter take, from the current one (when its data is
  // unread) to the end of the stream; the others are stepped over. A
  // failing entry goes in the report and the rest goes on; a stream that
  // cannot be followed further ends the work (a notice). The report's
  // notices are those of the work, the central directory's included.
  Report extract_all(const std::filesystem::path& dest, const Options& options = {});
  Report test_all(const Options& options = {});

  // The archive comment, in UTF-8, once the stream's end record was read.
  const std::string& comment() const noexcept;
  // Everything the reader accepted without being able to confirm it, or
  // that the central directory contradicts, so far.
  const std::vector<Notice>& notices() const noexcept;

 private:
  struct MORVANE_INTERNAL Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether options' masks and filter take entry, as extract_all and test_all
// ask of each entry (a Reader's selected() of each of its own).
MORVANE_API bool selects(const Options& options, const Entry& entry);

}  // namespace morvane::zip
