// Creation below a base folder that never goes through a reparse point (a
// junction or a symbolic link) and never makes what Windows would read as
// something else: a device (CON, NUL, COM1...), an alternate stream
// ("name:stream"), or a name whose trailing dots and blanks Windows drops.
// Paths take the long-path form, so depth is bounded by the system's
// 32,767 characters rather than by MAX_PATH.
#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/windows_api.h"
#include "platform/win32/win32_platform.h"

namespace morvane {

namespace {

constexpr size_t kMaxComponent = 255;
constexpr size_t kMaxPath = 32767;

bool Fail(TConfinedError& error, TConfinedFailure failure, std::u16string reason) {
  error.Failure = failure;
  error.Reason = std::move(reason);
  return false;
}

// Text in double quotes. Built in place: GCC 12 warns wrongly about
// u"\"" + text.
std::u16string Quoted(std::u16string text) {
  text.insert(text.begin(), u'"');
  text.push_back(u'"');
  return text;
}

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
    return Fail(error, TConfinedFailure::cfBadName, SystemErrorText(ERROR_FILENAME_EXCED_RANGE));
  if (component == u"..")
    return Fail(error, TConfinedFailure::cfBadName, u"\"..\" would leave the folder");
  if (component.find(u':') != std::u16string_view::npos)
    return Fail(error, TConfinedFailure::cfBadName, u"\":\" would name an alternate stream");
  if (component.back() == u'.' || component.back() == u' ')
    return Fail(error, TConfinedFailure::cfBadName,
                u"Windows drops a trailing dot or blank from a name");
  if (IsDeviceName(component))
    return Fail(error, TConfinedFailure::cfBadName,
                Quoted(std::u16string(component)) + u" is a device name");
  for (char16_t c : component) {
    if (IsForbiddenCharacter(c))
      return Fail(error, TConfinedFailure::cfBadName, SystemErrorText(ERROR_INVALID_NAME));
  }
  return true;
}

// Calls visit(component, end) for each component of a "\" separated name,
// end being the offset just past it; empty components and "." are passed
// over. Stops and returns false when visit does.
template <typename Visit>
bool ForEachComponent(std::u16string_view name, Visit visit) {
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find(u'\\', start);
    if (end == std::u16string_view::npos) end = name.size();
    const std::u16string_view component = name.substr(start, end - start);
    if (!component.empty() && component != u"." && !visit(component, end)) return false;
    start = end + 1;
  }
  return true;
}

