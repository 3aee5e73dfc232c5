// TBasicStringArena: storage for many short strings, filled block by block
// so that a large directory's names, comments and extra fields cost a few
// allocations rather than one per string. Blocks never move: a stored string
// stays valid, where it is, until Clear.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace morvane {

template <class CharT>
class TBasicStringArena {
 public:
  // A copy of S, valid until Clear; an empty S gives an empty view.
  std::basic_string_view<CharT> Append(std::basic_string_view<CharT> S);
  // Room for Count characters in one piece, valid until Clear; REQUIRES:
  // Count > 0.
  CharT* Allocate(size_t Count);
  void Clear();

 private:
  CharT* NewBlock(size_t Chars);

  std::vector<std::unique_ptr<CharT[]>> FBlocks;
  CharT* FFree = nullptr;  // the unused end of the current block
  size_t FRoom = 0;
};

extern template class TBasicStringArena<char16_t>;
extern template class TBasicStringArena<char>;

// Names.
using TStringArena = TBasicStringArena<char16_t>;
// Stored bytes: names, comments and extra-field areas.
using TByteArena = TBasicStringArena<char>;

}  // namespace morvane
