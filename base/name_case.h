// How a system that ignores the case of file names folds their letters.
// Such a system ignores case beyond ASCII too: the capitals of Latin-1,
// Greek and Cyrillic, the scripts of the code pages names come from, are
// folded to their small letters (enough to tell "ПРИВЕТ.txt" and
// "привет.txt" one file there). Whatever compares names as such a system
// does folds them here, so that they agree.
#pragma once

namespace morvane {

constexpr char16_t FoldedNameLetter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'\u00C0' && c <= u'\u00DE' && c != u'\u00D7') ||
      (c >= u'\u0391' && c <= u'\u03AB' && c != u'\u03A2') || (c >= u'\u0410' && c <= u'\u042F'))
    return static_cast<char16_t>(c + 0x20);
  if (c >= u'\u0400' && c <= u'\u040F') return static_cast<char16_t>(c + 0x50);
  return c;
}

}  // namespace morvane
