// TReaderPasswords: the passwords of a reader's encrypted entries, shared
// by its calls and its entry streams: the one in force when a call starts
// (OpenOptions::password, then what the reader's own callback answered)
// and who is asked when it fails (the call's callback, else the reader's).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "morvane/zip.h"

namespace morvane::zip {

class TReaderPasswords {
 public:
  explicit TReaderPasswords(const OpenOptions& Open)
      : inForce_(Open.password), ask_(Open.ask_password) {}

  // The password every call starts with.
  const std::string& InForce() const { return inForce_; }
  // Another password for AEntry, which the one in force does not open:
  // Call's callback when it has one, else the reader's; nothing skips the
  // entry.
  std::optional<std::string> Ask(const Entry& AEntry, const Options& Call) const {
    if (Call.password) return Call.password(AEntry);
    if (ask_) return ask_(AEntry);
    return std::nullopt;
  }
  // A call ended with Password in force: without a callback of its own,
  // that is the reader's answer (or the reader's password still), kept
  // for the later calls.
  void CallEnded(const Options& Call, const std::string& Password) {
    if (!Call.password) inForce_ = Password;
  }

 private:
  std::string inForce_;
  std::function<std::optional<std::string>(const Entry&)> ask_;
};

// Why AEntry was skipped for want of a password: Given, the answers did not
// open it; else nobody gave one.
std::string PasswordSkipText(const Entry& AEntry, bool Given);

}  // namespace morvane::zip
