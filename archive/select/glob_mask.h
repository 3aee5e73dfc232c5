// TGlobMask: a mask as zaunzip and morvane::zip take it, with unzip's
// wildcards, matched against an item's whole stored name:
//   *      any run of characters, also across folders, also none;
//   ?      one character;
//   [...]  one character of a class: "[abc]", ranges "[a-c]", and "[!a]" or
//          "[^a]" for one not in it. The first character after "[" (or
//          after "!" or "^") belongs to the class even when it is "]", so
//          "[[]" and "[]]" match a bracket itself, and "-" first or last is
//          itself. A "[" without its "]" is a plain character.
// Everything else matches itself. "/" and "\" are one character, the folder
// separator, in the mask, the classes and the name alike. A character is a
// code point: a surrogate pair counts as one.
//
// With IgnoreCase, letters are folded as a system that ignores the case of
// file names folds them (base/name_case.h), a class's range bounds too.
//
// The match runs in time bounded by the name's length times the mask's,
// without recursion, however many "*" a hostile mask holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class TGlobMask {
 public:
  TGlobMask(std::u16string_view Mask, bool IgnoreCase);

  bool Matches(std::u16string_view Name) const;

 private:
  enum class TKind { kStar, kAny, kChar, kClass, kNegatedClass };
  // A class's ranges are ranges_[First, First + Count).
  struct TToken {
    TKind Kind;
    char32_t Char = 0;  // kChar's, as compared
    size_t First = 0;
    size_t Count = 0;
  };
  struct TRange {
    char32_t Low;
    char32_t High;
  };

  // Parses the class that starts after the "[" at Start; false when it has
  // no closing "]". Next is then just after it.
  bool ParseClass(std::u16string_view Mask, size_t Start, size_t& Next);
  bool TokenMatches(const TToken& Token, char32_t C) const;
  // C as compared: the separator one character, letters folded with
  // IgnoreCase.
  char32_t Compared(char32_t C) const;

  bool ignoreCase_;
  std::vector<TToken> tokens_;
  std::vector<TRange> ranges_;
};

}  // namespace morvane
