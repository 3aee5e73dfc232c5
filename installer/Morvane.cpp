// The program entry: the application, its one main window, whose creation
// runs the installation, and the message loop that ends right after it.
#include "FUInstalaFB.h"

int main() {
  using namespace morvane::installer;
  std::unique_ptr<TApplication> Application = CreatePlatformApplication();
  std::unique_ptr<InstallSystem> System = CreatePlatformInstallSystem();
  Application->Initialize();
  Application->SetMainFormOnTaskBar(true);
  TFInstalaFB Form(*Application, *System, morvane::Platform::Default());
  Application->CreateForm(Form, FInstalaFB);
  Application->Run();
  return 0;
}
