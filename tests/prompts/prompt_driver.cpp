/*
 * Plays a script of prompts from a background thread: Run waits for each window in step order,
 * Answer records and answers it, and once the script has ended any further prompt goes to
 * DismissUnexpected until stop_ is set. The records in seen_ belong to that thread until Finish
 * has joined it, so Finish is the way to read them. The answers are functions on a window handle,
 * built by Click, Press and CloseBox.
 */
#include "prompt_driver.h"

#include <cstdlib>

namespace morvane::test {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A slice of waiting, after which the driver looks whether the test is done.
constexpr milliseconds kWaitSlice{100};
constexpr milliseconds kCloseTimeout{10000};
constexpr milliseconds kForcedCloseTimeout{2000};

// Closes a prompt that its answer left open: the close box first, then the
// button that writes nothing.
void ForceClose(HWND prompt) {
  ClosePrompt(prompt);
  // A caption the prompt lacks is harmless: ClickButton finds nothing and the next round moves on.
  for (const wchar_t* caption : {L"Abort", L"Cancel", L"No"}) {
    if (WaitUntilClosed(prompt, kForcedCloseTimeout)) return;
    ClickButton(prompt, caption);
  }
  WaitUntilClosed(prompt, kForcedCloseTimeout);
}

// Reads the prompt and photographs it as name.bmp.
TSeenPrompt Look(const std::string& name, HWND prompt) {
  TSeenPrompt seen{name, ReadPrompt(prompt), MeasureDialogUnits(prompt), SystemDialogUnits(prompt)};
  SaveScreenshot(prompt, ScreenshotFolder() / (name + ".bmp"));
  return seen;
}

}  // namespace

std::function<void(HWND)> Click(const std::wstring& caption) {
  return [caption](HWND prompt) { ClickButton(prompt, caption); };
}

std::function<void(HWND)> Press(WORD key) {
  return [key](HWND prompt) { PressKey(prompt, key); };
}

std::function<void(HWND)> CloseBox() { return ClosePrompt; }

std::filesystem::path ScreenshotFolder() {
  const wchar_t* folder = _wgetenv(L"MORVANE_PROMPT_SCREENS");
  return folder != nullptr && *folder != L'\0' ? std::filesystem::path(folder)
                                               : std::filesystem::current_path();
}

// thread_ is declared last, so the members Run uses exist before it starts.
PromptDriver::PromptDriver(std::vector<TPromptStep> steps)
    : steps_(std::move(steps)), thread_(&PromptDriver::Run, this) {}

PromptDriver::~PromptDriver() { Finish(); }

const std::vector<TSeenPrompt>& PromptDriver::Finish() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return seen_;
}

void PromptDriver::Run() {
  for (const TPromptStep& step : steps_) {
    HWND prompt = nullptr;
    const auto deadline = Clock::now() + kPromptTimeout;
    while (prompt == nullptr && !stop_ && Clock::now() < deadline) {
      prompt = WaitForPrompt(kWaitSlice);
    }
    if (prompt == nullptr) break;
    Answer(step, prompt);
    // Going on would pair the next step with the wrong prompt. Answer has just added a record, so
    // back() is valid.
    if (!seen_.back().closed) break;
  }
  while (!stop_) {
    if (const HWND prompt = WaitForPrompt(kWaitSlice)) DismissUnexpected(prompt);
  }
}

void PromptDriver::Answer(const TPromptStep& step, HWND prompt) {
  // The prompt must be read first, since the answer destroys its window.
  TSeenPrompt seen = Look(step.name, prompt);
  step.answer(prompt);
  seen.closed = WaitUntilClosed(prompt, kCloseTimeout);
  if (!seen.closed) ForceClose(prompt);
  seen_.push_back(std::move(seen));
}

void PromptDriver::DismissUnexpected(HWND prompt) {
  // The number counts answered prompts too: after two steps the first surplus one is
  // "unexpected-2".
  TSeenPrompt seen = Look("unexpected-" + std::to_string(seen_.size()), prompt);
  ForceClose(prompt);
  seen_.push_back(std::move(seen));
}

}  // namespace morvane::test
