// Matches a name against a mask with the engine's wildcard matcher and with
// a table-driven reference of the same rules, and aborts when they differ.
// The engine's matcher must also stay fast on long names with many "*": a
// run that takes longer than libFuzzer's timeout is a finding.
//
// Input: the mask, a zero byte, then the name. Each byte becomes one code
// unit; bytes from 0x80 on become letters beyond ASCII (U+0100 on), which
// case folding must leave alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
  }
  return 0;
}
