#include "archive/directory/string_arena.h"

#include <algorithm>

namespace morvane {

namespace {
// 64 KiB: large enough to make allocations rare, small enough that a small
// archive's directory stays small.
constexpr size_t kBlockBytes = 65536;
}  // namespace

template <class CharT>
CharT* TBasicStringArena<CharT>::NewBlock(size_t Chars) {
  FBlocks.push_back(std::make_unique_for_overwrite<CharT[]>(Chars));
  return FBlocks.back().get();
}

template <class CharT>
std::basic_string_view<CharT> TBasicStringArena<CharT>::Append(std::basic_string_view<CharT> S) {
  constexpr size_t kBlockChars = kBlockBytes / sizeof(CharT);
  if (S.empty()) return {};
  CharT* target;
  if (S.size() > kBlockChars) {
    // A string longer than a block gets one of its own; the current block
    // keeps its room for the strings that follow.
    target = NewBlock(S.size());
  } else {
    if (S.size() > FRoom) {
      FFree = NewBlock(kBlockChars);
      FRoom = kBlockChars;
    }
    target = FFree;
    FFree += S.size();
    FRoom -= S.size();
  }
  std::copy(S.begin(), S.end(), target);
  return {target, S.size()};
}

template <class CharT>
void TBasicStringArena<CharT>::Clear() {
  FBlocks.clear();
  FFree = nullptr;
  FRoom = 0;
}

template class TBasicStringArena<char16_t>;
template class TBasicStringArena<char>;

}  // namespace morvane
