/*
 * Finds the process's own dialog boxes from another thread, reads their controls into a
 * TPromptView, photographs them and acts as the user. WaitForPrompt supplies the window handle
 * that the other functions take, and WaitUntilClosed tells whether an answer worked. Clicks, keys
 * and close requests are posted, so they return before the prompt has handled them.
 * Control-specific queries go through Send, which gives up on a hung window. Layouts are reported
 * in the prompt's client coordinates and can be converted with the units from MeasureDialogUnits.
 */
#include "prompt_window.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

namespace morvane::test {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kPollInterval{50};
// Time for a prompt that has just appeared to draw itself completely.
constexpr milliseconds kSettleTime{300};
// A control that does not answer a message within this long has hung.
constexpr UINT kSendTimeoutMs = 5000;
// Typed characters reach the control within this long.
constexpr milliseconds kTypingTime{5000};
// The window class Windows itself gives to dialog boxes, message boxes included.
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAlphabetLength = 52;

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// The extra character is room for the terminator. Resizing to the count actually copied drops it
// again, and gives an empty string when there is no text.
std::wstring TextOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(length + 1, L'\0');
  text.resize(::GetWindowTextW(window, text.data(), length + 1));
  return text;
}

// Turns "&Yes" into "Yes". Every ampersand goes, so a doubled one leaves nothing either.
std::wstring WithoutMnemonics(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  return text;
}

// result stays 0 on a timeout, so callers cannot tell a hung control from one that answered 0.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
  return static_cast<LRESULT>(result);
}

struct PromptSearch {
  HWND found = nullptr;
};

BOOL CALLBACK FindPrompt(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<PromptSearch*>(lParam);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  // The process check keeps other programs' dialogs out of the test. Returning TRUE continues the
  // enumeration, FALSE ends it at the first match.
  if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window) ||
      ClassOf(window) != kDialogClass) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

// For contexts that were created; one obtained with GetDC is released instead, which is ScreenDc's
// part.
struct DeleteDc {
  void operator()(HDC dc) const { ::DeleteDC(dc); }
};
struct DeleteBitmap {
  void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};

