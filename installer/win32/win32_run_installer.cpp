#include <memory>

#include "FUInstalaFB.h"
#include "application.h"
#include "run_installer.h"

namespace morvane::installer {

int RunInstaller(InstallSystem& System) {
  std::unique_ptr<TApplication> Application = CreatePlatformApplication();
  Application->Initialize();
  Application->SetMainFormOnTaskBar(true);
  TFInstalaFB Form(*Application, System, Platform::Default());
  Application->CreateForm(Form, FInstalaFB);
  Application->Run();
  return 0;
}

}  // namespace morvane::installer
