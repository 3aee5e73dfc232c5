// The installer's main window. It has no controls: its creation handler runs
// the whole install sequence (folder, unpacking, tools, client library,
// service) and then asks the application to end, so the window is at most
// seen for a moment. The installer never shows a failure: every step runs
// whatever happened to the steps before it. What each step did goes to the
// install log (install_log.h), for administrators.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "application.h"
#include "install_log.h"
#include "install_system.h"
#include "morvane/component.h"
#include "morvane/platform.h"
#include "morvane/prompts.h"

namespace morvane::installer {

// What the closed window becomes.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The system colours the window uses.
enum class TSystemColor { clBtnFace, clWindowText };

// Design-time properties of a window.
struct TFormDesign {
  std::u16string_view Caption;
  int32_t Left;
  int32_t Top;
  int32_t ClientWidth;
  int32_t ClientHeight;
  TSystemColor Color;
  std::u16string_view FontName;
  int32_t FontHeight;  // negative: character height in pixels
  TSystemColor FontColor;
  int32_t TextHeight;
  int32_t PixelsPerInch;
};

class TFInstalaFB : public TComponent {
 public:
  static constexpr TFormDesign kDesign{u"FInstalaFB",
                                       0,
                                       0,
                                       415,
                                       308,
                                       TSystemColor::clBtnFace,
                                       u"Tahoma",
                                       -11,
                                       TSystemColor::clWindowText,
                                       13,
                                       96};

  // EnginePlatform is what the archive engine unpacks the kit through and
  // the install log is written with; EnginePrompts are the engine's own
  // prompts. All must outlive the window.
  TFInstalaFB(TApplication& Application, InstallSystem& System, Platform& EnginePlatform,
              Prompts& EnginePrompts = Prompts::Default());

  // The install sequence. Returns nothing and shows nothing; it writes the
  // install log.
  void FormCreate(TComponent& Sender);
  // Clears FInstalaFB and has the closed window destroyed.
  void FormClose(TComponent& Sender, TCloseAction& Action);

  TWindowHandle Handle() const { return FHandle; }
  // Set by the application once the window exists.
  void SetHandle(TWindowHandle Value) { FHandle = Value; }

 private:
  std::u16string ChooseProgramFolder(TInstallLog& Log);
  void MakeProgramFolder(const std::u16string& sRuta, TInstallLog& Log);
  void UnpackKit(const std::u16string& sRuta, TInstallLog& Log);
  void LaunchTool(const std::u16string& sRuta, const char16_t* Tool, const char* Step,
                  TInstallLog& Log);
  void CopyClientLibrary(const std::u16string& sRuta, const std::u16string& SystemFolder,
                         TInstallLog& Log);
  void StartServerService(TInstallLog& Log);

  TApplication& FApplication;
  InstallSystem& FSystem;
  Platform& FEnginePlatform;
  Prompts& FEnginePrompts;
  TWindowHandle FHandle = nullptr;
};

// The one main window; set by the application when it creates the window.
extern TFInstalaFB* FInstalaFB;

}  // namespace morvane::installer
