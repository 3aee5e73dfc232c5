// The application object on Windows: one top-level window for the main form
// and a plain message loop.
#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <type_traits>

#include "FUInstalaFB.h"
#include "application.h"

namespace morvane::installer {

namespace {

// Registration and window creation must use the same class name.
constexpr wchar_t kWindowClass[] = L"TFInstalaFB";

struct FontDeleter {
  void operator()(HFONT font) const { ::DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// Any colour but clBtnFace falls back to the window text colour.
int SystemColorIndex(TSystemColor color) {
  return color == TSystemColor::clBtnFace ? COLOR_BTNFACE : COLOR_WINDOWTEXT;
}

// A negative FontHeight asks for a character height, a positive one for a cell height. The name
// goes through a u16string for its terminating null, and the cast works because wchar_t has 16
// bits on Windows.
FontHandle CreateDesignFont(const TFormDesign& design) {
  const std::u16string name(design.FontName);
  return FontHandle(::CreateFontW(design.FontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                  DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                  reinterpret_cast<const wchar_t*>(name.c_str())));
}

// Expects Initialize, then SetMainFormOnTaskBar, CreateForm and Run: the class must be registered
// before the window exists, and the task bar choice is read only while the window is created. The
// window keeps a raw pointer to this object, so the object must outlive it.
class Win32Application final : public TApplication {
 public:
  void Initialize() override {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32Application::WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // The system owns this brush, so it is never deleted here.
    windowClass.hbrBackground = ::GetSysColorBrush(SystemColorIndex(TFInstalaFB::kDesign.Color));
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);
  }

  void SetMainFormOnTaskBar(bool Value) override { mainFormOnTaskBar_ = Value; }

  void CreateForm(TFInstalaFB& Form, TFInstalaFB*& Reference) override {
    const TFormDesign& design = TFInstalaFB::kDesign;
    const DWORD style = WS_OVERLAPPEDWINDOW;
    const DWORD exStyle = mainFormOnTaskBar_ ? WS_EX_APPWINDOW : 0;
    // The design gives the client area; AdjustWindowRectEx grows it by the frame and caption. The
    // adjusted corner may move, so only the differences are used and the window still starts at
    // Left, Top.
    RECT bounds{design.Left, design.Top, design.Left + design.ClientWidth,
                design.Top + design.ClientHeight};
    ::AdjustWindowRectEx(&bounds, style, FALSE, exStyle);
    const std::u16string caption(design.Caption);
    // Set before CreateWindowExW, because WindowProc already runs during that call. The last
    // argument, this, reaches it through WM_NCCREATE.
    mainForm_ = &Form;
    HWND window = ::CreateWindowExW(
        exStyle, kWindowClass, reinterpret_cast<const wchar_t*>(caption.c_str()), style,
        design.Left, design.Top, bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr,
        nullptr, ::GetModuleHandleW(nullptr), this);
    // The window does not take ownership of the font; font_ keeps it alive.
    font_ = CreateDesignFont(design);
    if (window != nullptr) {
      ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    }
    // Handle and Reference are set before FormCreate, so the handler can use both. After a failed
    // creation the handle is null, FormCreate still runs, and Run returns at once.
    Form.SetHandle(window);
    Reference = &Form;
    Form.FormCreate(Form);
  }

  void Run() override {
    if (mainForm_ == nullptr || mainForm_->Handle() == nullptr) return;
    HWND window = static_cast<HWND>(mainForm_->Handle());
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  // Only queues the quit request; Run returns when its loop fetches it.
  void Terminate() override { ::PostQuitMessage(0); }

 private:
  // Windows calls this without an object, so the instance comes from the window's user data.
  // Messages that arrive before WM_NCCREATE find null there and get the default handling.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Application*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && self->mainForm_ != nullptr) {
      switch (message) {
        case WM_CLOSE:
          // Answered without DefWindowProcW, which would destroy the window even if the form
          // refused.
          self->Close(window);
          return 0;
        case WM_DESTROY:
          // The form must not keep the handle of a window that is gone.
          self->mainForm_->SetHandle(nullptr);
          self->Terminate();
          return 0;
        default:
          break;
      }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
  }

  // Closing the main window ends the program unless the form refuses.
  void Close(HWND window) {
    // The action that holds when FormClose leaves it unchanged.
    TCloseAction action = TCloseAction::caHide;
    mainForm_->FormClose(*mainForm_, action);
    if (action == TCloseAction::caNone) return;
    // DestroyWindow ends the loop through WM_DESTROY; a hidden window gets no such message, so
    // that branch calls Terminate itself.
    if (action == TCloseAction::caFree) {
      ::DestroyWindow(window);
    } else {
      ::ShowWindow(window, SW_HIDE);
      Terminate();
    }
  }

  bool mainFormOnTaskBar_ = false;
  // Borrowed from the caller of CreateForm, not owned.
  TFInstalaFB* mainForm_ = nullptr;
  FontHandle font_;
};

}  // namespace

std::unique_ptr<TApplication> CreatePlatformApplication() {
  return std::make_unique<Win32Application>();
}

}  // namespace morvane::installer
