// The modal prompts as Win32 dialogs. OK/Cancel and Abort/Retry/Ignore are
// message boxes; the sets a message box lacks, and the password prompt, are
// dialogs built in memory from a template at run time.
#include <string>
#include <vector>

#include "platform/win32/windows_api.h"
#include "morvane/prompts.h"
#include "platform/win32/win32_platform.h"

namespace morvane {

namespace {

constexpr const wchar_t* kConfirmCaption = L"Confirm";
constexpr const wchar_t* kDialogFont = L"MS Shell Dlg";
constexpr WORD kDialogFontSize = 8;
// Predefined window class atoms of a dialog template item.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;
constexpr WORD kTextId = 10;
constexpr WORD kEditId = 11;
constexpr WORD kIconId = 12;
constexpr WORD kFirstButtonId = 100;
// The password box takes no more characters.
constexpr WPARAM kMaxPasswordLength = 255;

// Message dialog layout, in dialog units.
constexpr short kMargin = 8;
constexpr short kIconSize = 21;  // a standard icon in 8-point dialog units
constexpr short kTextWidth = 260;
constexpr short kButtonWidth = 50;
constexpr short kButtonHeight = 14;
constexpr short kButtonGap = 4;

// Builds a DLGTEMPLATE with its items, laid out as the system reads it:
// WORD-sized fields, every item starting on a DWORD boundary.
class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& caption, short width, short height, WORD itemCount) {
    DWord(DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    DWord(0);  // extended style
    Word(itemCount);
    Rectangle(0, 0, width, height);
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    String(caption);
    Word(kDialogFontSize);
    String(kDialogFont);
  }

  void Item(DWORD style, short x, short y, short width, short height, WORD id, WORD windowClass,
            const std::wstring& text) {
    if (words_.size() % 2 != 0) Word(0);  // DWORD alignment
    DWord(style | WS_CHILD | WS_VISIBLE);
    DWord(0);
    Rectangle(x, y, width, height);
    Word(id);
    Word(0xFFFF);
    Word(windowClass);
    String(text);
    Word(0);  // no creation data
  }

  const DLGTEMPLATE* Data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Word(WORD value) { words_.push_back(value); }
  void DWord(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Rectangle(short x, short y, short width, short height) {
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(width));
    Word(static_cast<WORD>(height));
  }
  void String(const std::wstring& text) {
    words_.insert(words_.end(), text.begin(), text.end());
    Word(0);
  }

  std::vector<WORD> words_;  // vector storage is aligned for DWORD
};

HWND OwnerWindow() { return ::GetActiveWindow(); }

struct Button {
  const wchar_t* caption;
  TModalResult result;
};

// Grows the text control to the height its word-wrapped text needs and
// moves the buttons and the dialog's bottom edge down by as much; the icon
// stays beside the text's first line.
void FitTextHeight(HWND dialog) {
  const HWND label = ::GetDlgItem(dialog, kTextId);
  RECT labelRect;
  ::GetWindowRect(label, &labelRect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&labelRect), 2);
  const int length = ::GetWindowTextLengthW(label);
  std::wstring text(length + 1, L'\0');
  ::GetWindowTextW(label, text.data(), length + 1);

  const HDC dc = ::GetDC(label);
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0));
  const HGDIOBJ oldFont = ::SelectObject(dc, font);
  RECT needed{0, 0, labelRect.right - labelRect.left, 0};
  ::DrawTextW(dc, text.c_str(), length, &needed,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(label, dc);

  const int grow = needed.bottom - (labelRect.bottom - labelRect.top);
  if (grow <= 0) return;
  ::SetWindowPos(label, nullptr, 0, 0, labelRect.right - labelRect.left, needed.bottom,
                 SWP_NOMOVE | SWP_NOZORDER);
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(child) < kFirstButtonId) continue;
    RECT rect;
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    ::SetWindowPos(child, nullptr, rect.left, rect.top + grow, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  RECT frame;
  ::GetWindowRect(dialog, &frame);
  ::SetWindowPos(dialog, nullptr, frame.left, frame.top - grow / 2, frame.right - frame.left,
                 frame.bottom - frame.top + grow, SWP_NOZORDER);
}

