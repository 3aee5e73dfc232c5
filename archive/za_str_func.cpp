/*
 * Changes the case of ASCII letters only, by their 0x20 bit; other characters and the length stay
 * the same.
 */
#include "archive/za_str_func.h"

namespace morvane {

std::u16string ZALowerCase(std::u16string S) {
  for (char16_t& c : S) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c | 0x20);
  }
  return S;
}

std::u16string ZAUpperCase(std::u16string S) {
  for (char16_t& c : S) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c & ~0x20);
  }
  return S;
}

}  // namespace morvane
