// The GUI platform's application object: the message loop and the one main
// window. CreatePlatformApplication returns the real one (Windows only).
#pragma once

#include <memory>

namespace morvane::installer {

class TFInstalaFB;

class TApplication {
 public:
  virtual ~TApplication();

  virtual void Initialize() = 0;
  // True gives the main window a taskbar button of its own.
  virtual void SetMainFormOnTaskBar(bool Value) = 0;
  // Creates Form's window from its design-time properties (hidden until
  // Run), stores &Form in Reference and then runs Form's creation handler.
  // Form must outlive the message loop.
  virtual void CreateForm(TFInstalaFB& Form, TFInstalaFB*& Reference) = 0;
  // Shows the main window and handles messages until termination is
  // requested or the main window is closed.
  virtual void Run() = 0;
  // Asks the message loop to end; may be called before Run.
  virtual void Terminate() = 0;
};

std::unique_ptr<TApplication> CreatePlatformApplication();

}  // namespace morvane::installer
