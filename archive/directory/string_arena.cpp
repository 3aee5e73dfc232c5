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
CharT* TBasicStringArena<CharT>::Allocate(size_t Count) {
  constexpr size_t kBlockChars = kBlockBytes / sizeof(CharT);
  // A string longer than a block gets one of its own; the current block
  // keeps its room for the strings that follow.
  if (Count > kBlockChars) return NewBlock(Count);
  if (Count > FRoom) {
    FFree = NewBlock(kBlockChars);
    FRoom = kBlockChars;
  }
  CharT* target = FFree;
  FFree += Count;
  FRoom -= Count;
  return target;
}

template <class CharT>
std::basic_string_view<CharT> TBasicStringArena<CharT>::Append(std::basic_string_view<CharT> S) {
  if (S.empty()) return {};
  CharT* target = Allocate(S.size());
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
