#include "service_start.h"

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

// Passes what happens to the events, if any. The error code is read right
// after the failed call, before anything else can change it. Whatever the
// events raise is swallowed: listening never changes the start.
class Reporter {
 public:
  Reporter(InstallSystem& System, TServiceStartEvents* Events) : system_(System), events_(Events) {}

  // Returns Succeeded.
  bool Check(bool Succeeded, const char* Call) {
    if (Succeeded || events_ == nullptr) return Succeeded;
    const uint32_t error = system_.GetLastError();
    try {
      events_->OnCallFailed(Call, error);
    } catch (...) {
    }
    return Succeeded;
  }
  void Status(const TServiceStatus& ss) {
    if (events_ == nullptr) return;
    try {
      events_->OnStatus(ss);
    } catch (...) {
    }
  }

 private:
  InstallSystem& system_;
  TServiceStartEvents* events_;
};

// ss holds the first status read after the start and, on return, the last.
void WaitWhileStartPending(InstallSystem& System, TServiceHandle schs, TServiceStatus& ss,
                           Reporter& Report) {
  uint64_t waitedMs = 0;
  while (ss.dwCurrentState == kServiceStartPending && waitedMs < kServiceStartMaxWaitMs) {
    const uint32_t dwChkP = ss.dwCheckPoint;
    System.Sleep(ss.dwWaitHint);
    waitedMs += std::max<uint64_t>(ss.dwWaitHint, 1);
    if (!Report.Check(System.QueryServiceStatus(schs, ss), "QueryServiceStatus")) return;
    Report.Status(ss);
    // A checkpoint that dropped means a new start sequence we did not ask
    // for; one that stayed put for a whole wait hint means a hung start.
    if (ss.dwCheckPoint <= dwChkP) return;
  }
}

}  // namespace

TServiceStartEvents::~TServiceStartEvents() = default;

bool ServiceStart(InstallSystem& System, const std::u16string& Machine,
                  const std::u16string& Service, TServiceStartEvents* Events) {
  Reporter report(System, Events);
  TServiceStatus ss;
  ss.dwCurrentState = kServiceStopped;
  ScopedServiceHandle schm(System,
                           System.OpenSCManagerW(Machine, kServicesDatabase, kScManagerConnect));
  if (report.Check(static_cast<bool>(schm), "OpenSCManagerW")) {
    ScopedServiceHandle schs(
        System, System.OpenServiceW(schm.get(), Service, kServiceStart | kServiceQueryStatus));
    if (report.Check(static_cast<bool>(schs), "OpenServiceW") &&
        report.Check(System.StartServiceW(schs.get()), "StartServiceW") &&
        report.Check(System.QueryServiceStatus(schs.get(), ss), "QueryServiceStatus")) {
      report.Status(ss);
      WaitWhileStartPending(System, schs.get(), ss, report);
    }
  }
  return ss.dwCurrentState == kServiceRunning;
}

}  // namespace morvane::installer
