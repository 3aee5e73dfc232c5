// Creation below a base folder that never goes through a reparse point (a
// junction or a symbolic link) and never makes what Windows would read as
// something else: a device (CON, NUL, COM1...), an alternate stream
// ("name:stream"), or a name whose trailing dots and blanks Windows drops.
// Below the base every entry is opened relative to its folder's handle, so
// depth is bounded by the system's 32,767 characters rather than by
// MAX_PATH. A file is made under a temporary name in its folder and renamed
// through its handle only when complete, so an existing file stays whole
// until its replacement is.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win32/windows_api.h"
#include "platform/temporary_name.h"
#include "platform/win32/win32_file_information.h"
#include "platform/win32/win32_folders.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_temporaries.h"

#include <winternl.h>

namespace morvane {

namespace {

constexpr size_t kMaxComponent = 255;
constexpr size_t kMaxPath = 32767;

// Temporary names are drawn afresh after a clash, this many times.
constexpr int kNameAttempts = 100;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG kOpenEntry = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT;

using FolderPtr = std::shared_ptr<const Win32Folder>;

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c; }

bool SameLetters(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != upper[i]) return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 (also with the superscript digits
// Windows accepts there), in any case and with any extension.
bool IsDeviceName(std::u16string_view component) {
  std::u16string_view stem = component.substr(0, component.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  for (std::u16string_view device : {u"CON", u"PRN", u"AUX", u"NUL"}) {
    if (SameLetters(stem, device)) return true;
  }
  if (stem.size() != 4) return false;
  const char16_t digit = stem[3];
  const bool numbered = (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' ||
                        digit == u'\u00B2' || digit == u'\u00B3';
  return numbered &&
         (SameLetters(stem.substr(0, 3), u"COM") || SameLetters(stem.substr(0, 3), u"LPT"));
}

bool IsForbiddenCharacter(char16_t c) {
  return c < 0x20 || std::u16string_view(u"<>\"/|?*").find(c) != std::u16string_view::npos;
}

bool CheckComponent(std::u16string_view component, TConfinedError& error) {
  if (component.size() > kMaxComponent)
    return FailConfinedSystem(error, TConfinedFailure::cfBadName, ERROR_FILENAME_EXCED_RANGE);
  if (component == u"..")
    return FailConfined(error, TConfinedFailure::cfBadName, u"\"..\" would leave the folder");
  if (component.find(u':') != std::u16string_view::npos)
    return FailConfined(error, TConfinedFailure::cfBadName,
                        u"\":\" would name an alternate stream");
  if (component.back() == u'.' || component.back() == u' ')
    return FailConfined(error, TConfinedFailure::cfBadName,
                        u"Windows drops a trailing dot or blank from a name");
  if (IsDeviceName(component))
    return FailConfined(error, TConfinedFailure::cfBadName,
                        Quoted(std::u16string(component)) + u" is a device name");
  for (char16_t c : component) {
    if (IsForbiddenCharacter(c))
      return FailConfinedSystem(error, TConfinedFailure::cfBadName, ERROR_INVALID_NAME);
  }
  if (IsTemporaryName(component))
    return FailConfined(error, TConfinedFailure::cfBadName, std::u16string(kTemporaryNameReason));
  return true;
}

// The open folder that holds the entry name below base, and the entry's
// own component.
struct Leaf {
  FolderPtr folder;
  std::u16string name;
};

Leaf OpenLeaf(Win32FolderCache& cache, const std::u16string& base, const std::u16string& name,
              bool create, TConfinedError& error) {
  const size_t slash = name.rfind(u'\\');
  const size_t folderEnd = slash == std::u16string::npos ? 0 : slash;
  Leaf leaf{
      OpenWin32Folder(cache, base, std::u16string_view(name).substr(0, folderEnd), create, error),
      name.substr(slash == std::u16string::npos ? 0 : slash + 1)};
  if (leaf.folder && (leaf.name.empty() || leaf.name == u".")) {
    FailConfinedSystem(error, TConfinedFailure::cfFile, ERROR_INVALID_NAME);
    leaf.folder = nullptr;
  }
  return leaf;
}

// Clears the way for a file to take the name leaf of folder: a link there
// goes (the link itself), a read-only file loses the attribute (returned
// in readOnly, to give back should the rename fail) since a rename does
// not replace one, and a folder there fails the replacement.
bool ClearTheWay(HANDLE folder, const std::u16string& leaf, DWORD& readOnly, DWORD& lastError) {
  readOnly = 0;
  const HandleOwner entry(OpenInFolder(
      folder, leaf, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, kShareAll,
      FILE_OPEN, kOpenEntry, lastError));
  if (!entry.Get()) return lastError == ERROR_FILE_NOT_FOUND;
  const DWORD attributes = AttributesOf(entry.Get());
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return MarkForDeletion(entry.Get());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    lastError = ERROR_ALREADY_EXISTS;
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return true;
  readOnly = attributes;
  return SetAttributesOf(entry.Get(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

void GiveBackReadOnly(HANDLE folder, const std::u16string& leaf, DWORD attributes) {
  DWORD ignored = 0;
  const HandleOwner entry(OpenInFolder(folder, leaf, FILE_WRITE_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                                       FILE_OPEN, kOpenEntry, ignored));
  if (entry.Get()) SetAttributesOf(entry.Get(), attributes);
}

// The folders a batch keeps.
class Win32ConfinedFolders final : public ConfinedFolders {
 public:
  Win32FolderCache cache{true};
};

// The cache of folders, or one that keeps nothing (none) for calls given
// no folders.
Win32FolderCache& CacheOf(ConfinedFolders* folders, Win32FolderCache& none) {
  return folders ? static_cast<Win32ConfinedFolders*>(folders)->cache : none;
}

// Whether name may be made below base: within the system's path length,
// each component one that Windows keeps as it is given.
bool CheckName(const std::u16string& base, const std::u16string& name, TConfinedError& error) {
  if (LongPath(base).size() + 1 + name.size() >= kMaxPath)
    return FailConfinedSystem(error, TConfinedFailure::cfBadName, ERROR_FILENAME_EXCED_RANGE);
  return ForEachComponent(
      std::u16string_view(name), u'\\',
      [&](std::u16string_view component, size_t) { return CheckComponent(component, error); });
}

// A file under a temporary name in a folder (its destination's, or a base
// for a destination named later), which becomes its destination on Commit
// and is removed otherwise. It is renamed through its handle, so that the
// temporary's folder matters no more once it is open.
class ConfinedFile : public PlatformFileWrapper {
 public:
  ConfinedFile(HANDLE handle, std::u16string base)
      : PlatformFileWrapper(MakeWin32File(handle)),
        handle_(handle),
        base_(std::move(base)),
        recorded_(TemporaryEntry{handle}) {}
  ~ConfinedFile() override {
    if (open_) Close();
  }

  void SetDestination(Leaf leaf, bool replace) {
    leaf_ = std::move(leaf);
    replace_ = replace;
  }

  // A read-only file cannot be deleted: an output given its attributes
  // before it was abandoned loses them first.
  bool Close() override {
    open_ = false;
    if (!MarkForDeletion(handle_)) {
      SetAttributesOf(handle_, 0);
      MarkForDeletion(handle_);
    }
    recorded_.Forget();
    return target().Close();
  }

  bool Place(ConfinedFolders* folders, const std::u16string& name, bool replace,
             TConfinedError& error) override {
    if (!CheckName(base_, name, error)) return false;
    Win32FolderCache none(false);
    Leaf leaf = OpenLeaf(CacheOf(folders, none), base_, name, true, error);
    if (!leaf.folder) return false;
    SetDestination(std::move(leaf), replace);
    return true;
  }

  // Windows reports no lost data when a handle closes: what matters is the
  // rename.
  bool Commit(TConfinedError& error) override {
    DWORD readOnly = 0;
    DWORD lastError = ERROR_INVALID_FUNCTION;
    const HANDLE folder = leaf_.folder ? leaf_.folder->handle.Get() : nullptr;
    const bool clear =
        folder && (!replace_ || ClearTheWay(folder, leaf_.name, readOnly, lastError));
    if (!clear || !RenameRelativeTo(handle_, folder, leaf_.name, replace_, lastError)) {
      if (readOnly != 0) GiveBackReadOnly(folder, leaf_.name, readOnly);
      // A name taken leaves the file for another place.
      if (folder && !replace_ && lastError == ERROR_ALREADY_EXISTS)
        return FailConfinedSystem(error, TConfinedFailure::cfTaken, lastError);
      Close();
      return FailConfinedSystem(error, TConfinedFailure::cfFile, lastError);
    }
    open_ = false;
    recorded_.Forget();
    target().Close();
    return true;
  }

 private:
  HANDLE handle_;
  const std::u16string base_;
  Leaf leaf_;
  bool replace_ = false;
  bool open_ = true;
  RecordedTemporary recorded_;
};

// A new file under a temporary name in folder; nullptr with the error.
std::unique_ptr<ConfinedFile> MakeConfinedFile(const std::u16string& base,
                                               const Win32Folder& folder, TConfinedError& error) {
  DWORD lastError = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kNameAttempts && lastError == ERROR_ALREADY_EXISTS; ++attempt) {
    const std::string temporary = NewTemporaryName();
    const HANDLE handle =
        OpenInFolder(folder.handle.Get(), std::u16string(temporary.begin(), temporary.end()),
                     GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE, 0, FILE_CREATE,
                     FILE_NON_DIRECTORY_FILE | kOpenEntry, lastError);
    if (handle) return std::make_unique<ConfinedFile>(handle, base);
  }
  FailConfinedSystem(error, TConfinedFailure::cfFile, lastError);
  return nullptr;
}

}  // namespace

bool Win32Platform::CheckConfinedName(const std::u16string& base, const std::u16string& name,
                                      TConfinedError& error) {
  return CheckName(base, name, error);
}

std::unique_ptr<PlatformFile> Win32Platform::OpenConfinedFolder(ConfinedFolders* folders,
                                                                const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool create,
                                                                TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return nullptr;
  Win32FolderCache none(false);
  const FolderPtr folder = OpenWin32Folder(CacheOf(folders, none), base, name, create, error);
  if (!folder) return nullptr;
  // The caller's own handle: the cache may close its one at any time.
  HANDLE own = nullptr;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, folder->handle.Get(), process, &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    FailConfinedSystem(error, TConfinedFailure::cfFolder, ::GetLastError());
    return nullptr;
  }
  return MakeWin32File(own);
}

std::unique_ptr<PlatformFile> Win32Platform::CreateConfinedFile(ConfinedFolders* folders,
                                                                const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool replace,
                                                                TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return nullptr;
  Win32FolderCache none(false);
  Leaf leaf = OpenLeaf(CacheOf(folders, none), base, name, true, error);
  if (!leaf.folder) return nullptr;
  std::unique_ptr<ConfinedFile> file = MakeConfinedFile(base, *leaf.folder, error);
  if (file) file->SetDestination(std::move(leaf), replace);
  return file;
}

std::unique_ptr<PlatformFile> Win32Platform::CreateConfinedTemporary(ConfinedFolders* folders,
                                                                     const std::u16string& base,
                                                                     TConfinedError& error) {
  Win32FolderCache none(false);
  const FolderPtr folder = OpenWin32Folder(CacheOf(folders, none), base, {}, false, error);
  if (!folder) return nullptr;
  return MakeConfinedFile(base, *folder, error);
}

// Making a symbolic link takes a privilege most accounts lack, and the
// links archives carry are Unix ones: they are not made here.
bool Win32Platform::CreateConfinedLink(ConfinedFolders*, const std::u16string&,
                                       const std::u16string&, const std::u16string&, bool,
                                       TConfinedError& error) {
  return FailConfinedSystem(error, TConfinedFailure::cfFile, ERROR_NOT_SUPPORTED);
}

bool Win32Platform::DeleteConfinedFile(ConfinedFolders* folders, const std::u16string& base,
                                       const std::u16string& name) {
  TConfinedError error;
  Win32FolderCache none(false);
  const Leaf leaf = OpenLeaf(CacheOf(folders, none), base, name, false, error);
  DWORD lastError = 0;
  const HandleOwner entry(leaf.folder
                              ? OpenInFolder(leaf.folder->handle.Get(), leaf.name,
                                             DELETE | SYNCHRONIZE, kShareAll, FILE_OPEN,
                                             FILE_NON_DIRECTORY_FILE | kOpenEntry, lastError)
                              : nullptr);
  return entry.Get() && MarkForDeletion(entry.Get());
}

std::unique_ptr<ConfinedFolders> Win32Platform::KeepConfinedFolders() {
  return std::make_unique<Win32ConfinedFolders>();
}

}  // namespace morvane
