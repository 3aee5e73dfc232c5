// The engine's one way to the operating system: files and folders, code
// pages and clocks; the prompts that ask its user are apart, in prompts.h.
// One implementation per platform (posix/, win32/); the engine never
// includes a system header.
//
// Paths use "\" as the folder separator throughout the engine; the POSIX
// implementation turns it into "/" at the system call and nowhere else, and
// turns "/" of the paths it returns (CurrentDir) into "\".
//
// Tests substitute a PlatformWrapper that overrides the calls they need to
// control (a disk-full write, a removable drive).
#pragma once

#include "morvane/export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace morvane {

// File-mode word: fmCreate, or an access value combined with a share value.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// DOS attribute bits as the platform reports and takes them.
constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;
constexpr uint32_t faSysFile = 0x04;
constexpr uint32_t faVolumeID = 0x08;
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A broken-down calendar time (no time zone of its own).
struct TCalendarTime {
  int Year = 0;    // e.g. 2026
  int Month = 0;   // 1-12
  int Day = 0;     // 1-31
  int Hour = 0;    // 0-23
  int Minute = 0;  // 0-59
  int Second = 0;  // 0-59
};

// Why a confined creation failed.
enum class TConfinedFailure {
  cfNone,
  cfBadName,    // a component or the whole path the system cannot hold
  cfLink,       // a link or reparse point stands on the way
  cfFolder,     // a folder on the way cannot be made or opened
  cfFile,       // the file itself cannot be made, named or removed
  cfData,       // closing the file reported written data lost
  cfElsewhere,  // a temporary cannot be renamed into its destination's folder
  cfTaken,      // without replace, an entry stands at the destination's name
};

struct TConfinedError {
  TConfinedFailure Failure = TConfinedFailure::cfNone;
  std::u16string Reason;  // the rule broken, or the system's text
  // The system's error when the system refused (errno on POSIX,
  // GetLastError on Windows: std::system_category() on both); 0 when a
  // rule did.
  int SystemError = 0;
};

class ConfinedFolders;

// A file's bytes mapped into memory, read-only, as PlatformFile::View gives
// them; unmapped when destroyed.
class MORVANE_API FileView {
 public:
  virtual ~FileView();
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;

  const unsigned char* Data() const { return data_; }
  int64_t Size() const { return size_; }

 protected:
  FileView(const unsigned char* data, int64_t size) : data_(data), size_(size) {}

 private:
  const unsigned char* data_;
  int64_t size_;
};

// An open file, closed by its destructor.
class MORVANE_API PlatformFile {
 public:
  virtual ~PlatformFile();
  // Returns the bytes read (0 at the end of the file, -1 on an error).
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Returns the bytes written; fewer than count when the device is full.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position, or -1 on an error.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  virtual bool SetSize(int64_t size) = 0;
  // Sets the last-write time, in seconds since 1970-01-01 UTC.
  virtual bool SetLastWriteTime(int64_t unixTimeUtc) = 0;
  // Flushes the file's buffers to the device.
  virtual bool Flush() = 0;
  // Closes the file now, so that its caller learns whether the system took
  // every byte: false when closing reports an error (written data may be
  // lost). No other call may follow; the destructor closes a file that was
  // not closed.
  virtual bool Close() = 0;
  // Sets the DOS attribute word through the open file; on POSIX only
  // read-only takes effect.
  virtual bool SetAttributes(uint32_t attr) = 0;
  // Sets the Unix permission bits (read, write, execute for user, group and
  // other; higher bits are ignored) through the open file. Windows keeps
  // only read-only, from the user's write bit.
  virtual bool SetPermissions(uint32_t mode) = 0;
  // Closes the file like Close and, for a file from CreateConfinedFile,
  // gives it its destination's name (see there). False with the error when
  // closing reports lost data or the name cannot be given; a confined file
  // is then removed, except after cfTaken (a name taken, without replace):
  // it stays for Place and Commit again, or goes when destroyed. No other
  // call may follow.
  virtual bool Commit(TConfinedError& error) = 0;
  // For a file from CreateConfinedTemporary: makes the missing folders of
  // name below the file's base and names the destination that Commit gives
  // the file, replacing what stands there with replace, as for a file from
  // CreateConfinedFile. False with the error when a folder on the way
  // cannot be made, or with cfElsewhere when the file cannot be renamed into
  // that folder (another file system is mounted on the way): the output must
  // be made there anew. Other files fail with cfFile.
  virtual bool Place(ConfinedFolders* folders, const std::u16string& name, bool replace,
                     TConfinedError& error);
  // No byte will be written any more: a confined file that its Commit
  // renames by name (POSIX) is closed now, so that the commit costs only the
  // rename. False with cfData when closing reports written data lost. Only
  // Place, Commit or the destructor may follow.
  virtual bool FinishWriting(TConfinedError& error);
  // The whole file, mapped read-only, where reading it there is as safe as
  // reading the file: on Windows, for a file opened for reading on a fixed
  // drive (a file with a view cannot be cut short, and its device does not
  // go away), as far as a 32-bit process's address space can spare the
  // room; never on POSIX, where a file cut short under a mapping kills its
  // reader (SIGBUS). nullptr where not; the file must outlive the view.
  virtual std::unique_ptr<FileView> View();
};

