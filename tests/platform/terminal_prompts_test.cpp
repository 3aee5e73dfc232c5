/*
 * Checks the interactive prompts from the outside: each prompt runs in a forked child, either cut
 * off from a terminal or attached to a pseudo-terminal that the parent reads and types on. The
 * child's answer comes back as its exit status, so a test body turns its result into a small
 * integer, and the parent makes the assertions. What the child displayed comes back separately, as
 * the text collected from the pseudo-terminal. The escaping of terminal text is also tested
 * directly, without a child.
 */
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "morvane/prompts.h"

namespace morvane {
namespace {

// A child that has not ended by then is taken to hang.
constexpr auto kPatience = std::chrono::seconds(20);

// Waits for a child; -1 when it had to be killed or did not exit normally.
int WaitForChild(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // The second waitpid reaps the killed child, so no zombie stays behind. An exit status lies
      // in 0 to 255, so -1 cannot be mistaken for an answer.
      return -1;
    }
    ::usleep(10000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs body in a child process that has no controlling terminal.
int RunWithoutTerminal(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // The child leaves through _exit and never returns into the test runner; exit handlers and
  // output buffers inherited from the parent are not run or flushed a second time.
  if (child == 0) {
    ::setsid();
    ::_exit(body());
  }
  return WaitForChild(child);
}

struct TerminalRun {
  int exitCode = -1;
  std::string shown;  // everything the child wrote on its terminal
};

// Runs body in a child on a pseudo-terminal; once `cue` has been shown,
// types `input`.
TerminalRun RunOnTerminal(const std::function<int()>& body, const std::string& cue,
                          const std::string& input) {
  // forkpty makes the terminal's other end the child's standard input, output and error as well as
  // its controlling terminal; the parent keeps only master.
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) ::_exit(body());
  TerminalRun run;
  // Input is typed once. A prompt that asks again shows the cue again and must find its next
  // answer in what was already sent, as with "r\n2\ni\n".
  bool typed = false;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    // The 100 ms limit brings a silent child back to the deadline check above.
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(master, buffer, sizeof(buffer));
    // Linux reports the closed side as a read error (EIO) rather than as zero bytes, so both end
    // the loop.
    if (n <= 0) break;  // the child closed its side of the terminal
    run.shown.append(buffer, n);
    // The search covers everything collected so far, so a cue split between two reads, "Choi" and
    // then "ce: ", is still found.
    if (!typed && run.shown.find(cue) != std::string::npos) {
      typed = ::write(master, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    }
  }
  // The wait comes before the close, because closing master hangs up the terminal and could end a
  // child by signal before it has exited with its code. The wait has its own full patience,
  // counted anew.
  run.exitCode = WaitForChild(child);
  ::close(master);
  return run;
}

int Code(TModalResult result) { return static_cast<int>(result); }

// The question prompts, by the buttons they offer.
enum class Kind { kAbortRetryIgnore, kAbortIgnore, kYesNoNoToAllYesToAll, kDiskFull, kVolume };

// Asks the question of that kind with text; the answer as a code.
int Ask(Kind kind, const std::u16string& text) {
  Prompts& prompts = Prompts::Default();
  // Two of the prompts answer with a bool; mapping it to mrOk or mrCancel lets every kind be
  // compared by the same codes.
  const auto okOrCancel = [](bool ok) {
    return Code(ok ? TModalResult::mrOk : TModalResult::mrCancel);
  };
  switch (kind) {
    case Kind::kAbortRetryIgnore:
      return Code(prompts.AskFailure(text, true));
    case Kind::kAbortIgnore:
      return Code(prompts.AskFailure(text, false));
    case Kind::kYesNoNoToAllYesToAll:
      return Code(prompts.AskOverwrite(text));
    case Kind::kDiskFull:
      return okOrCancel(prompts.AskDiskFull(text));
    case Kind::kVolume:
      return okOrCancel(prompts.AskVolume(text));
  }
  // No enumerator gets here. Passed to _exit, -1 would reach the parent as 255.
  return -1;
}

struct NoUserCase {
  Kind buttons;
  TModalResult answer;
};

// Readable names for the test list: the button set and the answer.
void PrintTo(const NoUserCase& c, std::ostream* os) {
  *os << "buttons" << static_cast<int>(c.buttons) << "_answer" << Code(c.answer);
}

class PromptWithoutTerminalTest : public testing::TestWithParam<NoUserCase> {};

TEST_P(PromptWithoutTerminalTest, AnswersAtOnceWithTheChoiceThatWritesNothing) {
  const Kind buttons = GetParam().buttons;
  const int code = RunWithoutTerminal([buttons] { return Ask(buttons, u"Overwrite?"); });
  EXPECT_EQ(code, Code(GetParam().answer));
}

INSTANTIATE_TEST_SUITE_P(ButtonSets, PromptWithoutTerminalTest,
                         testing::Values(NoUserCase{Kind::kDiskFull, TModalResult::mrCancel},
                                         NoUserCase{Kind::kVolume, TModalResult::mrCancel},
                                         NoUserCase{Kind::kAbortIgnore, TModalResult::mrAbort},
                                         NoUserCase{Kind::kAbortRetryIgnore, TModalResult::mrAbort},
                                         NoUserCase{Kind::kYesNoNoToAllYesToAll,
                                                    TModalResult::mrNo}));

TEST(PasswordWithoutTerminalTest, IsCancelled) {
  const int code = RunWithoutTerminal([] {
    std::u16string value = u"kept";
    const bool ok = Prompts::Default().AskPassword(u"Password", u"Enter password: ", value);
    // 0 means cancelled with the value untouched, 1 accepted, and 2 cancelled but with the value
    // changed.
    return ok ? 1 : value == u"kept" ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
}

// The typed text includes its newline, since the terminal hands over input by whole lines.
struct AnswerCase {
  Kind buttons;
  const char* typed;
  TModalResult answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << "buttons" << static_cast<int>(c.buttons) << "_answer" << Code(c.answer);
}

class PromptOnTerminalTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(PromptOnTerminalTest, ShowsTextAndButtonsAndReturnsTheChoice) {
  const Kind buttons = GetParam().buttons;
  const TerminalRun run =
      RunOnTerminal([buttons] { return Ask(buttons, u"Overwrite file \"a.txt\" with \"b.txt\""); },
                    "Choice: ", GetParam().typed);
  EXPECT_EQ(run.exitCode, Code(GetParam().answer)) << run.shown;
  EXPECT_NE(run.shown.find("Overwrite file \"a.txt\" with \"b.txt\""), std::string::npos);
}

// The letters shown answer, in the case shown where two differ only by it
// and in either case otherwise; so do the captions.
INSTANTIATE_TEST_SUITE_P(
    Answers, PromptOnTerminalTest,
    testing::Values(AnswerCase{Kind::kYesNoNoToAllYesToAll, "N\n", TModalResult::mrNoToAll},
                    AnswerCase{Kind::kYesNoNoToAllYesToAll, "n\n", TModalResult::mrNo},
                    AnswerCase{Kind::kYesNoNoToAllYesToAll, "a\n", TModalResult::mrYesToAll},
                    AnswerCase{Kind::kYesNoNoToAllYesToAll, " yes to all\n",
                               TModalResult::mrYesToAll},
                    AnswerCase{Kind::kAbortRetryIgnore, "Retry\n", TModalResult::mrRetry},
                    AnswerCase{Kind::kAbortRetryIgnore, "I\n", TModalResult::mrIgnore},
                    AnswerCase{Kind::kAbortIgnore, "r\n2\ni\n",  // asked again
                               TModalResult::mrIgnore},
                    AnswerCase{Kind::kVolume, "o\n", TModalResult::mrOk},
                    AnswerCase{Kind::kDiskFull, "\x04",  // end of input
                               TModalResult::mrCancel}));

TEST(PromptOnTerminalButtonsTest, ListsEachCaptionWithTheLetterThatAnswersIt) {
  const struct {
    Kind buttons;
    const char* line;
  } sets[] = {{Kind::kYesNoNoToAllYesToAll, "[y] Yes  [n] No  [N] No to All  [A] Yes to All"},
              {Kind::kAbortRetryIgnore, "[a] Abort  [r] Retry  [i] Ignore"},
              {Kind::kAbortIgnore, "[a] Abort  [i] Ignore"},
              {Kind::kDiskFull, "[o] OK  [c] Cancel"}};
  // Only the display matters here: "\x04" ends the input so that the child finishes, and its exit
  // code is not compared.
  for (const auto& set : sets) {
    const Kind buttons = set.buttons;
    const TerminalRun run =
        RunOnTerminal([buttons] { return Ask(buttons, u"Text"); }, "Choice: ", "\x04");
    EXPECT_NE(run.shown.find(set.line), std::string::npos) << run.shown;
  }
}

// The text carries names from archives.
TEST(PromptOnTerminalButtonsTest, EscapesControlsInTheText) {
  const TerminalRun run = RunOnTerminal(
      [] { return Ask(Kind::kAbortIgnore, u"\x1b[2J\u202Eexe.txt failed"); }, "Choice: ", "a\n");
  EXPECT_EQ(run.exitCode, Code(TModalResult::mrAbort));
  // Escaping works on UTF-8 bytes: U+202E, which reverses the text direction, is E2 80 AE and so
  // appears as three escapes, while the printable "[2J" stays.
  EXPECT_NE(run.shown.find("\\x1B[2J\\xE2\\x80\\xAEexe.txt failed"), std::string::npos)
      << run.shown;
}

TEST(TerminalTextTest, EscapesControlsAndBytesThatBeginNoCharacter) {
  // Well-formed printable characters pass unchanged. C2 9B is valid UTF-8 but encodes the control
  // U+009B, so both bytes are escaped; the KOI8 bytes and the cut-off E2 95 form no character and
  // are escaped singly. Literals are split where a following "1" or "c" would be read as another
  // hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {"plain \xC3\xA9t\xC3\xA9 \xE2\x95\xAC", "plain \xC3\xA9t\xC3\xA9 \xE2\x95\xAC"},
      {"a\x1b[2J\x7F", "a\\x1B[2J\\x7F"},
      {"\xC2\x9B"
       "1m",
       "\\xC2\\x9B1m"},
      {"\xE2\x80\xAEtxt.exe", "\\xE2\\x80\\xAEtxt.exe"},
      {"koi8 \xF0\xD2\xC9\xD7\xC5\xD4", "koi8 \\xF0\\xD2\\xC9\\xD7\\xC5\\xD4"},
      {"\x9B"
       "cut \xE2\x95",
       "\\x9Bcut \\xE2\\x95"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(TerminalText(text), shown) << shown;
    // Appended, it keeps what stands before it.
    std::string line = "1 ";
    AppendTerminalText(text, line);
    EXPECT_EQ(line, "1 " + shown);
  }
}

TEST(PasswordOnTerminalTest, ReadsTheTypedTextWithoutEchoingIt) {
  const TerminalRun run = RunOnTerminal(
      [] {
        std::u16string value;
        const bool ok =
            Prompts::Default().AskPassword(u"Password for \"a.txt\"", u"Enter password: ", value);
        // The comparison happens in the child, which reports only success or failure; the typed
        // bytes C3 A9 must arrive as the single unit U+00E9.
        return ok && value == u"s3cr\u00E9t" ? 0 : 1;
      },
      "Enter password: ", "s3cr\xC3\xA9t\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.shown.find("Password for \"a.txt\""), std::string::npos);
  // The ASCII beginning is enough to detect an echo, however the last letter would be displayed.
  EXPECT_EQ(run.shown.find("s3cr"), std::string::npos) << run.shown;
}

// On an empty line "\x04" makes the terminal report end of input, which must count as a refusal
// and not as an empty password.
TEST(PasswordOnTerminalTest, EndOfInputCancels) {
  const TerminalRun run = RunOnTerminal(
      [] {
        std::u16string value;
        return Prompts::Default().AskPassword(u"P", u"Enter password: ", value) ? 1 : 0;
      },
      "Enter password: ", "\x04");
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace morvane
