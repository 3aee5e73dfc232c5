/*
 * Walks from a base folder down to a subfolder, opening each component relative to the handle of
 * the folder above it, and starts at the deepest folder the cache already has. A keep flag travels
 * along the walk: once it turns false, the folders further down are opened with delete sharing and
 * stay out of the cache. Each folder opened below the base is checked for being a reparse point
 * before it is cached or serves as the next parent. Failures are recorded in the TConfinedError
 * and end the walk with nullptr.
 */
#include "platform/win32/win32_folders.h"

#include <vector>

#include "platform/win32/windows_api.h"
#include "platform/win32/win32_file_information.h"
#include "platform/win32/win32_platform.h"

#include <winternl.h>

namespace morvane {

namespace {

using FolderPtr = std::shared_ptr<const Win32Folder>;

constexpr NTSTATUS kStatusNotADirectory = static_cast<NTSTATUS>(0xC0000103L);
// Listing, walking and setting times: all a folder of the walk is used for.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES |
                                      FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Without delete sharing nobody can rename or remove a kept folder.
constexpr ULONG kShareKept = FILE_SHARE_READ | FILE_SHARE_WRITE;

using Step = Win32FolderCache::Step<char16_t>;

bool FailLink(std::u16string_view shown, TConfinedError& error) {
  return FailConfined(
      error, TConfinedFailure::cfLink,
      Quoted(std::u16string(shown)) + u" is a link (reparse point), which is not followed");
}

// Why component of parent did not open as a folder (lastError): a link in
// the way, a file, or the system's reason.
bool FailFolder(HANDLE parent, std::u16string_view component, std::u16string_view shown,
                DWORD lastError, TConfinedError& error) {
  // The probe has an error variable of its own, so that the caller's lastError, the reason the
  // folder did not open, is the one reported below.
  DWORD probeError = 0;
  // Opened without FILE_DIRECTORY_FILE, so that a link to a file can be recognised as well as one
  // to a folder.
  const HandleOwner entry(
      OpenInFolder(parent, component, FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, FILE_OPEN,
                   FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, probeError));
  if (entry.Get() && (AttributesOf(entry.Get()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return FailLink(shown, error);
  return FailConfinedSystem(error, TConfinedFailure::cfFolder, lastError);
}

// Opens the folder component of parent, making it when create; kept
// folders without delete sharing, unless somebody holds them with delete
// access (then the folder is used but not kept).
HANDLE OpenChildFolder(HANDLE parent, std::u16string_view component, bool create, bool& keep,
                       DWORD& lastError) {
  const ULONG disposition = create ? FILE_OPEN_IF : FILE_OPEN;
  const ULONG options =
      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT;
  if (keep) {
    const HANDLE handle =
        OpenInFolder(parent, component, kFolderAccess, kShareKept, disposition, options, lastError);
    // Only a sharing violation is worth a second try with delete sharing; any other error would
    // come back the same.
    if (handle || lastError != ERROR_SHARING_VIOLATION) return handle;
    keep = false;
  }
  return OpenInFolder(parent, component, kFolderAccess, kShareAll, disposition, options, lastError);
}

// Without FILE_FLAG_OPEN_REPARSE_POINT a base that is itself a link is followed; links are refused
// only in the components below it. keep turns false when the base could be opened only with delete
// sharing.
HANDLE OpenBase(const std::u16string& base, bool& keep) {
  const std::wstring path = LongPath(base);
  const auto open = [&](ULONG share) {
    const HANDLE handle = ::CreateFileW(path.c_str(), kFolderAccess, share, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Null stands for no handle here, as it does in OpenInFolder and HandleOwner.
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  };
  HANDLE handle = keep ? open(kShareKept) : nullptr;
  if (handle || (keep && ::GetLastError() != ERROR_SHARING_VIOLATION)) return handle;
  keep = false;
  return open(kShareAll);
}

// Takes over the handle. A kept folder holds its parent, and so the whole chain up to the base
// stays open; one that is not kept lets the parent go, since its own handle is enough to open the
// next step.
FolderPtr MakeFolder(HANDLE handle, FolderPtr parent, bool keep) {
  auto folder = std::make_shared<Win32Folder>();
  folder->handle = HandleOwner(handle);
  if (keep) folder->parent = std::move(parent);
  return folder;
}

// The deepest folder of steps that the cache keeps, with the number of
// steps it covers; the base (kept or opened now) when none is. kept tells
// whether the folder found is kept.
FolderPtr DeepestKept(Win32FolderCache& cache, const std::u16string& base,
                      const std::wstring& baseKey, const std::vector<Step>& steps, size_t& covered,
                      bool& keep, TConfinedError& error) {
  FolderPtr found;
  keep = true;
  // Tries the longest path first: for a\b\c with only a kept, the keys of c and b miss, a is found
  // and covered ends at 1. If no step is found, covered is 0 and the base is used.
  for (covered = steps.size(); covered > 0; --covered) {
    if ((found = cache.Find(steps[covered - 1].key))) return found;
  }
  if ((found = cache.Find(baseKey))) return found;
  keep = cache.Keeping();
  const HANDLE handle = OpenBase(base, keep);
  if (!handle) {
    FailConfinedSystem(error, TConfinedFailure::cfFolder, ::GetLastError());
    return nullptr;
  }
  found = MakeFolder(handle, nullptr, keep);
  if (keep) cache.Keep(baseKey, found);
  return found;
}

}  // namespace

HandleOwner::~HandleOwner() {
  if (handle_) ::CloseHandle(handle_);
}

// Leaves SystemError as it was; FailConfinedSystem fills it in before coming here.
bool FailConfined(TConfinedError& error, TConfinedFailure failure, std::u16string reason) {
  error.Failure = failure;
  error.Reason = std::move(reason);
  return false;
}

bool FailConfinedSystem(TConfinedError& error, TConfinedFailure failure,
                        unsigned long systemError) {
  error.SystemError = static_cast<int>(systemError);
  return FailConfined(error, failure, SystemErrorText(systemError));
}

// Built in place: GCC 12 warns wrongly about u"\"" + text.
std::u16string Quoted(std::u16string text) {
  text.insert(text.begin(), u'"');
  text.push_back(u'"');
  return text;
}

std::wstring LongPath(const std::u16string& base) {
  const std::wstring wide = ToWide(base);
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(needed, L'\0');
  // The first call counts the terminator, the second does not: C:\ab needs 6 and then gives 5. A
  // length of needed or more means that the path grew in between, and the text is used as it was
  // given.
  const DWORD length =
      needed == 0 ? 0 : ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  full.resize(length < needed ? length : 0);
  if (full.empty()) full = wide;
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

void* OpenInFolder(void* folder, std::u16string_view name, unsigned long access,
                   unsigned long share, unsigned long disposition, unsigned long options,
                   unsigned long& lastError) {
  std::wstring wide = ToWide(name);
  UNICODE_STRING text;
  text.Buffer = wide.data();
  // UNICODE_STRING lengths are in bytes, without a terminator.
  text.Length = text.MaximumLength = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES attributes;
  // With folder as the root directory, the name is looked up from the open handle, whatever path
  // leads to that folder by now.
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK status;
  HANDLE handle = nullptr;
  const NTSTATUS result =
      ::NtCreateFile(&handle, access, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                     disposition, options, nullptr, 0);
  if (result >= 0) return handle;
  lastError = result == kStatusNotADirectory ? ERROR_DIRECTORY : ::RtlNtStatusToDosError(result);
  return nullptr;
}

std::shared_ptr<const Win32Folder> OpenWin32Folder(Win32FolderCache& cache,
                                                   const std::u16string& base,
                                                   std::u16string_view name, bool create,
                                                   TConfinedError& error) {
  const std::wstring baseKey = Win32FolderCache::BaseKey(LongPath(base));
  const std::vector<Step> steps = Win32FolderCache::StepsOf(
      baseKey, name, u'\\', [](std::u16string_view part) { return ToWide(part); });
  size_t covered = 0;
  bool keep = false;
  FolderPtr folder = DeepestKept(cache, base, baseKey, steps, covered, keep, error);
  // Starts at the first step that is not covered: with a kept out of a\b\c, i begins at 1, which
  // is b. When the base did not open, folder is null, the loop is skipped and the error is already
  // recorded. Without steps the base itself is returned.
  for (size_t i = covered; folder && i < steps.size(); ++i) {
    // Only a folder below a kept one is kept: a folder above that could
    // move would take it elsewhere.
    keep = keep && i < Win32FolderCache::kMaxKeptDepth;
    DWORD lastError = 0;
    const HANDLE handle =
        OpenChildFolder(folder->handle.Get(), steps[i].name, create, keep, lastError);
    if (!handle) {
      FailFolder(folder->handle.Get(), steps[i].name, steps[i].shown, lastError, error);
      return nullptr;
    }
    // The new folder owns the handle before the check below, so that returning early closes it.
    folder = MakeFolder(handle, std::move(folder), keep);
    // A link opens successfully as itself, so it has to be caught here, before it is cached or
    // walked through. Attributes that cannot be read come back with all bits set, which refuses
    // the folder too.
    if ((AttributesOf(handle) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      FailLink(steps[i].shown, error);
      return nullptr;
    }
    if (keep) cache.Keep(steps[i].key, folder);
  }
  return folder;
}

}  // namespace morvane