// Forwards every call to a file it owns; tests override single calls.
class MORVANE_API PlatformFileWrapper : public PlatformFile {
 public:
  explicit PlatformFileWrapper(std::unique_ptr<PlatformFile> target) : target_(std::move(target)) {}
  PlatformFile& target() { return *target_; }

  int64_t Read(void* buffer, int64_t count) override { return target_->Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override {
    return target_->Write(buffer, count);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return target_->Seek(offset, origin);
  }
  int64_t Size() override { return target_->Size(); }
  bool SetSize(int64_t size) override { return target_->SetSize(size); }
  bool SetLastWriteTime(int64_t unixTimeUtc) override {
    return target_->SetLastWriteTime(unixTimeUtc);
  }
  bool Flush() override { return target_->Flush(); }
  bool Close() override { return target_->Close(); }
  bool SetAttributes(uint32_t attr) override { return target_->SetAttributes(attr); }
  bool SetPermissions(uint32_t mode) override { return target_->SetPermissions(mode); }
  bool Commit(TConfinedError& error) override { return target_->Commit(error); }
  bool Place(ConfinedFolders* folders, const std::u16string& name, bool replace,
             TConfinedError& error) override {
    return target_->Place(folders, name, replace, error);
  }
  bool FinishWriting(TConfinedError& error) override { return target_->FinishWriting(error); }

 private:
  std::unique_ptr<PlatformFile> target_;
};

// The folders that the confined calls given it keep open, so that a file in
// a folder already open costs one system call to create: made by
// Platform::KeepConfinedFolders, closing the folders when destroyed. A base
// is taken once, at its first call with the cache. A kept folder never
// stands for another: on POSIX each use checks that every kept folder on
// the way is still the entry of its name in its parent (a folder renamed
// away, or replaced by a link, is dropped and the name walked again); on
// Windows a kept folder is held open so that it cannot be renamed or
// removed until the cache closes it. One user (a batch) owns a cache and
// shares it with nobody else; its own threads may use it at once.
class MORVANE_API ConfinedFolders {
 public:
  virtual ~ConfinedFolders();
  ConfinedFolders(const ConfinedFolders&) = delete;
  ConfinedFolders& operator=(const ConfinedFolders&) = delete;

 protected:
  ConfinedFolders() = default;
};

class MORVANE_API Platform {
 public:
  virtual ~Platform();

  // The real operating system. Lives for the whole process.
  static Platform& Default();

