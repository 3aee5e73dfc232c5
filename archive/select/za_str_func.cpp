#include "morvane/za_str_func.h"

#include <algorithm>

namespace morvane {

std::u16string ZALowerCase(std::u16string S) {
  for (char16_t& c : S) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c | 0x20);
  }
  return S;
}

std::u16string_view ZALowerCaseView(std::u16string_view S, std::u16string& Scratch) {
  const auto upper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
  if (std::none_of(S.begin(), S.end(), upper)) return S;
  Scratch = ZALowerCase(std::u16string(S));
  return Scratch;
}

std::u16string ZAUpperCase(std::u16string S) {
  for (char16_t& c : S) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c & ~0x20);
  }
  return S;
}

namespace {

char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c | 0x20) : c;
}

bool SameChar(char16_t a, char16_t b, bool ignoreCase) {
  return ignoreCase ? FoldAscii(a) == FoldAscii(b) : a == b;
}

bool IsExactly(const char16_t* p, std::u16string_view text) {
  for (char16_t c : text) {
    if (*p != c) return false;
    ++p;
  }
  return *p == 0;
}

}  // namespace

// The matcher's rules: a "*" that is not the pattern's last character
// absorbs a run that leaves at least one name character for the rest of the
// pattern; a pattern (or the rest after a "*") that is exactly "*.*" matches
// anything. The backtracking search these rules describe is run here with a
// single resume point: when the part after a later "*" cannot match, no
// longer run absorbed by an earlier "*" can help, because the later "*"
// reached from an earlier position already had every choice open to it. So
// the result is that of the full search, in time bounded by name length
// times pattern length and with no recursion a hostile mask could deepen.
bool IsStrMatchPattern(const char16_t* StrPtr, const char16_t* PatternPtr, bool bIgnoreCase) {
  if (IsExactly(PatternPtr, WildCardAnyFile)) return true;
  const char16_t* s = StrPtr;
  const char16_t* p = PatternPtr;
  const char16_t* resumePattern = nullptr;  // just after the last "*"
  const char16_t* resumeStr = nullptr;      // where that "*" run ends now
  for (;;) {
    if (p[0] == WildCardMultipleChar && p[1] == 0) return true;
    bool step = false;
    if (*s != 0) {
      if (*p == WildCardMultipleChar) {
        if (IsExactly(p + 1, WildCardAnyFile)) return true;
        resumePattern = ++p;
        resumeStr = s;
        continue;
      }
      step = *p == WildCardSingleChar || (*p != 0 && SameChar(*s, *p, bIgnoreCase));
    } else if (*p == 0) {
      return true;
    }
    if (step) {
      ++s;
      ++p;
      continue;
    }
    // Let the last "*" absorb one more character, as long as one is left
    // for the rest of the pattern.
    if (resumePattern == nullptr || *++resumeStr == 0) return false;
    s = resumeStr;
    p = resumePattern;
  }
}

bool ZAHasWildCards(const std::u16string& Mask) {
  return Mask.find_first_of(u"*?") != std::u16string::npos;
}

bool ZAIsStrMatchPattern(const std::u16string& Str, const std::u16string& Pattern) {
  return IsStrMatchPattern(Str.c_str(), Pattern.c_str(), true);
}

namespace {

bool IsPathDelimiter(char16_t c) { return c == u'\\' || c == u':'; }

// Index just after the last "\" or ":", 0 when there is none.
size_t NamePartStart(const std::u16string& FileName) {
  size_t i = FileName.size();
  while (i > 0 && !IsPathDelimiter(FileName[i - 1])) --i;
  return i;
}

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::u16string ExtractFileName(const std::u16string& FileName) {
  return FileName.substr(NamePartStart(FileName));
}

std::u16string ExtractFilePath(const std::u16string& FileName) {
  return FileName.substr(0, NamePartStart(FileName));
}

std::u16string ExtractFileExt(const std::u16string& FileName) {
  for (size_t i = FileName.size(); i > 0; --i) {
    const char16_t c = FileName[i - 1];
    if (c == u'.') return FileName.substr(i - 1);
    if (IsPathDelimiter(c)) break;
  }
  return {};
}

std::u16string ExtractFileDrive(const std::u16string& FileName) {
  if (FileName.size() >= 2 && FileName[1] == u':' && IsAsciiLetter(FileName[0]))
    return FileName.substr(0, 2);
  if (FileName.size() >= 2 && FileName[0] == u'\\' && FileName[1] == u'\\') {
    // "\\server\share": stop at the separator after the share name.
    size_t separators = 0;
    size_t i = 2;
    for (; i < FileName.size(); ++i) {
      if (FileName[i] == u'\\' && ++separators == 2) break;
    }
    return FileName.substr(0, i);
  }
  return {};
}

}  // namespace morvane
