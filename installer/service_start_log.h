// The service's start as the install log tells it: each service-control
// call that failed with the system's error, the first status read and every
// change of state while waiting (of a run of readings in the same state
// only the first and the last are written), and the outcome with how long
// the start took.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "install_log.h"
#include "service_start.h"

namespace morvane::installer {

class TServiceStartLog final : public TServiceStartEvents {
 public:
  // Writes that Service is being started on Machine. Log must outlive
  // this object.
  TServiceStartLog(TInstallLog& Log, const std::u16string& Machine, const std::u16string& Service);

  void OnCallFailed(const char* Call, uint32_t Error) override;
  void OnStatus(const TServiceStatus& Status) override;
  // Call once ServiceStart has returned Running, ElapsedMs after it began.
  void Finish(bool Running, uint32_t ElapsedMs);

 private:
  void Write(const TServiceStatus& Status);

  TInstallLog& log_;
  std::optional<uint32_t> writtenState_;
  // The last status read when it repeats the state written before.
  std::optional<TServiceStatus> unwritten_;
};

}  // namespace morvane::installer
