/*
 * Turns the callbacks of a service start into log lines, thinning out repeated readings of one
 * state. The constructor writes the opening line; OnStatus then holds back the newest repeat in
 * unwritten_ until the state changes or Finish is called. Finish has to come last, or a held
 * reading is lost.
 */
#include "service_start_log.h"

#include <iterator>
#include <string>

#include "morvane/utf.h"

namespace morvane::installer {

namespace {

constexpr char kStep[] = "Service";

std::string StateName(uint32_t State) {
  static const char* const kNames[] = {"STOPPED", "START_PENDING",    "STOP_PENDING",
                                       "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING",
                                       "PAUSED"};
  // States count from 1, so 4 picks index 3, "RUNNING"; 0 and 8 are written as plain numbers.
  if (State >= kServiceStopped && State - kServiceStopped < std::size(kNames)) {
    return kNames[State - kServiceStopped];
  }
  return "state " + std::to_string(State);
}

}  // namespace

TServiceStartLog::TServiceStartLog(TInstallLog& Log, const std::u16string& Machine,
                                   const std::u16string& Service)
    : log_(Log) {
  log_.Done(kStep, "starting " + ToUtf8(Service) + " on " + ToUtf8(Machine));
}

void TServiceStartLog::OnCallFailed(const char* Call, uint32_t Error) {
  log_.Failed(kStep, std::string(Call) + " failed, " + log_.SystemError(Error));
}

void TServiceStartLog::OnStatus(const TServiceStatus& Status) {
  // Empty before the first reading, which is therefore written at once. START_PENDING at
  // checkpoints 1, 2 and 3, then RUNNING, gives three status lines: checkpoint 1, checkpoint 3 and
  // RUNNING.
  if (writtenState_ == Status.dwCurrentState) {
    unwritten_ = Status;
    return;
  }
  // The last reading of the state before, with how far its checkpoint got.
  if (unwritten_) Write(*unwritten_);
  Write(Status);
}

void TServiceStartLog::Finish(bool Running, uint32_t ElapsedMs) {
  if (unwritten_) Write(*unwritten_);
  const std::string elapsed = std::to_string(ElapsedMs) + " ms";
  if (Running) {
    log_.Done(kStep, "running after " + elapsed);
  } else {
    log_.Failed(kStep, "not running after " + elapsed);
  }
}

void TServiceStartLog::Write(const TServiceStatus& Status) {
  std::string text = StateName(Status.dwCurrentState) + ", checkpoint " +
                     std::to_string(Status.dwCheckPoint) + ", wait hint " +
                     std::to_string(Status.dwWaitHint) + " ms";
  if (Status.dwWin32ExitCode != 0) {
    text += ", exit code " + std::to_string(Status.dwWin32ExitCode);
  }
  log_.Done(kStep, text);
  writtenState_ = Status.dwCurrentState;
  // Cleared here so that a held reading is not written twice.
  unwritten_.reset();
}

}  // namespace morvane::installer
