// Stand-in service-installation tool: "install" registers the stand-in
// server (fbserver.exe beside this tool) as a demand-start service.
#include <cwchar>

#include "kit_marker.h"

namespace {

constexpr wchar_t kServiceName[] = L"FirebirdServerDefaultInstance";

bool InstallService() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
  if (manager == nullptr) return false;
  // The folder ends in a backslash, so the file name follows directly. The quotes keep a path with
  // spaces together when the service is launched.
  const std::wstring binary = L"\"" + KitOwnFolder() + L"fbserver.exe\"";
  SC_HANDLE service =
      CreateServiceW(manager, kServiceName, L"Stand-in Firebird server", SERVICE_ALL_ACCESS,
                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                     binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  // A service registered earlier counts as installed, though its existing settings stay untouched.
  // The error code has to be read before the handles are closed, since those calls may replace it.
  const bool installed = service != nullptr || GetLastError() == ERROR_SERVICE_EXISTS;
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return installed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || std::wcscmp(argv[1], L"install") != 0) return 2;
  const bool installed = InstallService();
  // Both outcomes leave a marker; wrong arguments leave none and exit 2.
  KitWriteMarker(installed ? L"instsvc.ran" : L"instsvc.failed");
  return installed ? 0 : 1;
}
