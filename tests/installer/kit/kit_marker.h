// Stand-in server kit: the tools leave a marker file beside themselves so
// that the end-to-end run can tell they were launched, and from where.
#pragma once

#include <windows.h>

#include <string>

inline std::wstring KitOwnFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Writes the command line into <own folder><name>.
inline void KitWriteMarker(const wchar_t* name) {
  HANDLE file = CreateFileW((KitOwnFolder() + name).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::wstring line = GetCommandLineW();
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written,
            nullptr);
  CloseHandle(file);
}
