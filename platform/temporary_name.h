// The names under which confined creation writes a file before it is
// complete: ".~za", twelve hexadecimal digits, ".tmp". The confined name
// check refuses every name of this form, in any case, so that no item of
// an archive can take one, meet one or be taken for one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

constexpr std::string_view kTemporaryPrefix = ".~za";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kTemporaryDigits = 12;
constexpr size_t kTemporaryNameLength =
    kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size();

// Why the confined name check refuses such a name.
constexpr std::u16string_view kTemporaryNameReason =
    u"names of this form are kept for the files written before an item is complete";

// A name of that form that no earlier call in the process gave, with digits
// an outsider cannot foresee.
std::string NewTemporaryName();

// Whether component has that form (ASCII letters in any case).
template <typename Char>
bool IsTemporaryName(std::basic_string_view<Char> component) {
  if (component.size() != kTemporaryNameLength) return false;
  const auto lower = [](Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + 32) : c; };
  const auto matches = [&](size_t at, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (lower(component[at + i]) != static_cast<Char>(text[i])) return false;
    }
    return true;
  };
  for (size_t i = 0; i < kTemporaryDigits; ++i) {
    const Char c = lower(component[kTemporaryPrefix.size() + i]);
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return matches(0, kTemporaryPrefix) &&
         matches(kTemporaryPrefix.size() + kTemporaryDigits, kTemporarySuffix);
}

}  // namespace morvane
