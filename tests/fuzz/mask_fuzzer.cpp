// Matches a name against a mask with the engine's wildcard matcher and with
// a table-driven reference of the same rules, and with the glob masks of
// zaunzip and morvane::zip and a regular expression of theirs, and aborts
// when either pair differs. Both matchers must also stay fast on long names
// with many "*": a run that takes longer than libFuzzer's timeout is a
// finding.
//
// Input: the mask, a zero byte, then the name. Each byte becomes one code
// unit; bytes from 0x80 on become letters beyond ASCII (U+0100 on), which
// case folding must leave alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "archive/select/glob_mask.h"
#include "base/name_case.h"
#include "morvane/za_str_func.h"

namespace {

// The reference is quadratic in memory: longer inputs only meet the timeout.
constexpr size_t kReferenceCells = size_t{1} << 22;

char16_t CodeUnit(uint8_t byte) {
  return byte < 0x80 ? char16_t{byte} : static_cast<char16_t>(0x100 + byte);
}

std::u16string CodeUnits(const uint8_t* begin, const uint8_t* end) {
  std::u16string text;
  for (const uint8_t* p = begin; p != end; ++p)
    if (*p != 0) text.push_back(CodeUnit(*p));
  return text;
}

char16_t Folded(char16_t c, bool ignoreCase) {
  return ignoreCase && c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

// The matcher's rules as a table over (name position, mask position):
//   - a call (the start, and the mask after each "*") that sees exactly
//     "*.*" left in the mask matches;
//   - exactly "*" left in the mask matches;
//   - at the name's end only the mask's end matches;
//   - a "*" lets a call go on from every later position of the name except
//     the end itself; "?" takes any one code unit; others compare.
bool ReferenceMatch(const std::u16string& name, const std::u16string& mask, bool ignoreCase) {
  const size_t n = name.size();
  const size_t m = mask.size();
  const std::u16string_view maskView = mask;
  // loop[i][j]: the loop at name i, mask j; call[i][j]: a call there;
  // anyCall[i][j]: a call at some name position i..n-1 with mask j.
  std::vector<char> loop((n + 1) * (m + 2)), call(loop.size()), anyCall(loop.size());
  auto at = [m](size_t i, size_t j) { return i * (m + 2) + j; };
  for (size_t i = n + 1; i-- > 0;) {
    for (size_t j = m + 1; j-- > 0;) {
      bool result;
      if (j == m + 1) {
        result = false;  // past the mask's end: never reached
      } else if (maskView.substr(j) == u"*") {
        result = true;
      } else if (i == n) {
        result = j == m;
      } else if (j == m) {
        result = false;
      } else if (mask[j] == u'*') {
        result = anyCall[at(i, j + 1)] != 0;
      } else if (mask[j] == u'?' || Folded(name[i], ignoreCase) == Folded(mask[j], ignoreCase)) {
        result = loop[at(i + 1, j + 1)] != 0;
      } else {
        result = false;
      }
      loop[at(i, j)] = result;
      call[at(i, j)] = maskView.substr(std::min(j, m)) == u"*.*" || result;
      anyCall[at(i, j)] = i < n && (call[at(i, j)] != 0 || anyCall[at(i + 1, j)] != 0);
    }
  }
  return call[at(0, 0)] != 0;
}

// Longer inputs only meet the timeout: the regular expression's compiler
// recurses over the mask.
constexpr size_t kLongestGlobReference = 48;

// A character as the glob masks compare it: one separator, letters folded
// with ignoreCase.
wchar_t GlobCompared(char16_t c, bool ignoreCase) {
  if (c == u'\\') c = u'/';
  return static_cast<wchar_t>(ignoreCase ? morvane::FoldedNameLetter(c) : c);
}

std::wstring Escaped(wchar_t c) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  return {L'\\',       L'u', kHex[(c >> 12) & 15], kHex[(c >> 8) & 15], kHex[(c >> 4) & 15],
          kHex[c & 15]};
}

// A glob class's members [begin, end) as the body of a regular expression's
// class: single characters and ranges, a reversed range left out.
std::wstring ClassBody(const std::wstring& mask, size_t begin, size_t end) {
  std::wstring body;
  for (size_t p = begin; p < end;) {
    const wchar_t low = mask[p];
    wchar_t high = low;
    if (p + 2 < end && mask[p + 1] == L'-') {
      high = mask[p + 2];
      p += 3;
    } else {
      ++p;
    }
    if (low <= high) body += Escaped(low) + L"-" + Escaped(high);
  }
  return body;
}

// The glob mask's rules as a regular expression over the compared
// characters: "*" any run, "?" any one, a class up to the first "]" after
// its first member, anything else (an unclosed "[" too) itself.
std::wstring GlobPattern(const std::wstring& mask) {
  std::wstring pattern;
  for (size_t i = 0; i < mask.size(); ++i) {
    const wchar_t c = mask[i];
    if (c == L'*') {
      pattern += L"[\\s\\S]*";
      continue;
    }
    if (c == L'?') {
      pattern += L"[\\s\\S]";
      continue;
    }
    const bool negated =
        c == L'[' && i + 1 < mask.size() && (mask[i + 1] == L'!' || mask[i + 1] == L'^');
    const size_t members = i + 1 + (negated ? 1 : 0);
    const size_t close = c == L'[' ? mask.find(L']', members + 1) : std::wstring::npos;
    if (close == std::wstring::npos) {
      pattern += Escaped(c);
      continue;
    }
    const std::wstring body = ClassBody(mask, members, close);
    if (body.empty()) {
      pattern += negated ? L"[\\s\\S]" : L"[^\\s\\S]";
    } else {
      pattern += (negated ? L"[^" : L"[") + body + L"]";
    }
    i = close;
  }
  return pattern;
}

bool GlobReferenceMatch(const std::u16string& name, const std::u16string& mask, bool ignoreCase) {
  std::wstring comparedName, comparedMask;
  for (char16_t c : name) comparedName.push_back(GlobCompared(c, ignoreCase));
  for (char16_t c : mask) comparedMask.push_back(GlobCompared(c, ignoreCase));
  // Thompson's automaton: polynomial, whatever the stars.
  const std::wregex expression(GlobPattern(comparedMask),
                               std::regex::ECMAScript | std::regex_constants::__polynomial);
  return std::regex_match(comparedName, expression);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  const uint8_t* split = std::find(data, end, uint8_t{0});
  const std::u16string mask = CodeUnits(data, split);
  const std::u16string name = CodeUnits(split == end ? end : split + 1, end);
  for (const bool ignoreCase : {true, false}) {
    const bool matched = morvane::IsStrMatchPattern(name.c_str(), mask.c_str(), ignoreCase);
    if ((name.size() + 1) * (mask.size() + 2) <= kReferenceCells &&
        matched != ReferenceMatch(name, mask, ignoreCase))
      __builtin_trap();
    const bool globMatched = morvane::TGlobMask(mask, ignoreCase).Matches(name);
    if (mask.size() <= kLongestGlobReference && name.size() <= 4 * kLongestGlobReference &&
        globMatched != GlobReferenceMatch(name, mask, ignoreCase))
      __builtin_trap();
  }
  return 0;
}
