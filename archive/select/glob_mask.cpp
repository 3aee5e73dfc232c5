#include "archive/select/glob_mask.h"

#include <algorithm>

#include "base/name_case.h"

namespace morvane {

namespace {

constexpr size_t kNoStar = static_cast<size_t>(-1);

// The code point at Pos of Text, and in Length the code units it takes. A
// lone surrogate is a character of its own.
char32_t CodePointAt(std::u16string_view Text, size_t Pos, size_t& Length) {
  const char16_t c = Text[Pos];
  if (c >= 0xD800 && c <= 0xDBFF && Pos + 1 < Text.size() && Text[Pos + 1] >= 0xDC00 &&
      Text[Pos + 1] <= 0xDFFF) {
    Length = 2;
    return 0x10000 + ((char32_t{c} - 0xD800) << 10) + (char32_t{Text[Pos + 1]} - 0xDC00);
  }
  Length = 1;
  return c;
}

}  // namespace

TGlobMask::TGlobMask(std::u16string_view Mask, bool IgnoreCase) : ignoreCase_(IgnoreCase) {
  for (size_t i = 0; i < Mask.size();) {
    size_t length = 1;
    const char32_t c = CodePointAt(Mask, i, length);
    if (c == u'*') {
      // A run of stars is one star.
      if (tokens_.empty() || tokens_.back().Kind != TKind::kStar) tokens_.push_back({TKind::kStar});
      ++i;
    } else if (c == u'?') {
      tokens_.push_back({TKind::kAny});
      ++i;
    } else if (c != u'[' || !ParseClass(Mask, i + 1, i)) {
      tokens_.push_back({TKind::kChar, Compared(c)});
      i += length;
    }
  }
}

bool TGlobMask::ParseClass(std::u16string_view Mask, size_t Start, size_t& Next) {
  size_t i = Start;
  const bool negated = i < Mask.size() && (Mask[i] == u'!' || Mask[i] == u'^');
  if (negated) ++i;
  const size_t membersStart = i;
  const size_t first = ranges_.size();
  while (i < Mask.size()) {
    size_t length = 1;
    const char32_t low = CodePointAt(Mask, i, length);
    if (low == u']' && i > membersStart) {
      tokens_.push_back(
          {negated ? TKind::kNegatedClass : TKind::kClass, 0, first, ranges_.size() - first});
      Next = i + 1;
      return true;
    }
    i += length;
    char32_t high = low;
    if (i + 1 < Mask.size() && Mask[i] == u'-' && Mask[i + 1] != u']') {
      high = CodePointAt(Mask, i + 1, length);
      i += 1 + length;
    }
    ranges_.push_back({Compared(low), Compared(high)});
  }
  ranges_.resize(first);
  return false;
}

char32_t TGlobMask::Compared(char32_t C) const {
  if (C == u'\\') return u'/';
  if (ignoreCase_ && C <= 0xFFFF) return FoldedNameLetter(static_cast<char16_t>(C));
  return C;
}

bool TGlobMask::TokenMatches(const TToken& Token, char32_t C) const {
  switch (Token.Kind) {
    case TKind::kAny:
      return true;
    case TKind::kChar:
      return Compared(C) == Token.Char;
    case TKind::kClass:
    case TKind::kNegatedClass: {
      const char32_t c = Compared(C);
      const auto begin = ranges_.begin() + static_cast<std::ptrdiff_t>(Token.First);
      const bool in =
          std::any_of(begin, begin + static_cast<std::ptrdiff_t>(Token.Count),
                      [c](const TRange& range) { return range.Low <= c && c <= range.High; });
      return in != (Token.Kind == TKind::kNegatedClass);
    }
    case TKind::kStar:
      break;
  }
  return false;
}

// Every token but a star takes exactly one character, so when the part
// after the last star fails, only a longer run for that star can help: one
// resume point is enough, and the match is that of the full search.
bool TGlobMask::Matches(std::u16string_view Name) const {
  size_t t = 0;
  size_t s = 0;
  size_t starToken = kNoStar;  // the token after the last star
  size_t starName = 0;         // where the run that star takes ends now
  for (;;) {
    if (t < tokens_.size() && tokens_[t].Kind == TKind::kStar) {
      if (++t == tokens_.size()) return true;
      starToken = t;
      starName = s;
      continue;
    }
    if (t == tokens_.size() && s == Name.size()) return true;
    size_t length = 1;
    if (t < tokens_.size() && s < Name.size() &&
        TokenMatches(tokens_[t], CodePointAt(Name, s, length))) {
      s += length;
      ++t;
      continue;
    }
    if (starToken == kNoStar || starName == Name.size()) return false;
    CodePointAt(Name, starName, length);
    starName += length;
    s = starName;
    t = starToken;
  }
}

}  // namespace morvane
