// The files an extraction batch has written, and the items that wrote
// them. Two items of one archive may come to one file: names that only
// differ in case on a system that ignores case, names that decode alike,
// or one name stored twice. The later item would replace the earlier one
// (or be kept out as if the file had been there before); it fails instead,
// as a collision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace morvane {

class TWrittenOutputs {
 public:
  // Room for Count outputs, which a batch of Count items may write.
  void Reserve(std::size_t Count) { items_.reserve(Count); }
  // Path was written for item ItemNo.
  void Add(const std::u16string& Path, int32_t ItemNo);
  // The item that wrote Path in this batch, or nothing. Paths are compared
  // with their Latin, Greek and Cyrillic letters folded: on a system that
  // tells case apart, a path of another case is another file, which the
  // caller found missing.
  std::optional<int32_t> WrittenBy(const std::u16string& Path) const;

 private:
  std::unordered_map<std::u16string, int32_t> items_;
};

}  // namespace morvane