// The screen's device context, released when it goes.
class ScreenDc {
 public:
  ScreenDc() : dc_(::GetDC(nullptr)) {}
  ~ScreenDc() { ::ReleaseDC(nullptr, dc_); }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// A font selected into a device context for as long as it lives.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font) : dc_(dc), old_(::SelectObject(dc, font)) {}
  ~SelectedFont() { ::SelectObject(dc_, old_); }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

HFONT FontOf(HWND window) { return reinterpret_cast<HFONT>(Send(window, WM_GETFONT, 0, 0)); }

SIZE TextExtent(HFONT font, const std::wstring& text) {
  ScreenDc screen;
  // Declared after the screen, so it is destroyed first and the old font is back before the
  // context is released.
  SelectedFont selected(screen.get(), font);
  SIZE size{};
  ::GetTextExtentPoint32W(screen.get(), text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

SIZE WrappedTextSize(HFONT font, const std::wstring& text, int width) {
  ScreenDc screen;
  SelectedFont selected(screen.get(), font);
  // DT_CALCRECT draws nothing and extends the rectangle to the height needed. DT_NOPREFIX measures
  // an ampersand as an ordinary character.
  RECT rect{0, 0, width, 0};
  ::DrawTextW(screen.get(), text.c_str(), static_cast<int>(text.size()), &rect,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  return {rect.right, rect.bottom};
}

// The rectangle is read in screen coordinates and mapped, as two points, into the prompt's client
// area.
TPromptControl ControlOf(HWND prompt, HWND child) {
  TPromptControl control;
  control.id = ::GetDlgCtrlID(child);
  control.text = TextOf(child);
  control.style = static_cast<DWORD>(::GetWindowLongW(child, GWL_STYLE));
  ::GetWindowRect(child, &control.rect);
  ::MapWindowPoints(nullptr, prompt, reinterpret_cast<POINT*>(&control.rect), 2);
  return control;
}

// Carries both values through the single LPARAM of the enumeration callback.
struct Controls {
  HWND prompt;
  TPromptView* view;
};

// A static control shows an icon or a text.
void ReadStatic(HWND child, TPromptControl control, TPromptView& view) {
  // The mask removes the other style bits, which would spoil a direct comparison.
  if ((control.style & SS_TYPEMASK) == SS_ICON) {
    view.icon = reinterpret_cast<HICON>(Send(child, STM_GETICON, 0, 0));
    view.iconRect = control.rect;
  } else if (!control.text.empty()) {
    control.textSize =
        WrappedTextSize(FontOf(child), control.text, control.rect.right - control.rect.left);
    view.texts.push_back(std::move(control));
  }
}

BOOL CALLBACK ReadControl(HWND child, LPARAM lParam) {
  const auto* controls = reinterpret_cast<Controls*>(lParam);
  // Hidden controls are left out, since a user could not see them; TRUE moves on to the next
  // child.
  if (!::IsWindowVisible(child)) return TRUE;
  TPromptControl control = ControlOf(controls->prompt, child);
  const std::wstring windowClass = ClassOf(child);
  if (_wcsicmp(windowClass.c_str(), L"Button") == 0) {
    control.text = WithoutMnemonics(control.text);
    controls->view->buttons.push_back(control);
  } else if (_wcsicmp(windowClass.c_str(), L"Edit") == 0) {
    TPromptEdit edit{control};
    edit.passwordChar = static_cast<wchar_t>(Send(child, EM_GETPASSWORDCHAR, 0, 0));
    edit.limit = static_cast<int>(Send(child, EM_GETLIMITTEXT, 0, 0));
    controls->view->edits.push_back(edit);
  } else if (_wcsicmp(windowClass.c_str(), L"Static") == 0) {
    ReadStatic(child, std::move(control), *controls->view);
  }
  return TRUE;
}

// The control that has the keyboard focus in the prompt's thread.
HWND FocusOf(HWND prompt) {
  // Focus is kept per input queue, so GetFocus on this thread would not see the prompt's. cbSize
  // must be filled in before the call.
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(prompt, nullptr), &info) ||
      info.hwndFocus == nullptr) {
    return prompt;
  }
  return info.hwndFocus;
}

}  // namespace

TDialogUnits MeasureDialogUnits(HWND prompt) {
  const SIZE alphabet = TextExtent(FontOf(prompt), kAlphabet);
  // The average width of the 52 letters, rounded down: 317 pixels give 6.
  return {alphabet.cx / kAlphabetLength, alphabet.cy};
}

SIZE SystemDialogUnits(HWND prompt) {
  // Four by eight dialog units are one whole base unit each way, so the mapped corner can be
  // compared with MeasureDialogUnits.
  RECT rect{0, 0, 4, 8};
  ::MapDialogRect(prompt, &rect);
  return {rect.right, rect.bottom};
}

// The timeout limits the search alone; the settling time comes on top. A prompt still open from
// before is found again, so callers wait for it to close first.
HWND WaitForPrompt(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    PromptSearch search;
    ::EnumWindows(FindPrompt, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) {
      std::this_thread::sleep_for(kSettleTime);
      ::RedrawWindow(search.found, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
      return search.found;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return nullptr;
}

bool WaitUntilClosed(HWND prompt, milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Checked before the deadline, so even a zero timeout reports a window that is already gone.
  while (::IsWindow(prompt)) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

TPromptView ReadPrompt(HWND prompt) {
  TPromptView view;
  view.title = TextOf(prompt);
  ::GetWindowRect(prompt, &view.window);
  RECT client{};
  ::GetClientRect(prompt, &client);
  view.client = {client.right, client.bottom};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(prompt, MONITOR_DEFAULTTOPRIMARY), &monitor);
  view.screen = monitor.rcMonitor;
  Controls controls{prompt, &view};
  ::EnumChildWindows(prompt, ReadControl, reinterpret_cast<LPARAM>(&controls));
  // Windows enumerates children in its own order; sorting lets callers index texts from the top
  // and buttons from the left.
  std::sort(view.texts.begin(), view.texts.end(),
            [](const auto& a, const auto& b) { return a.rect.top < b.rect.top; });
  std::sort(view.buttons.begin(), view.buttons.end(),
            [](const auto& a, const auto& b) { return a.rect.left < b.rect.left; });
  const LRESULT defaultId = Send(prompt, DM_GETDEFID, 0, 0);
  // The high word says whether there is a default button; without one, defaultId keeps its initial
  // value.
  if (HIWORD(defaultId) == DC_HASDEFID) view.defaultId = LOWORD(defaultId);
  return view;
}

bool SaveScreenshot(HWND prompt, const std::filesystem::path& file) {
  RECT rect{};
  ::GetWindowRect(prompt, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  ScreenDc screen;
  const std::unique_ptr<HDC__, DeleteDc> memory(::CreateCompatibleDC(screen.get()));
  const std::unique_ptr<HBITMAP__, DeleteBitmap> bitmap(
      ::CreateCompatibleBitmap(screen.get(), width, height));
  if (!memory || !bitmap) return false;
  // The bitmap must be deselected again before GetDIBits may read it and before it is deleted.
  const HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
  const bool copied =
      ::BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
  ::SelectObject(memory.get(), old);
  if (!copied) return false;

  BITMAPINFOHEADER info{};
  info.biSize = sizeof(info);
  info.biWidth = width;
  info.biHeight = height;  // rows bottom up, as a bitmap file holds them
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // Bitmap rows are padded to a multiple of four bytes: 101 pixels need 303 bytes and take 304.
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  std::string pixels(static_cast<size_t>(stride) * height, '\0');
  // At 24 bits without compression no colour table follows, so the header alone can serve as the
  // BITMAPINFO. Fewer rows than asked for count as failure.
  if (::GetDIBits(memory.get(), bitmap.get(), 0, height, pixels.data(),
                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) != height) {
    return false;
  }
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  // The pixels follow the two headers directly, at 14 + 40 = 54 bytes.
  header.bfOffBits = sizeof(header) + sizeof(info);
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&header), sizeof(header));
  out.write(reinterpret_cast<const char*>(&info), sizeof(info));
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

bool ClickButton(HWND prompt, const std::wstring& caption) {
  for (HWND child = ::GetWindow(prompt, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Looks at direct children only. The caption must match in full and in case once its mnemonic
    // is removed.
    if (_wcsicmp(ClassOf(child).c_str(), L"Button") == 0 &&
        WithoutMnemonics(TextOf(child)) == caption) {
      ::PostMessageW(child, BM_CLICK, 0, 0);
      return true;
    }
  }
  return false;
}

bool TypeText(HWND prompt, const std::wstring& text) {
  const HWND focus = FocusOf(prompt);
  const std::wstring before = TextOf(focus);
  for (const wchar_t c : text) ::PostMessageW(focus, WM_CHAR, c, 1);
  const auto deadline = Clock::now() + kTypingTime;
  // Posted characters arrive later, so growth in length is the sign that they did. A box that
  // refuses some of them runs into the deadline and gives false.
  while (TextOf(focus).size() < before.size() + text.size()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

void PressKey(HWND prompt, WORD key) {
  const HWND focus = FocusOf(prompt);
  // The scan code goes into bits 16 to 23 above a repeat count of 1; the release also sets bits 30
  // and 31. Enter, with scan code 0x1C, is 0x001C0001 down and 0xC01C0001 up.
  const UINT scan = ::MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  ::PostMessageW(focus, WM_KEYDOWN, key, 1 | (scan << 16));
  ::PostMessageW(focus, WM_KEYUP, key, 1 | (scan << 16) | (3u << 30));
}

// Takes the same route as Close in the window's system menu, so the prompt itself decides what
// closing means.
void ClosePrompt(HWND prompt) { ::PostMessageW(prompt, WM_SYSCOMMAND, SC_CLOSE, 0); }

}  // namespace morvane::test
