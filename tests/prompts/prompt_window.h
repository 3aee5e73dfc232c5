// A prompt window as a person sees it: found among this process's top-level
// windows, read back control by control, photographed and answered. Every
// call works from a thread other than the one that runs the prompt's modal
// loop, which keeps running while the test looks at its window.
#pragma once

#include "platform/win32/windows_api.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::test {

// A control of a prompt, its rectangle in the prompt's client coordinates.
struct TPromptControl {
  int id = 0;
  std::wstring text;  // a button's caption without its "&" mnemonic marks
  RECT rect{};
  DWORD style = 0;
  // A text's size in its own font, broken into lines no wider than rect.
  SIZE textSize{};
};

// An edit box beyond its rectangle.
struct TPromptEdit {
  TPromptControl control;
  wchar_t passwordChar = 0;  // 0 when characters are shown as typed
  int limit = 0;             // the most characters it takes
};

struct TPromptView {
  std::wstring title;
  RECT window{};                        // screen coordinates
  SIZE client{};                        // the client area's size
  RECT screen{};                        // the monitor the prompt is on
  std::vector<TPromptControl> texts;    // static texts with text, top to bottom
  std::vector<TPromptControl> buttons;  // left to right
  std::vector<TPromptEdit> edits;
  HICON icon = nullptr;  // the icon beside the text, if any
  RECT iconRect{};
  int defaultId = 0;  // the button Enter presses
};

// The prompt's dialog units as its layout defines them: the text extent of
// "A".."Z" "a".."z" in the prompt's font; the horizontal unit is its width
// divided by 52 (integer division), the vertical unit its height.
struct TDialogUnits {
  int x = 0;
  int y = 0;

  // Pixels of n horizontal (n * x / 4) or vertical (n * y / 8) units, rounded.
  int Horizontal(int n) const { return ::MulDiv(n, x, 4); }
  int Vertical(int n) const { return ::MulDiv(n, y, 8); }
};

// The system's own dialog units of a prompt built from a template: what
// MapDialogRect makes of 4 by 8 units.
SIZE SystemDialogUnits(HWND prompt);

// The first visible dialog window of this process, drawn completely, or
// nullptr when none shows up within timeout.
HWND WaitForPrompt(std::chrono::milliseconds timeout);
// Whether prompt is gone within timeout.
bool WaitUntilClosed(HWND prompt, std::chrono::milliseconds timeout);

TPromptView ReadPrompt(HWND prompt);
TDialogUnits MeasureDialogUnits(HWND prompt);

// Writes what the screen shows of the prompt's window as a 24-bit bitmap.
bool SaveScreenshot(HWND prompt, const std::filesystem::path& file);

// Presses the button with this caption (mnemonic marks ignored); false when
// the prompt has no such button.
bool ClickButton(HWND prompt, const std::wstring& caption);
// Types text into the prompt's focused control, character by character;
// false when the characters do not arrive.
bool TypeText(HWND prompt, const std::wstring& text);
// Presses a key (VK_RETURN, VK_ESCAPE) in the prompt's focused control.
void PressKey(HWND prompt, WORD key);
// Asks the prompt to close, as its close box does.
void ClosePrompt(HWND prompt);

}  // namespace morvane::test