  // --- Files and folders ---------------------------------------------------
  // Opens or creates a file with a file-mode word (fmCreate creates or
  // truncates for reading and writing with no sharing). Throws EFOpenError,
  // or EFCreateError for fmCreate, when it fails. Sharing is honoured where
  // the platform can.
  virtual std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) = 0;
  // An existing file (not a folder), following links.
  virtual bool FileExists(const std::u16string& path) = 0;
  // An existing folder, following links.
  virtual bool DirectoryExists(const std::u16string& path) = 0;
  // Creates one folder whose parent exists; true on success.
  virtual bool CreateDir(const std::u16string& path) = 0;
  virtual bool DeleteFile(const std::u16string& path) = 0;
  // The DOS attribute word, or -1 when the file or folder does not exist.
  // On POSIX: read-only from the write bits, folder from the file type.
  virtual int64_t GetFileAttr(const std::u16string& path) = 0;
  // Sets the DOS attribute word; on POSIX only read-only takes effect.
  virtual bool SetFileAttr(const std::u16string& path, uint32_t attr) = 0;
  // The last-write time in seconds since 1970-01-01 UTC.
  virtual bool GetLastWriteTime(const std::u16string& path, int64_t& unixTimeUtc) = 0;
  // Sets the last-write time of a file or folder by name, in seconds since
  // 1970-01-01 UTC; folders cannot be opened as streams. Links are followed.
  virtual bool SetLastWriteTime(const std::u16string& path, int64_t unixTimeUtc) = 0;
  // Whether new files can be created in the folder path. False with the
  // system's reason ("Permission denied", "Not a directory") when not.
  virtual bool CanCreateFilesIn(const std::u16string& path, std::u16string& reason) = 0;
  // The process's current folder, without a trailing separator.
  virtual std::u16string CurrentDir() = 0;
  // Whether drive ("E:") is removable media. POSIX has no drive letters.
  virtual bool IsRemovableDrive(const std::u16string& drive) = 0;
  // Free bytes on the volume that holds path, or -1 when unknown.
  virtual int64_t DiskFree(const std::u16string& path) = 0;
  // Whether the system's file names ignore case (Windows): masks that
  // select items by the names they get then ignore it too.
  virtual bool NamesIgnoreCase() = 0;
  // The open file descriptor descriptor (on Windows a C runtime one, such as
  // _fileno(stdin); 0 is standard input on both) as a file read from where
  // it stands: a pipe, a terminal, a socket or a file. Its Read returns what
  // the descriptor has, at least one byte unless it has ended, as a pipe
  // whose writer is still writing gives it. It stays the caller's: the file
  // returned reads through a duplicate, and destroying it leaves descriptor
  // open. nullptr when descriptor is not open.
  virtual std::unique_ptr<PlatformFile> BorrowDescriptor(int descriptor) = 0;

  // --- Confined creation ---------------------------------------------------
  // Names below an existing folder base ("\" separated, relative) that come
  // from an archive. base is the caller's and is taken as it stands, links
  // included; below it no link or reparse point is ever followed, so that
  // nothing is written outside base whatever the folder already holds. The
  // calls that open folders keep them in folders, a cache of the caller's
  // (KeepConfinedFolders), when given one; null keeps nothing.
  //
  // Whether name can exist below base: every component within the
  // system's length and naming rules (on Windows no device name, no ":", no
  // trailing dot or blank), no "..", no component of the form of the
  // temporary files (".~za", twelve hexadecimal digits, ".tmp"), and the
  // whole path within the platform's limit. Touches nothing.
  virtual bool CheckConfinedName(const std::u16string& base, const std::u16string& name,
                                 TConfinedError& error) = 0;
  // Opens the folder name below base (base itself for an empty name), making
  // the missing folders on the way when create. The open folder takes
  // SetLastWriteTime. nullptr with the error when it cannot.
  virtual std::unique_ptr<PlatformFile> OpenConfinedFolder(ConfinedFolders* folders,
                                                           const std::u16string& base,
                                                           const std::u16string& name, bool create,
                                                           TConfinedError& error) = 0;
  // Makes the missing folders of name below base and, in the folder of
  // name, a new empty file for reading and writing under a temporary name,
  // which no item can take. Whatever stands at name stays as it is until
  // the file's Commit gives the file that name: with replace, in place of
  // the entry there (a file or a link itself, never what a link points to;
  // a folder fails the Commit); without, when nothing stands there (else
  // cfTaken). A file closed or destroyed without Commit is removed, and so
  // is one whose Commit fails: a failed or abandoned output leaves nothing
  // behind.
  // nullptr with the error when it cannot.
  virtual std::unique_ptr<PlatformFile> CreateConfinedFile(ConfinedFolders* folders,
                                                           const std::u16string& base,
                                                           const std::u16string& name, bool replace,
                                                           TConfinedError& error) = 0;
  // A new empty file like CreateConfinedFile's, made in base itself, for an
  // output whose name is not decided yet: its Place names it later (making
  // the folders of the name only then), before its Commit. nullptr with the
  // error when it cannot.
  virtual std::unique_ptr<PlatformFile> CreateConfinedTemporary(ConfinedFolders* folders,
                                                                const std::u16string& base,
                                                                TConfinedError& error) = 0;
  // Makes name, with its missing folders below base, a symbolic link that
  // holds target ("\" separated like names; the caller has judged where it
  // leads), made under a temporary name and then given name as
  // CreateConfinedFile's Commit does. Windows makes no links: it fails with
  // cfFile.
  virtual bool CreateConfinedLink(ConfinedFolders* folders, const std::u16string& base,
                                  const std::u16string& name, const std::u16string& target,
                                  bool replace, TConfinedError& error) = 0;
  // Removes the file name below base (a link itself).
  virtual bool DeleteConfinedFile(ConfinedFolders* folders, const std::u16string& base,
                                  const std::u16string& name) = 0;
  // A cache of folders for the confined calls: see ConfinedFolders.
  virtual std::unique_ptr<ConfinedFolders> KeepConfinedFolders() = 0;

