// TStringArena: many short strings stored one after another in one buffer
// and addressed by position, so that a large name index costs no
// allocation per string. Storage is only reclaimed by Clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

class TStringArena {
 public:
  struct TRef {
    size_t Offset = 0;
    uint32_t Length = 0;
  };

  // Views handed out before an Append may be invalidated by it.
  TRef Append(std::u16string_view S) {
    const TRef ref{FChars.size(), static_cast<uint32_t>(S.size())};
    FChars.append(S);
    return ref;
  }
  std::u16string_view View(TRef Ref) const {
    return std::u16string_view(FChars).substr(Ref.Offset, Ref.Length);
  }
  void Clear() { FChars.clear(); }

 private:
  std::u16string FChars;
};

}  // namespace morvane
