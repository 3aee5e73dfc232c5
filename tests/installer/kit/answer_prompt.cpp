// Stand-in user of the end-to-end run: waits for one of the engine's
// prompts (a dialog captioned "Confirm"), writes its text to standard
// output and presses the button named on the command line, as a user would.
// Under Wine's null display driver nobody else can answer it.
//
// usage: answer_prompt.exe abort|retry|ignore [SECONDS]
// Exits 0 once it answered, 1 when no prompt came within SECONDS (60).
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>

namespace {

constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kPromptCaption[] = L"Confirm";
constexpr DWORD kPollMs = 100;
constexpr int kDefaultSeconds = 60;

int ButtonId(const wchar_t* name) {
  if (std::wcscmp(name, L"abort") == 0) return IDABORT;
  if (std::wcscmp(name, L"retry") == 0) return IDRETRY;
  if (std::wcscmp(name, L"ignore") == 0) return IDIGNORE;
  return 0;
}

// The prompt's message: the longest text of its static controls (the icon
// is one too, without text).
BOOL CALLBACK CollectText(HWND child, LPARAM found) {
  wchar_t windowClass[16] = {};
  GetClassNameW(child, windowClass, 16);
  if (_wcsicmp(windowClass, L"Static") != 0) return TRUE;
  std::wstring text(GetWindowTextLengthW(child) + 1, L'\0');
  text.resize(GetWindowTextW(child, text.data(), static_cast<int>(text.size())));
  auto& longest = *reinterpret_cast<std::wstring*>(found);
  if (text.size() > longest.size()) longest = text;
  return TRUE;
}

void WriteLine(const std::wstring& text) {
  const std::wstring line = text + L"\n";
  const int size = WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), size,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
            nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int button = argc >= 2 ? ButtonId(argv[1]) : 0;
  if (button == 0) return 2;
  const int seconds = argc >= 3 ? _wtoi(argv[2]) : kDefaultSeconds;
  for (DWORD waited = 0; waited < static_cast<DWORD>(seconds) * 1000; waited += kPollMs) {
    // A dialog turns visible once it has built its controls and their text.
    const HWND prompt = FindWindowW(kDialogClass, kPromptCaption);
    if (prompt != nullptr && IsWindowVisible(prompt)) {
      std::wstring text;
      EnumChildWindows(prompt, CollectText, reinterpret_cast<LPARAM>(&text));
      WriteLine(text);
      PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
      return 0;
    }
    Sleep(kPollMs);
  }
  return 1;
}
