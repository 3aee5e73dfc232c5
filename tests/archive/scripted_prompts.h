// Prompts answered from a script, recording what each one showed.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "morvane/prompts.h"

namespace morvane::test {

enum class TPromptKind { kFailureWithRetry, kFailure, kOverwrite, kDiskFull, kVolume, kPassword };

class ScriptedPrompts : public PromptsWrapper {
 public:
  ScriptedPrompts() : PromptsWrapper(Prompts::Default()) {}

  TModalResult AskFailure(const std::u16string& text, bool withRetry) override {
    return Answer(text, withRetry ? TPromptKind::kFailureWithRetry : TPromptKind::kFailure);
  }
  TModalResult AskOverwrite(const std::u16string& text) override {
    return Answer(text, TPromptKind::kOverwrite);
  }
  bool AskDiskFull(const std::u16string& text) override {
    return Answer(text, TPromptKind::kDiskFull) == TModalResult::mrOk;
  }
  bool AskVolume(const std::u16string& text) override {
    return Answer(text, TPromptKind::kVolume) == TModalResult::mrOk;
  }
  // The caption and the label, joined by "|"; OK with typedPassword unless
  // that is empty.
  bool AskPassword(const std::u16string& caption, const std::u16string& label,
                   std::u16string& value) override {
    texts.push_back(caption + u"|" + label);
    kinds.push_back(TPromptKind::kPassword);
    if (typedPassword.empty()) return false;
    value = typedPassword;
    return true;
  }

  // Answers in turn; Cancel once they run out.
  std::deque<TModalResult> answers;
  std::vector<std::u16string> texts;
  std::vector<TPromptKind> kinds;
  std::u16string typedPassword;

 private:
  TModalResult Answer(const std::u16string& text, TPromptKind kind) {
    texts.push_back(text);
    kinds.push_back(kind);
    if (answers.empty()) return TModalResult::mrCancel;
    const TModalResult answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace morvane::test
