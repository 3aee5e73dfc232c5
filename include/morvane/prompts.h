// The engine's built-in prompts: how the component asks its user when no
// event handler answers a question. The component composes every text; a
// prompt only shows it with its buttons and returns the answer.
//
// Prompts::Default() shows modal dialogs on Windows. On POSIX it asks on the
// controlling terminal and, without one, answers at once with the choice
// that writes nothing (Cancel, Abort or No). Tests substitute a
// PromptsWrapper that overrides the prompts they script.
#pragma once

#include "morvane/export.h"

#include <string>
#include <string_view>

namespace morvane {

// The button a prompt was closed with.
enum class TModalResult {
  mrNone,
  mrOk,
  mrCancel,
  mrAbort,
  mrRetry,
  mrIgnore,
  mrYes,
  mrNo,
  mrNoToAll,
  mrYesToAll,
};

class MORVANE_API Prompts {
 public:
  virtual ~Prompts();

  // The system's prompts. Live for the whole process.
  static Prompts& Default();

  // An item failed: the buttons Abort, Retry and Ignore, or Abort and Ignore
  // without withRetry. Any other way of closing answers mrAbort.
  virtual TModalResult AskFailure(const std::u16string& text, bool withRetry) = 0;
  // Whether an existing file gives way: Yes, No, No to All and Yes to All.
  // Any other way of closing answers mrNo.
  virtual TModalResult AskOverwrite(const std::u16string& text) = 0;
  // A masked input box titled caption with label above it; true and the
  // typed text in value on OK.
  virtual bool AskPassword(const std::u16string& caption, const std::u16string& label,
                           std::u16string& value) = 0;
  // The disk is full: true for OK (go on), false for Cancel.
  virtual bool AskDiskFull(const std::u16string& text) = 0;
  // A volume must be inserted: true for OK, false for Cancel.
  virtual bool AskVolume(const std::u16string& text) = 0;
};

// Forwards every prompt to a target; tests override single prompts.
class MORVANE_API PromptsWrapper : public Prompts {
 public:
  explicit PromptsWrapper(Prompts& target) : target_(target) {}
  Prompts& target() { return target_; }

  TModalResult AskFailure(const std::u16string& text, bool withRetry) override {
    return target_.AskFailure(text, withRetry);
  }
  TModalResult AskOverwrite(const std::u16string& text) override {
    return target_.AskOverwrite(text);
  }
  bool AskPassword(const std::u16string& caption, const std::u16string& label,
                   std::u16string& value) override {
    return target_.AskPassword(caption, label, value);
  }
  bool AskDiskFull(const std::u16string& text) override { return target_.AskDiskFull(text); }
  bool AskVolume(const std::u16string& text) override { return target_.AskVolume(text); }

 private:
  Prompts& target_;
};

// Text (UTF-8) as a terminal may show it: control characters (below 0x20,
// DEL, the C1 controls U+0080 to U+009F) and the bidirectional controls
// that reorder what follows them (U+202A to U+202E, U+2066 to U+2069)
// become "\xNN" for each of their bytes, and so does each byte that begins
// no character (text that is not UTF-8); the rest is unchanged. A name from
// an archive can then neither drive the terminal nor disguise itself.
MORVANE_API std::string TerminalText(std::string_view utf8);
// The same, appended to shown: a listing writes each name into its output
// without a string of its own.
MORVANE_API void AppendTerminalText(std::string_view utf8, std::string& shown);

}  // namespace morvane
