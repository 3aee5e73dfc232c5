// Stand-in server service: reports a start in progress with a checkpoint
// and a wait hint, then runs until it is stopped. With a file "fbserver.hang"
// beside it, it never starts: it reports its first checkpoint and then
// stays start-pending for good, its checkpoint still.
#include "kit_marker.h"

namespace {

wchar_t kServiceName[] = L"FirebirdServerDefaultInstance";
constexpr DWORD kStartStepMs = 300;
constexpr DWORD kStartWaitHintMs = 3000;
// Short, so that an installer that gives up after one wait hint with no
// progress does so soon.
constexpr DWORD kHangWaitHintMs = 2000;

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;
SERVICE_STATUS status{};

void Report(DWORD state, DWORD checkPoint, DWORD waitHint) {
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwCheckPoint = checkPoint;
  status.dwWaitHint = waitHint;
  SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING, 1, kStartWaitHintMs);
    SetEvent(stopEvent);
  }
  return NO_ERROR;
}

bool HangsInStart() {
  return GetFileAttributesW((KitOwnFolder() + L"fbserver.hang").c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
  statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, Control, nullptr);
  if (statusHandle == nullptr) return;
  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (HangsInStart()) {
    Report(SERVICE_START_PENDING, 1, kHangWaitHintMs);
  } else {
    for (DWORD checkPoint = 1; checkPoint <= 3; ++checkPoint) {
      Report(SERVICE_START_PENDING, checkPoint, kStartWaitHintMs);
      Sleep(kStartStepMs);
    }
    Report(SERVICE_RUNNING, 0, 0);
  }
  WaitForSingleObject(stopEvent, INFINITE);
  CloseHandle(stopEvent);
  Report(SERVICE_STOPPED, 0, 0);
}

}  // namespace

int main() {
  SERVICE_TABLE_ENTRYW table[] = {{kServiceName, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
