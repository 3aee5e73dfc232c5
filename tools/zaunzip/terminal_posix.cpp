#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <optional>

#include <cerrno>
#include <string>
#include <vector>

#include "morvane/exception.h"
#include "morvane/platform.h"
#include "terminal.h"

namespace morvane::zaunzip {
namespace {

// The signals that end the process: before it dies of one, the output in
// progress goes and the terminal gets its echo back.
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Read by the signal handler; only one password is read at a time, and the
// settings are stored before the descriptor that makes them count.
volatile sig_atomic_t gTtyFd = -1;
struct termios gSavedTermios;

// Only calls that are safe in a signal handler.
void CleanUpAndReraise(int signalNumber) {
  if (gTtyFd >= 0) tcsetattr(gTtyFd, TCSAFLUSH, &gSavedTermios);
  morvane::RemoveConfinedTemporaries();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Turns echo off for its lifetime; a fatal signal meanwhile restores the
// settings before the default action runs.
class EchoOff {
 public:
  EchoOff(int fd, const struct termios& saved) : fd_(fd) {
    gSavedTermios = saved;
    gTtyFd = fd;
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    gTtyFd = -1;
    tcsetattr(fd_, TCSAFLUSH, &gSavedTermios);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
};

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads up to the end of the line; false when input ends before it.
bool ReadLine(int fd, std::string& line) {
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n' || c == '\r') return true;
    line.push_back(c);
  }
}

}  // namespace

std::vector<std::u16string> StartConsole(int argc, char** argv) {
  struct sigaction action = {};
  action.sa_handler = CleanUpAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kFatalSignals) sigaction(signalNumber, &action, nullptr);
  std::vector<std::u16string> arguments;
  // Paths are bytes here: one that is not UTF-8 keeps them.
  for (int i = 1; i < argc; ++i) arguments.push_back(FromUtf8Escaped(argv[i]));
  return arguments;
}

bool IsStderrTerminal() { return isatty(STDERR_FILENO) == 1; }

int StderrColumns() {
  struct winsize size = {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void SetStdoutBinary() {}

char SystemSeparator() { return '/'; }

bool RestoresSymLinks() { return true; }

bool AskOnTerminal(const std::u16string& prompt, bool echo, std::u16string& answer) {
  FileDescriptor tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  struct termios saved;
  if (tty.get() < 0 || tcgetattr(tty.get(), &saved) != 0) return false;
  std::string line;
  bool complete;
  {
    std::optional<EchoOff> echoOff;
    if (!echo) echoOff.emplace(tty.get(), saved);
    WriteAll(tty.get(), ToUtf8(prompt));
    complete = ReadLine(tty.get(), line);
  }
  if (!complete) return false;
  answer = FromUtf8(line);
  return true;
}

}  // namespace morvane::zaunzip