INT_PTR CALLBACK ButtonDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // The question mark of a confirmation, as the system's message boxes
      // show it; a shared icon, never destroyed.
      ::SendDlgItemMessageW(dialog, kIconId, STM_SETICON,
                            reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_QUESTION)), 0);
      FitTextHeight(dialog);
      return TRUE;
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam);
      if (id == IDCANCEL || id >= kFirstButtonId) {
        ::EndDialog(dialog, id);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// A dialog with a question icon and the text above a centred row of
// buttons. Closing it any other way (Escape, the close box) answers
// mrCancel.
TModalResult ButtonDialog(const std::u16string& text, const std::vector<Button>& buttons) {
  const auto count = static_cast<short>(buttons.size());
  const short rowWidth = count * kButtonWidth + (count - 1) * kButtonGap;
  const short textLeft = kMargin + kIconSize + kMargin;
  const short width = textLeft + kTextWidth + kMargin;
  // The text starts as tall as the icon and grows when it needs more lines.
  const short buttonTop = kMargin + kIconSize + kMargin;
  DialogTemplate dialog(kConfirmCaption, width, buttonTop + kButtonHeight + kMargin,
                        static_cast<WORD>(count + 2));
  dialog.Item(SS_ICON, kMargin, kMargin, kIconSize, kIconSize, kIconId, kStaticClass, L"");
  dialog.Item(SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, textLeft, kMargin, kTextWidth, kIconSize,
              kTextId, kStaticClass, ToWide(text));
  short x = static_cast<short>((width - rowWidth) / 2);
  for (short i = 0; i < count; ++i) {
    const DWORD style = WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    dialog.Item(style, x, buttonTop, kButtonWidth, kButtonHeight,
                static_cast<WORD>(kFirstButtonId + i), kButtonClass, buttons[i].caption);
    x = static_cast<short>(x + kButtonWidth + kButtonGap);
  }
  const INT_PTR id = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.Data(),
                                               OwnerWindow(), ButtonDialogProc, 0);
  if (id >= kFirstButtonId && id < kFirstButtonId + count) {
    return buttons[id - kFirstButtonId].result;
  }
  return TModalResult::mrCancel;
}

TModalResult MessageBoxDialog(const std::u16string& text, UINT type) {
  const int id = ::MessageBoxW(OwnerWindow(), ToWide(text).c_str(), kConfirmCaption,
                               type | MB_ICONQUESTION | MB_TASKMODAL);
  switch (id) {
    case IDOK:
      return TModalResult::mrOk;
    case IDABORT:
      return TModalResult::mrAbort;
    case IDRETRY:
      return TModalResult::mrRetry;
    case IDIGNORE:
      return TModalResult::mrIgnore;
    default:
      return TModalResult::mrCancel;
  }
}

struct PasswordState {
  std::wstring value;
};

// The password prompt's layout in its own dialog units (see
// MeasureDialogUnits). The label is sized to its text; the edit box keeps
// the height of a single-line box.
struct LayoutItem {
  WORD id;
  short left;
  short top;
  short width;
  short height;
};
constexpr short kPasswordWidth = 180;
constexpr short kPasswordHeight = 63;
constexpr short kEditHeight = 12;
constexpr LayoutItem kPasswordLabel{kTextId, 8, 8, 164, 8};
constexpr LayoutItem kPasswordEdit{kEditId, 8, 19, 164, kEditHeight};
constexpr LayoutItem kPasswordOk{IDOK, 38, 41, 50, 14};
constexpr LayoutItem kPasswordCancel{IDCANCEL, 92, 41, 50, 14};

// Dialog units measured on the dialog's own font: the extent of the 52
// letters "A".."Z" "a".."z"; a horizontal unit is a quarter of the average
// letter width (whole pixels), a vertical unit an eighth of the height.
// The system's template units round the average width instead, which
// makes a dialog a pixel per four units wider with some fonts.
struct DialogUnits {
  int x;
  int y;
  int Horizontal(int n) const { return ::MulDiv(n, x, 4); }
  int Vertical(int n) const { return ::MulDiv(n, y, 8); }
};

SIZE TextExtent(HWND window, const std::wstring& text) {
  const HDC dc = ::GetDC(window);
  const HGDIOBJ oldFont =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(window, dc);
  return size;
}

DialogUnits MeasureDialogUnits(HWND dialog) {
  constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  constexpr int kLetterCount = 52;
  const SIZE extent = TextExtent(dialog, kLetters);
  return {extent.cx / kLetterCount, extent.cy};
}

