#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <io.h>

#include "platform/win32/windows_api.h"
#include "morvane/exception.h"
#include "platform/win32/win32_file_information.h"
#include "platform/win32/win32_platform.h"

namespace morvane {

namespace {

constexpr uint16_t kAccessMask = 0x0003;
constexpr uint16_t kShareMask = 0x00F0;
// ReadFile and WriteFile take 32-bit counts; larger requests take turns.
constexpr int64_t kMaxChunk = 1 << 30;
// The most a 32-bit process maps of one file: each thread that reads the
// archive maps it, and the address space has 2 GiB for everything.
constexpr int64_t kMostMappedIn32Bits = 64 << 20;

// A read-only view of a whole file and the mapping it is a view of.
class Win32FileView final : public FileView {
 public:
  Win32FileView(HANDLE mapping, const void* data, int64_t size)
      : FileView(static_cast<const unsigned char*>(data), size), mapping_(mapping) {}
  ~Win32FileView() override {
    ::UnmapViewOfFile(Data());
    ::CloseHandle(mapping_);
  }

 private:
  HANDLE mapping_;
};

// Whether path lies on a fixed drive: a view of a file on removable media
// or a network share would fault when the device goes, where a read fails.
bool IsOnFixedDrive(const std::u16string& path) {
  const std::wstring wide = ToWide(path);
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full(needed, L'\0');
  if (needed == 0 || ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr) >= needed)
    return false;
  if (full.size() < 3 || full[1] != L':' || full[2] != L'\\') return false;
  return ::GetDriveTypeW(full.substr(0, 3).c_str()) == DRIVE_FIXED;
}

// How a handle's reads go: each waits for all it asked for, or returns
// what the handle has (a pipe whose writer is still writing); a file opened
// for reading on a fixed drive may also be read from its mapping.
enum class TReading { kWhole, kSome, kMappable };

// Owns a file handle.
class Win32File : public PlatformFile {
 public:
  explicit Win32File(HANDLE handle, TReading reading = TReading::kWhole)
      : handle_(handle), reading_(reading) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  int64_t Read(void* buffer, int64_t count) override {
    auto* bytes = static_cast<unsigned char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      DWORD n = 0;
      const auto chunk = static_cast<DWORD>(std::min(count - done, kMaxChunk));
      if (!::ReadFile(handle_, bytes + done, chunk, &n, nullptr)) {
        // A pipe whose writer has closed it has ended.
        if (::GetLastError() == ERROR_BROKEN_PIPE) break;
        return done > 0 ? done : -1;
      }
      if (n == 0) break;
      done += n;
      if (reading_ == TReading::kSome) break;
    }
    return done;
  }

