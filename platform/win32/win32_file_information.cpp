/*
 * Each function makes one native query or set call on a handle that stays the caller's, and counts
 * a negative NTSTATUS as failure. The setters share one template, which passes their record on
 * with its size in bytes. Only the rename hands back a Win32 error code; the others report failure
 * through their result alone.
 */
#include "platform/win32/win32_file_information.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "platform/win32/win32_platform.h"

#include <winternl.h>

namespace morvane {

namespace {

template <typename Record>
NTSTATUS SetInformation(HANDLE handle, Record& record, ULONG size, FILE_INFORMATION_CLASS kind) {
  IO_STATUS_BLOCK status;
  return ::NtSetInformationFile(handle, &status, &record, size, kind);
}

}  // namespace

unsigned long AttributesOf(void* handle) {
  FILE_ATTRIBUTE_TAG_INFORMATION info{};
  IO_STATUS_BLOCK status;
  return ::NtQueryInformationFile(handle, &status, &info, sizeof(info),
                                  FileAttributeTagInformation) >= 0
             ? info.FileAttributes
             : INVALID_FILE_ATTRIBUTES;
}

bool SetAttributesOf(void* handle, unsigned long attributes) {
  FILE_BASIC_INFORMATION info{};  // zero times leave the times alone
  // In this record zero attributes mean no change, just as zero times do, so clearing them all has
  // to be asked for as FILE_ATTRIBUTE_NORMAL.
  info.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetInformation(handle, info, sizeof(info), FileBasicInformation) >= 0;
}

bool MarkForDeletion(void* handle) {
  FILE_DISPOSITION_INFORMATION disposition{TRUE};
  return SetInformation(handle, disposition, sizeof(disposition), FileDispositionInformation) >= 0;
}

bool RenameRelativeTo(void* handle, void* folder, std::u16string_view leaf, bool replace,
                      unsigned long& lastError) {
  const std::wstring wide = ToWide(leaf);
  const size_t nameBytes = wide.size() * sizeof(wchar_t);
  // The name lies behind the record's fixed fields in the same buffer and has no terminator. Its
  // length counts bytes: a leaf of 5 UTF-16 units gives 10.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<ULONG>(nameBytes);
  std::memcpy(info->FileName, wide.data(), nameBytes);
  const NTSTATUS result =
      SetInformation(handle, *info, static_cast<ULONG>(buffer.size()), FileRenameInformation);
  if (result < 0) lastError = ::RtlNtStatusToDosError(result);
  return result >= 0;
}

}  // namespace morvane
