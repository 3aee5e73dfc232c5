// TStringArena: storage for many short strings, filled block by block so
// that a large name index costs a few allocations rather than one per name.
// Blocks never move: a stored string stays valid, where it is, until Clear.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace morvane {

class TStringArena {
 public:
  // A copy of S, valid until Clear.
  std::u16string_view Append(std::u16string_view S);
  void Clear();

 private:
  char16_t* NewBlock(size_t Chars);

  std::vector<std::unique_ptr<char16_t[]>> FBlocks;
  char16_t* FFree = nullptr;  // the unused end of the current block
  size_t FRoom = 0;
};

}  // namespace morvane
