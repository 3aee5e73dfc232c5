/*
 * Settles what becomes of an existing file: the update rule comes first, then the policy, then a
 * remembered answer, and last the terminal. forAll_ carries an answer to later items, so once it
 * is set Decide prompts no more. AskNewName follows a kRename and shares that state.
 */
#include "overwrite_question.h"

#include "morvane/utf.h"
#include "terminal.h"
#include "update_rule.h"

namespace morvane::zaunzip {
namespace {

// The answer to one prompt; false for text that answers nothing, so that
// the question is asked again.
bool ParseAnswer(const std::u16string& text, OverwriteAnswer& answer, bool& forAll) {
  // Case matters: "n" keeps one file, "N" this and all later ones.
  forAll = text == u"A" || text == u"all" || text == u"N" || text == u"none";
  if (text == u"y" || text == u"yes" || text == u"A" || text == u"all") {
    answer = OverwriteAnswer::kReplace;
  } else if (text == u"n" || text == u"no" || text == u"N" || text == u"none") {
    answer = OverwriteAnswer::kKeep;
  } else if (text == u"r" || text == u"rename") {
    answer = OverwriteAnswer::kRename;
  } else {
    return false;
  }
  return true;
}

}  // namespace

OverwriteAnswer OverwriteQuestion::Decide(const zip::Entry& entry,
                                          const std::filesystem::path& file,
                                          const std::string& shownPath) {
  // Tested before the policy, so a file that is not older stays even under kReplace.
  if (rule_ != UpdateRule::kAll && !IsNewerThanFile(entry, file))
    return OverwriteAnswer::kKeepNewer;
  if (policy_ == OverwritePolicy::kReplace) return OverwriteAnswer::kReplace;
  if (policy_ == OverwritePolicy::kKeep) return OverwriteAnswer::kKeep;
  if (forAll_) return *forAll_;
  const std::u16string prompt =
      FromUtf8("replace " + shownPath + "? [y]es, [n]o, [A]ll, [N]one, [r]ename: ");
  for (;;) {
    std::u16string text;
    if (!AskOnTerminal(prompt, true, text)) {
      // Remembered so that later items do not try the terminal again; kKeepUnasked lets the caller
      // count these apart from a user's "no".
      forAll_ = OverwriteAnswer::kKeepUnasked;
      return *forAll_;
    }
    OverwriteAnswer answer;
    bool forAll = false;
    if (!ParseAnswer(text, answer, forAll)) continue;
    if (forAll) forAll_ = answer;
    return answer;
  }
}

std::optional<std::string> OverwriteQuestion::AskNewName() {
  std::u16string name;
  while (name.empty()) {
    if (!AskOnTerminal(u"new name: ", true, name)) {
      // Later Decide calls that get past rule and policy now return kKeepUnasked.
      forAll_ = OverwriteAnswer::kKeepUnasked;
      return std::nullopt;
    }
  }
  return ToUtf8Escaped(name);
}

}  // namespace morvane::zaunzip