// The long-path form of the folder base, without a trailing separator.
std::wstring LongPath(const std::u16string& base) {
  const std::wstring wide = ToWide(base);
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(needed, L'\0');
  const DWORD length =
      needed == 0 ? 0 : ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  full.resize(length < needed ? length : 0);
  if (full.empty()) full = wide;
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// One string for the whole walk: base in its long-path form, then the
// components of name; each folder on the way is the prefix up to an offset.
struct ConfinedPath {
  std::wstring text;
  size_t nameStart = 0;
};

ConfinedPath BuildPath(const std::u16string& base, const std::u16string& name) {
  ConfinedPath path{LongPath(base), 0};
  if (path.text.back() != L'\\') path.text += L'\\';
  path.nameStart = path.text.size();
  ForEachComponent(name, [&](std::u16string_view component, size_t) {
    path.text.append(component.begin(), component.end()).push_back(L'\\');
    return true;
  });
  path.text.pop_back();
  return path;
}

// The attributes of the entry at path itself: opened without following a
// reparse point, where asking by name may report what a link leads to.
DWORD EntryAttributes(const wchar_t* path) {
  const HANDLE handle = ::CreateFileW(
      path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
  const DWORD lastError = ::GetLastError();
  ::CloseHandle(handle);
  ::SetLastError(lastError);
  return known ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

std::u16string Shown(const ConfinedPath& path, size_t end) {
  return FromWide(std::wstring_view(path.text).substr(path.nameStart, end - path.nameStart));
}

// Checks, and makes when create, each folder of path.text that ends before
// folderEnd, cutting the string at each separator in turn.
bool WalkFolders(ConfinedPath& path, size_t folderEnd, bool create, TConfinedError& error) {
  for (size_t end = path.nameStart; end < folderEnd; ++end) {
    end = path.text.find(L'\\', end);
    if (end == std::wstring::npos || end > folderEnd) end = folderEnd;
    const wchar_t separator = path.text[end];
    path.text[end] = L'\0';
    DWORD attributes = EntryAttributes(path.text.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && create &&
        (::CreateDirectoryW(path.text.c_str(), nullptr) ||
         ::GetLastError() == ERROR_ALREADY_EXISTS)) {
      attributes = EntryAttributes(path.text.c_str());
    }
    const DWORD lastError = ::GetLastError();
    path.text[end] = separator;
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return Fail(error, TConfinedFailure::cfFolder, SystemErrorText(lastError));
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return Fail(error, TConfinedFailure::cfLink,
                  Quoted(Shown(path, end)) + u" is a link (reparse point), which is not followed");
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return Fail(error, TConfinedFailure::cfFolder, SystemErrorText(ERROR_DIRECTORY));
  }
  return true;
}

// The offset of the separator before the file's own component, or the
// start of the name when it has no folders.
size_t LeafFolderEnd(const ConfinedPath& path) {
  const size_t slash = path.text.rfind(L'\\');
  return slash == std::wstring::npos || slash < path.nameStart ? path.nameStart : slash;
}

// Removes what stands at path: a link itself, or a file even when read-only.
bool RemoveEntry(const wchar_t* path, DWORD attributes) {
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if (link) return ::RemoveDirectoryW(path) != 0;
    ::SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  // Attributes set by name would reach a link's target.
  if (!link && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  return ::DeleteFileW(path) != 0;
}

}  // namespace

bool Win32Platform::CheckConfinedName(const std::u16string& base, const std::u16string& name,
                                      TConfinedError& error) {
  if (LongPath(base).size() + 1 + name.size() >= kMaxPath)
    return Fail(error, TConfinedFailure::cfBadName, SystemErrorText(ERROR_FILENAME_EXCED_RANGE));
  return ForEachComponent(name, [&](std::u16string_view component, size_t) {
    return CheckComponent(component, error);
  });
}

std::unique_ptr<PlatformFile> Win32Platform::OpenConfinedFolder(const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool create,
                                                                TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return nullptr;
  ConfinedPath path = BuildPath(base, name);
  if (!WalkFolders(path, path.text.size(), create, error)) return nullptr;
  // Backup semantics open folders; writing attributes is all it needs.
  const HANDLE handle =
      ::CreateFileW(path.text.c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Fail(error, TConfinedFailure::cfFolder, SystemErrorText(::GetLastError()));
    return nullptr;
  }
  return MakeWin32File(handle);
}

std::unique_ptr<PlatformFile> Win32Platform::CreateConfinedFile(const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool replace,
                                                                TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return nullptr;
  ConfinedPath path = BuildPath(base, name);
  if (!WalkFolders(path, LeafFolderEnd(path), false, error)) return nullptr;
  const DWORD attributes = EntryAttributes(path.text.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (!replace || !RemoveEntry(path.text.c_str(), attributes))) {
    Fail(error, TConfinedFailure::cfFile,
         SystemErrorText(replace ? ::GetLastError() : ERROR_FILE_EXISTS));
    return nullptr;
  }
  const HANDLE handle =
      ::CreateFileW(path.text.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Fail(error, TConfinedFailure::cfFile, SystemErrorText(::GetLastError()));
    return nullptr;
  }
  return MakeWin32File(handle);
}

// Making a symbolic link takes a privilege most accounts lack, and the
// links archives carry are Unix ones: they are not made here.
bool Win32Platform::CreateConfinedLink(const std::u16string&, const std::u16string&,
                                       const std::u16string&, bool, TConfinedError& error) {
  return Fail(error, TConfinedFailure::cfFile, SystemErrorText(ERROR_NOT_SUPPORTED));
}

bool Win32Platform::DeleteConfinedFile(const std::u16string& base, const std::u16string& name) {
  TConfinedError error;
  ConfinedPath path = BuildPath(base, name);
  return WalkFolders(path, LeafFolderEnd(path), false, error) &&
         ::DeleteFileW(path.text.c_str()) != 0;
}

}  // namespace morvane
