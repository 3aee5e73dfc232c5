#include "installer/service_start.h"

#include <algorithm>

namespace morvane::installer {

namespace {

constexpr char16_t kServicesDatabase[] = u"ServicesActive";

// Closes a service-control handle on every exit.
class ScopedServiceHandle {
 public:
  ScopedServiceHandle(InstallSystem& System, TServiceHandle Handle)
      : system_(System), handle_(Handle) {}
  ~ScopedServiceHandle() {
    if (handle_ != 0) system_.CloseServiceHandle(handle_);
  }
  ScopedServiceHandle(const ScopedServiceHandle&) = delete;
  ScopedServiceHandle& operator=(const ScopedServiceHandle&) = delete;

  TServiceHandle get() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }

 private:
  InstallSystem& system_;
  TServiceHandle handle_;
};

// ss holds the first status read after the start and, on return, the last.
void WaitWhileStartPending(InstallSystem& System, TServiceHandle schs, TServiceStatus& ss) {
  uint64_t waitedMs = 0;
  while (ss.dwCurrentState == kServiceStartPending && waitedMs < kServiceStartMaxWaitMs) {
    const uint32_t dwChkP = ss.dwCheckPoint;
    System.Sleep(ss.dwWaitHint);
    waitedMs += std::max<uint64_t>(ss.dwWaitHint, 1);
    if (!System.QueryServiceStatus(schs, ss)) return;
    // A checkpoint that dropped means a new start sequence we did not ask
    // for; one that stayed put for a whole wait hint means a hung start.
    if (ss.dwCheckPoint <= dwChkP) return;
  }
}

}  // namespace

bool ServiceStart(InstallSystem& System, const std::u16string& Machine,
                  const std::u16string& Service) {
  TServiceStatus ss;
  ss.dwCurrentState = kServiceStopped;
  ScopedServiceHandle schm(System,
                           System.OpenSCManagerW(Machine, kServicesDatabase, kScManagerConnect));
  if (schm) {
    ScopedServiceHandle schs(
        System, System.OpenServiceW(schm.get(), Service, kServiceStart | kServiceQueryStatus));
    if (schs && System.StartServiceW(schs.get()) && System.QueryServiceStatus(schs.get(), ss)) {
      WaitWhileStartPending(System, schs.get(), ss);
    }
  }
  return ss.dwCurrentState == kServiceRunning;
}

}  // namespace morvane::installer