void Place(HWND dialog, const DialogUnits& units, const LayoutItem& item, SIZE size) {
  ::SetWindowPos(::GetDlgItem(dialog, item.id), nullptr, units.Horizontal(item.left),
                 units.Vertical(item.top), size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Place(HWND dialog, const DialogUnits& units, const LayoutItem& item) {
  Place(dialog, units, item, {units.Horizontal(item.width), units.Vertical(item.height)});
}

// Gives the dialog its client size in units and centres it on the screen.
void SizeAndCentre(HWND dialog, const DialogUnits& units, short width, short height) {
  RECT frame{0, 0, units.Horizontal(width), units.Vertical(height)};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& screen = monitor.rcMonitor;
  const int frameWidth = frame.right - frame.left;
  const int frameHeight = frame.bottom - frame.top;
  ::SetWindowPos(dialog, nullptr, (screen.left + screen.right - frameWidth) / 2,
                 (screen.top + screen.bottom - frameHeight) / 2, frameWidth, frameHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lays the template's controls out again in the dialog's own units.
void LayOutPasswordDialog(HWND dialog) {
  const DialogUnits units = MeasureDialogUnits(dialog);
  const HWND label = ::GetDlgItem(dialog, kTextId);
  const int length = ::GetWindowTextLengthW(label);
  std::wstring prompt(length + 1, L'\0');
  prompt.resize(::GetWindowTextW(label, prompt.data(), length + 1));
  Place(dialog, units, kPasswordLabel, TextExtent(label, prompt));
  Place(dialog, units, kPasswordEdit);
  Place(dialog, units, kPasswordOk);
  Place(dialog, units, kPasswordCancel);
  SizeAndCentre(dialog, units, kPasswordWidth, kPasswordHeight);
}

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      LayOutPasswordDialog(dialog);
      ::SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
      const auto* state = reinterpret_cast<PasswordState*>(lParam);
      const HWND edit = ::GetDlgItem(dialog, kEditId);
      ::SendMessageW(edit, EM_SETLIMITTEXT, kMaxPasswordLength, 0);
      // Themed edit boxes mask with a dot of their own; the prompt shows
      // every typed character as "*".
      ::SendMessageW(edit, EM_SETPASSWORDCHAR, L'*', 0);
      ::SetWindowTextW(edit, state->value.c_str());
      ::SendMessageW(edit, EM_SETSEL, 0, -1);
      ::SetFocus(edit);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* state = reinterpret_cast<PasswordState*>(::GetWindowLongPtrW(dialog, GWLP_USERDATA));
        const HWND edit = ::GetDlgItem(dialog, kEditId);
        const int length = ::GetWindowTextLengthW(edit);
        std::wstring text(length + 1, L'\0');
        ::GetWindowTextW(edit, text.data(), length + 1);
        text.resize(length);
        state->value = text;
        ::EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void Item(DialogTemplate& dialog, const LayoutItem& item, DWORD style, WORD windowClass,
          const std::wstring& text) {
  dialog.Item(style, item.left, item.top, item.width, item.height, item.id, windowClass, text);
}

// A 180 x 63 client area, the prompt above a 164-wide edit box, OK and
// Cancel side by side below it; placed in the template in the system's
// units, then again in the dialog's own when it opens.
bool PasswordDialog(const std::u16string& caption, const std::u16string& prompt,
                    std::u16string& value) {
  DialogTemplate dialog(ToWide(caption), kPasswordWidth, kPasswordHeight, 4);
  Item(dialog, kPasswordLabel, SS_LEFT | SS_NOPREFIX, kStaticClass, ToWide(prompt));
  Item(dialog, kPasswordEdit, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kEditClass,
       L"");
  Item(dialog, kPasswordOk, BS_DEFPUSHBUTTON | WS_TABSTOP, kButtonClass, L"OK");
  Item(dialog, kPasswordCancel, BS_PUSHBUTTON | WS_TABSTOP, kButtonClass, L"Cancel");
  PasswordState state{ToWide(value)};
  const INT_PTR result =
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), dialog.Data(), OwnerWindow(),
                                PasswordDialogProc, reinterpret_cast<LPARAM>(&state));
  if (result != IDOK) return false;
  value = FromWide(state.value);
  return true;
}

using R = TModalResult;

// The dialogs' answers. OK/Cancel and Abort/Retry/Ignore are the system's
// message boxes; the other sets are built like the password dialog.
class DialogPrompts final : public Prompts {
 public:
  TModalResult AskFailure(const std::u16string& text, bool withRetry) override {
    const TModalResult answer =
        withRetry ? MessageBoxDialog(text, MB_ABORTRETRYIGNORE)
                  : ButtonDialog(text, {{L"Abort", R::mrAbort}, {L"Ignore", R::mrIgnore}});
    return answer == R::mrCancel ? R::mrAbort : answer;
  }
  TModalResult AskOverwrite(const std::u16string& text) override {
    const TModalResult answer = ButtonDialog(text, {{L"Yes", R::mrYes},
                                                    {L"No", R::mrNo},
                                                    {L"No to All", R::mrNoToAll},
                                                    {L"Yes to All", R::mrYesToAll}});
    return answer == R::mrCancel ? R::mrNo : answer;
  }
  bool AskPassword(const std::u16string& caption, const std::u16string& label,
                   std::u16string& value) override {
    return PasswordDialog(caption, label, value);
  }
  bool AskDiskFull(const std::u16string& text) override {
    return MessageBoxDialog(text, MB_OKCANCEL) == R::mrOk;
  }
  bool AskVolume(const std::u16string& text) override {
    return MessageBoxDialog(text, MB_OKCANCEL) == R::mrOk;
  }
};

}  // namespace

Prompts& Prompts::Default() {
  static DialogPrompts prompts;
  return prompts;
}

}  // namespace morvane
