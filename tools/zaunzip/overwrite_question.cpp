/*
 * Settles what happens to a file that already exists: a fixed policy answers first, then an answer
 * remembered for all files, and only then a terminal prompt, repeated until the reply parses. The
 * remembered answer lives in the object, so one object has to serve the whole run.
 */
#include "overwrite_question.h"

#include "morvane/utf.h"
#include "terminal.h"

namespace morvane::zaunzip {
namespace {

// The answer to one prompt; false for text that answers nothing, so that
// the question is asked again.
bool ParseAnswer(const std::u16string& text, OverwriteAnswer& answer, bool& forAll) {
  // Matching is exact: "n" keeps one file, "N" also every later one, and "Yes" or an empty line
  // asks again.
  forAll = text == u"A" || text == u"all" || text == u"N" || text == u"none";
  if (text == u"y" || text == u"yes" || text == u"A" || text == u"all") {
    answer = OverwriteAnswer::kReplace;
  } else if (text == u"n" || text == u"no" || text == u"N" || text == u"none") {
    answer = OverwriteAnswer::kKeep;
  } else {
    return false;
  }
  return true;
}

}  // namespace

OverwriteAnswer OverwriteQuestion::Decide(const std::string& shownPath) {
  if (policy_ == OverwritePolicy::kReplace) return OverwriteAnswer::kReplace;
  if (policy_ == OverwritePolicy::kKeep) return OverwriteAnswer::kKeep;
  if (forAll_) return *forAll_;
  const std::u16string prompt = FromUtf8("replace " + shownPath + "? [y]es, [n]o, [A]ll, [N]one: ");
  for (;;) {
    std::u16string text;
    if (!AskOnTerminal(prompt, true, text)) {
      // Remembered, so later files do not try the terminal again.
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

}  // namespace morvane::zaunzip