  int64_t Write(const void* buffer, int64_t count) override {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      DWORD n = 0;
      const auto chunk = static_cast<DWORD>(std::min(count - done, kMaxChunk));
      // A full disk fails the call; the caller sees the short count.
      if (!::WriteFile(handle_, bytes + done, chunk, &n, nullptr) || n == 0) {
        break;
      }
      done += n;
    }
    return done;
  }

  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                         : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                            : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!::SetFilePointerEx(handle_, distance, &position, method)) return -1;
    return position.QuadPart;
  }

  int64_t Size() override {
    LARGE_INTEGER size;
    return ::GetFileSizeEx(handle_, &size) ? size.QuadPart : -1;
  }

  // Keeps the file position, as truncation through a descriptor does.
  bool SetSize(int64_t size) override {
    // SetEndOfFile cuts or extends at the current position, hence the detour: with the position at
    // 10 and a size of 4, the file is cut at 4 and the position goes back to 10, past the end.
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    if (size < 0 || position < 0 || Seek(size, TSeekOrigin::soBeginning) < 0) {
      return false;
    }
    // The result waits until the position is restored, so that a failed resize does not leave it
    // moved.
    const bool resized = ::SetEndOfFile(handle_) != 0;
    return Seek(position, TSeekOrigin::soBeginning) >= 0 && resized;
  }

  bool SetLastWriteTime(int64_t unixTimeUtc) override {
    return SetHandleLastWriteTime(handle_, unixTimeUtc);
  }

  bool Flush() override { return ::FlushFileBuffers(handle_) != 0; }
  // The field is made invalid before the handle closes, so the destructor does not close it again.
  bool Close() override { return ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

  bool Commit(TConfinedError& error) override {
    if (Close()) return true;
    const DWORD failure = ::GetLastError();
    error = {TConfinedFailure::cfData, SystemErrorText(failure), static_cast<int>(failure)};
    return false;
  }

  bool SetAttributes(uint32_t attr) override {
    return SetAttributesOf(handle_, SettableAttributes(attr));
  }

  // Of the Unix mode only the owner's write bit counts: 0644 stays writable, 0444 becomes
  // read-only.
  bool SetPermissions(uint32_t mode) override {
    constexpr uint32_t kUserWrite = 0200;
    return SetAttributes((mode & kUserWrite) != 0 ? faArchive : faArchive | faReadOnly);
  }

  std::unique_ptr<FileView> View() override {
    const int64_t size = Size();
    if (reading_ != TReading::kMappable || size <= 0) return nullptr;
    if (sizeof(void*) < 8 && size > kMostMappedIn32Bits) return nullptr;
    const HANDLE mapping = ::CreateFileMappingW(handle_, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return nullptr;
    const void* data = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!data) {
      ::CloseHandle(mapping);
      return nullptr;
    }
    return std::make_unique<Win32FileView>(mapping, data, size);
  }

 private:
  HANDLE handle_;
  const TReading reading_;
};

// 0 marks access bits that fit no case; OpenHandle then fails without trying to open the file.
DWORD AccessFor(uint16_t mode) {
  if (mode == fmCreate) return GENERIC_READ | GENERIC_WRITE;
  switch (mode & kAccessMask) {
    case fmOpenRead:
      return GENERIC_READ;
    case fmOpenWrite:
      return GENERIC_WRITE;
    case fmOpenReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return 0;
  }
}

// What other openers may do while this handle is open. The compatible
// value shares nothing, like the exclusive one.
DWORD ShareFor(uint16_t mode) {
  if (mode == fmCreate) return 0;
  switch (mode & kShareMask) {
    case fmShareDenyWrite:
      return FILE_SHARE_READ;
    case fmShareDenyRead:
      return FILE_SHARE_WRITE;
    case fmShareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return 0;
  }
}

HANDLE OpenHandle(const std::u16string& path, uint16_t mode) {
  const DWORD access = AccessFor(mode);
  if (access == 0) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // fmCreate empties a file that is already there; the other modes fail when there is none.
  return ::CreateFileW(ToWide(path).c_str(), access, ShareFor(mode), nullptr,
                       mode == fmCreate ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

std::unique_ptr<PlatformFile> MakeWin32File(void* handle) {
  return std::make_unique<Win32File>(handle);
}

std::unique_ptr<PlatformFile> Win32Platform::BorrowDescriptor(int descriptor) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE duplicate = INVALID_HANDLE_VALUE;
  const HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, handle, process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return std::make_unique<Win32File>(duplicate, TReading::kSome);
}

std::unique_ptr<PlatformFile> OpenWin32File(const std::u16string& path, uint16_t mode) {
  const HANDLE handle = OpenHandle(path, mode);
  if (handle == INVALID_HANDLE_VALUE) {
    const std::u16string reason = SystemErrorText(::GetLastError());
    if (mode == fmCreate) throw EFCreateError(path, reason);
    throw EFOpenError(path, reason);
  }
  const bool reading = mode != fmCreate && (mode & kAccessMask) == fmOpenRead;
  return std::make_unique<Win32File>(
      handle, reading && IsOnFixedDrive(path) ? TReading::kMappable : TReading::kWhole);
}

}  // namespace morvane
