#include "archive/string_arena.h"

#include <algorithm>

namespace morvane {

namespace {
// 64 KiB: large enough to make allocations rare, small enough that a small
// archive's index stays small.
constexpr size_t kBlockChars = 32768;
}  // namespace

char16_t* TStringArena::NewBlock(size_t Chars) {
  FBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(Chars));
  return FBlocks.back().get();
}

std::u16string_view TStringArena::Append(std::u16string_view S) {
  if (S.empty()) return {};
  char16_t* target;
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

void TStringArena::Clear() {
  FBlocks.clear();
  FFree = nullptr;
  FRoom = 0;
}

}  // namespace morvane
