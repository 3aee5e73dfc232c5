// Starting the server's Windows service and waiting for it to run.
#pragma once

#include <cstdint>
#include <string>

#include "install_system.h"

namespace morvane::installer {

// The longest ServiceStart waits for a start in progress, counted as the
// sum of its pauses (each pause counts at least 1 ms, which also bounds the
// number of polls of a service that reports a zero wait hint).
constexpr uint64_t kServiceStartMaxWaitMs = 10 * 60 * 1000;

// What ServiceStart reports while it works, for the install log.
class TServiceStartEvents {
 public:
  virtual ~TServiceStartEvents();
  // A service-control call, named as the system names it, failed with the
  // system's error code.
  virtual void OnCallFailed(const char* Call, uint32_t Error) = 0;
  // A status was read: the first after the start and each one after a
  // pause.
  virtual void OnStatus(const TServiceStatus& Status) = 0;
};

// Starts Service on Machine and waits while it reports a start in progress:
// after each pause of the service's own wait hint it reads the status again,
// and stops waiting when the service runs, leaves the start-pending state,
// fails to report, reports no progress of its checkpoint within the wait
// hint, or when kServiceStartMaxWaitMs is used up. True when the last state
// read is running. A service that already runs refuses the start: false,
// with no status read. Every handle opened is closed again. Events, when
// given, hears of every failed call and every status read; what it raises
// is swallowed.
bool ServiceStart(InstallSystem& System, const std::u16string& Machine,
                  const std::u16string& Service, TServiceStartEvents* Events = nullptr);

}  // namespace morvane::installer
