#include "archive/extract/written_outputs.h"

namespace morvane {

namespace {

// A system that ignores case ignores it beyond ASCII too: the capitals of
// Latin-1, Greek and Cyrillic, the scripts of the code pages names come
// from, are folded to their small letters (enough to tell "ПРИВЕТ.txt" and
// "привет.txt" one file there).
char16_t FoldedLetter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'\u00C0' && c <= u'\u00DE' && c != u'\u00D7') ||
      (c >= u'\u0391' && c <= u'\u03AB' && c != u'\u03A2') || (c >= u'\u0410' && c <= u'\u042F'))
    return static_cast<char16_t>(c + 0x20);
  if (c >= u'\u0400' && c <= u'\u040F') return static_cast<char16_t>(c + 0x50);
  return c;
}

std::u16string Folded(std::u16string path) {
  for (char16_t& c : path) c = FoldedLetter(c);
  return path;
}

}  // namespace

void TWrittenOutputs::Add(const std::u16string& Path, const std::u16string& ItemName) {
  items_.insert_or_assign(Folded(Path), ItemName);
}

const std::u16string* TWrittenOutputs::WrittenBy(const std::u16string& Path) const {
  const auto found = items_.find(Folded(Path));
  return found == items_.end() ? nullptr : &found->second;
}

}  // namespace morvane
