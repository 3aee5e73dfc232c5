// The modal prompts on a text terminal. The controlling terminal (/dev/tty)
// is used rather than stdin/stdout, which may carry data. Without a terminal
// nobody can answer, so the prompts return at once with the choice that
// writes nothing.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/prompts.h"
#include "morvane/utf.h"

namespace morvane {

namespace {

// A longer answer line is cut here; the rest of it is read and dropped.
constexpr size_t kMaxLineBytes = 4096;
// The password box of the GUI prompt takes no more characters.
constexpr size_t kMaxPasswordLength = 255;

// A button answers to its key letter, shown in front of its caption, or to
// its caption.
struct Button {
  char16_t key;
  std::u16string_view caption;
  TModalResult result;
};

struct ButtonSet {
  std::vector<Button> buttons;
  TModalResult withoutUser;
};

using R = TModalResult;

const ButtonSet kAbortRetryIgnore{
    {{u'a', u"Abort", R::mrAbort}, {u'r', u"Retry", R::mrRetry}, {u'i', u"Ignore", R::mrIgnore}},
    R::mrAbort};
const ButtonSet kAbortIgnore{{{u'a', u"Abort", R::mrAbort}, {u'i', u"Ignore", R::mrIgnore}},
                             R::mrAbort};
// "n" and "N" differ here, as in the overwrite questions of other tools.
const ButtonSet kYesNoNoToAllYesToAll{{{u'y', u"Yes", R::mrYes},
                                       {u'n', u"No", R::mrNo},
                                       {u'N', u"No to All", R::mrNoToAll},
                                       {u'A', u"Yes to All", R::mrYesToAll}},
                                      R::mrNo};
const ButtonSet kOKCancel{{{u'o', u"OK", R::mrOk}, {u'c', u"Cancel", R::mrCancel}}, R::mrCancel};

// The controlling terminal, open for reading and writing.
class Terminal {
 public:
  Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ >= 0 && !::isatty(fd_)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Terminal() {
    if (fd_ >= 0) ::close(fd_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // One line without its end; nothing at the end of input or on an error.
  std::optional<std::string> ReadLine() {
    std::string line;
    for (;;) {
      char c;
      const ssize_t n = ::read(fd_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      if (c == '\n') break;
      if (c != '\r' && line.size() < kMaxLineBytes) line += c;
    }
    return line;
  }

 private:
  int fd_;
};

// Turns the terminal's echo off while it lives.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd), saved_(::tcgetattr(fd, &original_) == 0) {
    if (!saved_) return;
    termios quiet = original_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd_, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (saved_) ::tcsetattr(fd_, TCSAFLUSH, &original_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios original_{};
  bool saved_;
};

std::u16string Trimmed(std::u16string_view text) {
  const auto first = text.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return std::u16string();
  const auto last = text.find_last_not_of(u" \t");
  return std::u16string(text.substr(first, last - first + 1));
}

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }

bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// "[y] Yes  [n] No ..." followed by the question for the answer.
std::u16string ChoiceLine(const ButtonSet& set) {
  std::u16string line;
  for (const Button& button : set.buttons) {
    if (!line.empty()) line += u"  ";
    line += u'[';
    line += button.key;
    line += u"] ";
    line += button.caption;
  }
  line += u"\nChoice: ";
  return line;
}

// The button an answer names: by its key letter as shown, by that letter in
// the other case (a set whose keys differ only in case has each one shown),
// or by its caption.
std::optional<TModalResult> ButtonOfAnswer(const ButtonSet& set, std::u16string_view answer) {
  std::optional<TModalResult> otherCase;
  for (const Button& button : set.buttons) {
    if (answer == std::u16string_view(&button.key, 1)) return button.result;
    if (!otherCase && SameIgnoringAsciiCase(answer, std::u16string_view(&button.key, 1)))
      otherCase = button.result;
    if (SameIgnoringAsciiCase(answer, button.caption)) return button.result;
  }
  return otherCase;
}

// The text, then the buttons until one of them is chosen.
TModalResult AskOnTerminal(const std::u16string& text, const ButtonSet& set) {
  Terminal terminal;
  if (!terminal.IsOpen()) return set.withoutUser;
  terminal.Write(TerminalText(ToUtf8(text)) + "\n");
  for (;;) {
    terminal.Write(ToUtf8(ChoiceLine(set)));
    const std::optional<std::string> line = terminal.ReadLine();
    if (!line) return set.withoutUser;
    const auto answer = ButtonOfAnswer(set, Trimmed(FromUtf8(*line)));
    if (answer) return *answer;
  }
}

// The terminal's answers. The system's code page is UTF-8 here.
class TerminalPrompts final : public Prompts {
 public:
  TModalResult AskFailure(const std::u16string& text, bool withRetry) override {
    return AskOnTerminal(text, withRetry ? kAbortRetryIgnore : kAbortIgnore);
  }
  TModalResult AskOverwrite(const std::u16string& text) override {
    return AskOnTerminal(text, kYesNoNoToAllYesToAll);
  }
  bool AskPassword(const std::u16string& caption, const std::u16string& label,
                   std::u16string& value) override;
  bool AskDiskFull(const std::u16string& text) override {
    return AskOnTerminal(text, kOKCancel) == R::mrOk;
  }
  bool AskVolume(const std::u16string& text) override {
    return AskOnTerminal(text, kOKCancel) == R::mrOk;
  }
};

bool TerminalPrompts::AskPassword(const std::u16string& caption, const std::u16string& label,
                                  std::u16string& value) {
  Terminal terminal;
  if (!terminal.IsOpen()) return false;
  std::optional<std::string> line;
  {
    // Echo goes off before the prompt shows, so that nothing typed after
    // the prompt can appear on the screen or be flushed away.
    EchoOff echoOff(terminal.fd());
    terminal.Write(ToUtf8(caption + u"\n" + label));
    line = terminal.ReadLine();
  }
  terminal.Write("\n");  // the hidden Enter did not move the cursor
  if (!line) return false;
  value = FromUtf8(*line).substr(0, kMaxPasswordLength);
  return true;
}

}  // namespace

Prompts& Prompts::Default() {
  static TerminalPrompts prompts;
  return prompts;
}

}  // namespace morvane