  // --- Code pages ------------------------------------------------------------
  // Bytes 0x00-0x7F come back unchanged; invalid input never fails a
  // conversion. On POSIX, where names are bytes, each byte that a decoding
  // to UTF-16 cannot take becomes the lone surrogate U+DC00 + byte (see
  // FromUtf8Escaped), which the calls that take paths turn back into that
  // byte: a name keeps its bytes on the way to the file system. On Windows
  // such a byte becomes U+FFFD. An 8-bit result gets "?" for what its code
  // page lacks.
  //
  // OEM code page to ANSI code page, up to the first zero byte; the bytes
  // from a zero byte on are kept as they are. On POSIX the OEM code page is
  // IBM 437 and the ANSI code page is UTF-8, so the result may be longer.
  virtual std::string OemToAnsi(std::string_view bytes) = 0;
  // OEM code page to UTF-16, every character the OEM code page's own: where
  // the ANSI code page has the character, what OemToAnsi and AnsiToUtf16
  // give; where it has none, the character itself rather than the ANSI
  // code page's look-alike ("+" for a box-drawing character).
  virtual std::u16string OemToUtf16(std::string_view bytes) = 0;
  virtual std::u16string AnsiToUtf16(std::string_view bytes) = 0;
  virtual std::u16string Utf8ToUtf16(std::string_view bytes) = 0;
  // UTF-16 to the system code page (typed passwords).
  virtual std::string Utf16ToAnsi(std::u16string_view text) = 0;
  // A character set that a user names for the names of an archive: iconv's
  // names on POSIX ("CP866", "KOI8-R", "CP1251", "CP932", "GBK"); on
  // Windows the same names, "CPnnn" and "WINDOWS-nnnn" for the code pages
  // the system has. Whether bytes can be decoded from it.
  virtual bool KnowsCharset(const std::u16string& charset) = 0;
  // Bytes of that character set to UTF-16. REQUIRES: KnowsCharset(charset).
  virtual std::u16string CharsetToUtf16(const std::u16string& charset, std::string_view bytes) = 0;

  // --- Clock -------------------------------------------------------------------
  // Local calendar time to seconds since 1970-01-01 UTC; false when the
  // time does not exist.
  virtual bool LocalToUtc(const TCalendarTime& local, int64_t& unixTimeUtc) = 0;
  virtual bool UtcToLocal(int64_t unixTimeUtc, TCalendarTime& local) = 0;
};

