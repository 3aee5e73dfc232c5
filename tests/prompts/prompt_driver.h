// Plays the user of the engine's prompts: a thread of its own waits for each
// prompt the test expects, reads it, photographs it and answers it, while
// the test's thread sits in the prompt's modal loop inside the engine.
//
// Nothing waits forever: a prompt that does not show up within
// kPromptTimeout ends the script, a prompt that does not close after its
// answer is closed by force, and a prompt beyond the script is recorded and
// dismissed, so that the engine's call always returns.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "prompt_window.h"

namespace morvane::test {

// What a prompt showed, before it was answered.
struct TSeenPrompt {
  std::string name;  // the step's, or "unexpected-N"
  TPromptView view;
  TDialogUnits units;   // as the prompt's layout defines them
  SIZE systemUnits{};   // pixels of 4 x 8 units by the system's own measure
  bool closed = false;  // the answer closed it
};

struct TPromptStep {
  std::string name;  // names the screenshot, name.bmp
  std::function<void(HWND prompt)> answer;
};

// Answers that close the prompt.
std::function<void(HWND)> Click(const std::wstring& caption);
std::function<void(HWND)> Press(WORD key);
std::function<void(HWND)> CloseBox();

// Where screenshots go: MORVANE_PROMPT_SCREENS, else the current folder.
std::filesystem::path ScreenshotFolder();

class PromptDriver {
 public:
  static constexpr std::chrono::seconds kPromptTimeout{20};

  // Starts answering the steps' prompts in order.
  explicit PromptDriver(std::vector<TPromptStep> steps);
  ~PromptDriver();
  PromptDriver(const PromptDriver&) = delete;
  PromptDriver& operator=(const PromptDriver&) = delete;

  // REQUIRES: the operation that shows the prompts has returned. Ends the
  // script and gives every prompt seen, the unexpected ones included.
  const std::vector<TSeenPrompt>& Finish();

 private:
  void Run();
  void Answer(const TPromptStep& step, HWND prompt);
  void DismissUnexpected(HWND prompt);

  std::vector<TPromptStep> steps_;
  std::vector<TSeenPrompt> seen_;  // written by the thread until it is joined
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace morvane::test
