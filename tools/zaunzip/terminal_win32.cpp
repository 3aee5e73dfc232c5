#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "morvane/platform.h"
#include "terminal.h"

namespace morvane::zaunzip {
namespace {

// Read by the control handler; only one password is read at a time.
HANDLE gConsoleInput = INVALID_HANDLE_VALUE;
DWORD gSavedMode = 0;

// Ctrl-C, Ctrl-Break, a closed console: the output in progress goes and
// the console gets its echo back before the process ends.
BOOL WINAPI CleanUpOnControl(DWORD) {
  if (gConsoleInput != INVALID_HANDLE_VALUE) SetConsoleMode(gConsoleInput, gSavedMode);
  morvane::RemoveConfinedTemporaries();
  return FALSE;  // the default action (ending the process) still runs
}

struct LocalDeleter {
  void operator()(LPWSTR* memory) const { LocalFree(memory); }
};

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Turns echo off for its lifetime; Ctrl-C or Ctrl-Break meanwhile restores
// the console mode before the process ends.
class EchoOff {
 public:
  EchoOff(HANDLE input, DWORD saved) {
    gSavedMode = saved;
    gConsoleInput = input;
    SetConsoleMode(input,
                   (saved & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  }
  ~EchoOff() {
    const HANDLE input = gConsoleInput;
    gConsoleInput = INVALID_HANDLE_VALUE;
    SetConsoleMode(input, gSavedMode);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
};

void WriteConsoleText(const std::u16string& text) {
  Handle output(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr));
  if (output.get() == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteConsoleW(output.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Reads up to the end of the line; false when input ends before it.
bool ReadLine(HANDLE input, std::u16string& line) {
  for (;;) {
    wchar_t c;
    DWORD read = 0;
    if (!ReadConsoleW(input, &c, 1, &read, nullptr) || read == 0) return false;
    if (c == L'\r') continue;
    if (c == L'\n') return true;
    line.push_back(static_cast<char16_t>(c));
  }
}

}  // namespace

std::vector<std::u16string> StartConsole(int, char**) {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCtrlHandler(CleanUpOnControl, TRUE);
  std::vector<std::u16string> arguments;
  int count = 0;
  std::unique_ptr<LPWSTR, LocalDeleter> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) {
    const wchar_t* argument = wide.get()[i];
    arguments.emplace_back(reinterpret_cast<const char16_t*>(argument), wcslen(argument));
  }
  return arguments;
}

bool IsStderrTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int StderrColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void SetStdoutBinary() { _setmode(_fileno(stdout), _O_BINARY); }

char SystemSeparator() { return '\\'; }

bool RestoresSymLinks() { return false; }

bool AskOnTerminal(const std::u16string& prompt, bool echo, std::u16string& answer) {
  Handle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  DWORD saved = 0;
  if (input.get() == INVALID_HANDLE_VALUE || !GetConsoleMode(input.get(), &saved)) {
    return false;
  }
  std::u16string line;
  bool complete;
  {
    std::optional<EchoOff> echoOff;
    if (!echo) echoOff.emplace(input.get(), saved);
    WriteConsoleText(prompt);
    complete = ReadLine(input.get(), line);
    if (!echo) WriteConsoleText(u"\r\n");
  }
  if (!complete) return false;
  answer = line;
  return true;
}

}  // namespace morvane::zaunzip