// Forwards every call to a target; tests override single calls.
class MORVANE_API PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}
  Platform& target() { return target_; }

  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override {
    return target_.OpenFile(path, mode);
  }
  bool FileExists(const std::u16string& path) override { return target_.FileExists(path); }
  bool DirectoryExists(const std::u16string& path) override {
    return target_.DirectoryExists(path);
  }
  bool CreateDir(const std::u16string& path) override { return target_.CreateDir(path); }
  bool DeleteFile(const std::u16string& path) override { return target_.DeleteFile(path); }
  int64_t GetFileAttr(const std::u16string& path) override { return target_.GetFileAttr(path); }
  bool SetFileAttr(const std::u16string& path, uint32_t attr) override {
    return target_.SetFileAttr(path, attr);
  }
  bool GetLastWriteTime(const std::u16string& path, int64_t& unixTimeUtc) override {
    return target_.GetLastWriteTime(path, unixTimeUtc);
  }
  bool SetLastWriteTime(const std::u16string& path, int64_t unixTimeUtc) override {
    return target_.SetLastWriteTime(path, unixTimeUtc);
  }
  bool CanCreateFilesIn(const std::u16string& path, std::u16string& reason) override {
    return target_.CanCreateFilesIn(path, reason);
  }
  std::u16string CurrentDir() override { return target_.CurrentDir(); }
  bool IsRemovableDrive(const std::u16string& drive) override {
    return target_.IsRemovableDrive(drive);
  }
  int64_t DiskFree(const std::u16string& path) override { return target_.DiskFree(path); }
  bool NamesIgnoreCase() override { return target_.NamesIgnoreCase(); }
  std::unique_ptr<PlatformFile> BorrowDescriptor(int descriptor) override {
    return target_.BorrowDescriptor(descriptor);
  }
  bool CheckConfinedName(const std::u16string& base, const std::u16string& name,
                         TConfinedError& error) override {
    return target_.CheckConfinedName(base, name, error);
  }
  std::unique_ptr<PlatformFile> OpenConfinedFolder(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool create,
                                                   TConfinedError& error) override {
    return target_.OpenConfinedFolder(folders, base, name, create, error);
  }
  std::unique_ptr<PlatformFile> CreateConfinedFile(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool replace,
                                                   TConfinedError& error) override {
    return target_.CreateConfinedFile(folders, base, name, replace, error);
  }
  std::unique_ptr<PlatformFile> CreateConfinedTemporary(ConfinedFolders* folders,
                                                        const std::u16string& base,
                                                        TConfinedError& error) override {
    return target_.CreateConfinedTemporary(folders, base, error);
  }
  bool CreateConfinedLink(ConfinedFolders* folders, const std::u16string& base,
                          const std::u16string& name, const std::u16string& target, bool replace,
                          TConfinedError& error) override {
    return target_.CreateConfinedLink(folders, base, name, target, replace, error);
  }
  bool DeleteConfinedFile(ConfinedFolders* folders, const std::u16string& base,
                          const std::u16string& name) override {
    return target_.DeleteConfinedFile(folders, base, name);
  }
  std::unique_ptr<ConfinedFolders> KeepConfinedFolders() override {
    return target_.KeepConfinedFolders();
  }
  std::string OemToAnsi(std::string_view bytes) override { return target_.OemToAnsi(bytes); }
  std::u16string OemToUtf16(std::string_view bytes) override { return target_.OemToUtf16(bytes); }
  std::u16string AnsiToUtf16(std::string_view bytes) override { return target_.AnsiToUtf16(bytes); }
  std::u16string Utf8ToUtf16(std::string_view bytes) override { return target_.Utf8ToUtf16(bytes); }
  std::string Utf16ToAnsi(std::u16string_view text) override { return target_.Utf16ToAnsi(text); }
  bool KnowsCharset(const std::u16string& charset) override {
    return target_.KnowsCharset(charset);
  }
  std::u16string CharsetToUtf16(const std::u16string& charset, std::string_view bytes) override {
    return target_.CharsetToUtf16(charset, bytes);
  }
  bool LocalToUtc(const TCalendarTime& local, int64_t& unixTimeUtc) override {
    return target_.LocalToUtc(local, unixTimeUtc);
  }
  bool UtcToLocal(int64_t unixTimeUtc, TCalendarTime& local) override {
    return target_.UtcToLocal(unixTimeUtc, local);
  }

 private:
  Platform& target_;
};

// Removes the temporary files of confined creation still open in the
// process, for one about to end on a signal (SIGINT, SIGTERM) or a console
// interrupt. Safe in a signal handler: it neither locks nor allocates (on
// POSIX it only calls unlinkat; on Windows it marks each file through its
// handle for deletion when the process ends). A process with more
// temporaries open at once than the record holds (64) may leave the rest.
MORVANE_API void RemoveConfinedTemporaries() noexcept;

// Memory for a large table that lives as long as an open archive (the item
// list of a big directory): mapped on its own and, where the system offers
// it, backed by large pages, so that filling it costs a handful of page
// faults instead of one per 4 KiB. AllocateLargeBlock throws std::bad_alloc
// when there is no memory; FreeLargeBlock takes the size that was asked for.
MORVANE_API void* AllocateLargeBlock(size_t Bytes);
MORVANE_API void FreeLargeBlock(void* Block, size_t Bytes) noexcept;

// The processors the process may run on: those of its affinity mask, fewer
// where a CPU quota holds it back (on Linux a control group's, as a
// container sets it); at least 1.
MORVANE_API unsigned UsableProcessors() noexcept;

// A process-wide re-entrant lock: the same thread may enter it again.
class MORVANE_API CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter();
  void Leave();

 private:
  struct MORVANE_INTERNAL Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane
