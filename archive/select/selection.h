// TZASelection: the items of a directory chosen for a batch, by number, in
// directory order. The choice belongs to whoever made it (a batch, or the
// component's tags), never to the directory, which threads share read-only.
#pragma once

#include <cstdint>
#include <vector>

namespace morvane {

class TZASelection {
 public:
  TZASelection() = default;
  // Exactly ItemNo.
  static TZASelection Of(int32_t ItemNo);

  const std::vector<int32_t>& Items() const { return items_; }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool Contains(int32_t ItemNo) const;
  // ItemNo, which comes after every item held (a search finds items in
  // directory order).
  void Append(int32_t ItemNo) { items_.push_back(ItemNo); }
  // ItemNo in its place, once.
  void Add(int32_t ItemNo);
  void Clear() { items_.clear(); }

 private:
  std::vector<int32_t> items_;
};

}  // namespace morvane
