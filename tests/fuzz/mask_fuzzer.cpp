// Matches a name against a mask with the engine's wildcard matcher and with
// a table-driven reference of the same rules, and with the glob masks of
// zaunzip and morvane::zip and a table of their full search, and aborts
// when either pair differs. Both matchers must also stay fast on long names
// with many "*": a run that takes longer than libFuzzer's timeout is a
// finding.
//
// Input: the mask, a zero byte, then the name. Each byte becomes one code
// unit; bytes from 0x80 on become letters beyond ASCII (U+0100 on), which
// the engine's case folding must leave alone, and for the glob masks
// letters of Latin-1 and Cyrillic, which theirs folds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// Bytes 0x80 to 0xBF: U+00C0 to U+00FF; 0xC0 on: U+0400 to U+043F.
char16_t GlobCodeUnit(uint8_t byte) {
  if (byte < 0x80) return byte;
  return static_cast<char16_t>(byte < 0xC0 ? 0x00C0 + (byte - 0x80) : 0x0400 + (byte - 0xC0));
}

std::u16string CodeUnits(const uint8_t* begin, const uint8_t* end,
                         char16_t (*unit)(uint8_t) = CodeUnit) {
  std::u16string text;
  for (const uint8_t* p = begin; p != end; ++p)
    if (*p != 0) text.push_back(unit(*p));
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

// A character as the glob masks compare it: one separator, letters folded
// with ignoreCase.
char16_t GlobCompared(char16_t c, bool ignoreCase) {
  if (c == u'\\') c = u'/';
  return ignoreCase ? morvane::FoldedNameLetter(c) : c;
}

// One element of a glob mask: "*", "?", a class of ranges (a reversed one
// holds nothing) or a character.
struct GlobElement {
  enum class Kind { kStar, kAny, kClass, kChar } kind;
  char16_t c = 0;
  bool negated = false;
  std::vector<std::pair<char16_t, char16_t>> ranges;

  bool Takes(char16_t x) const {
    if (kind == Kind::kAny) return true;
    if (kind == Kind::kChar) return x == c;
    const bool in = std::any_of(ranges.begin(), ranges.end(),
                                [x](const auto& r) { return r.first <= x && x <= r.second; });
    return in != negated;
  }
};

// The mask, its characters compared, as elements: a class runs up to the
// first "]" after its first member; an unclosed "[" is itself.
std::vector<GlobElement> GlobElements(const std::u16string& mask) {
  std::vector<GlobElement> elements;
  for (size_t i = 0; i < mask.size(); ++i) {
    const char16_t c = mask[i];
    if (c == u'*' || c == u'?') {
      elements.push_back(
          {c == u'*' ? GlobElement::Kind::kStar : GlobElement::Kind::kAny, 0, false, {}});
      continue;
    }
    const bool negated =
        c == u'[' && i + 1 < mask.size() && (mask[i + 1] == u'!' || mask[i + 1] == u'^');
    const size_t members = i + 1 + (negated ? 1 : 0);
    const size_t close = c == u'[' ? mask.find(u']', members + 1) : std::u16string::npos;
    if (close == std::u16string::npos) {
      elements.push_back({GlobElement::Kind::kChar, c, false, {}});
      continue;
    }
    GlobElement element{GlobElement::Kind::kClass, 0, negated, {}};
    for (size_t p = members; p < close;) {
      const bool range = p + 2 < close && mask[p + 1] == u'-';
      element.ranges.emplace_back(mask[p], mask[range ? p + 2 : p]);
      p += range ? 3 : 1;
    }
    elements.push_back(element);
    i = close;
  }
  return elements;
}

// The full search as a table: from name i, elements j on match when a
// star takes nothing or one more character, or the element takes name i.
bool GlobReferenceMatch(const std::u16string& name, const std::u16string& mask, bool ignoreCase) {
  std::u16string compared = name;
  for (char16_t& c : compared) c = GlobCompared(c, ignoreCase);
  std::u16string comparedMask = mask;
  for (char16_t& c : comparedMask) c = GlobCompared(c, ignoreCase);
  const std::vector<GlobElement> elements = GlobElements(comparedMask);
  const size_t n = compared.size();
  const size_t m = elements.size();
  std::vector<char> matches((n + 1) * (m + 1));
  auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
  matches[at(n, m)] = 1;
  for (size_t i = n + 1; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      const GlobElement& e = elements[j];
      if (e.kind == GlobElement::Kind::kStar) {
        matches[at(i, j)] = matches[at(i, j + 1)] || (i < n && matches[at(i + 1, j)]);
      } else {
        matches[at(i, j)] = i < n && e.Takes(compared[i]) && matches[at(i + 1, j + 1)];
      }
    }
  }
  return matches[at(0, 0)] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  const uint8_t* split = std::find(data, end, uint8_t{0});
  const std::u16string mask = CodeUnits(data, split);
  const std::u16string name = CodeUnits(split == end ? end : split + 1, end);
  const std::u16string globMask = CodeUnits(data, split, GlobCodeUnit);
  const std::u16string globName = CodeUnits(split == end ? end : split + 1, end, GlobCodeUnit);
  for (const bool ignoreCase : {true, false}) {
    const bool matched = morvane::IsStrMatchPattern(name.c_str(), mask.c_str(), ignoreCase);
    if ((name.size() + 1) * (mask.size() + 2) <= kReferenceCells &&
        matched != ReferenceMatch(name, mask, ignoreCase))
      __builtin_trap();
    const bool globMatched = morvane::TGlobMask(globMask, ignoreCase).Matches(globName);
    if ((globName.size() + 1) * (globMask.size() + 1) <= kReferenceCells &&
        globMatched != GlobReferenceMatch(globName, globMask, ignoreCase))
      __builtin_trap();
  }
  return 0;
}
