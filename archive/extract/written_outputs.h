// The files an extraction batch has written, and the items that wrote
// them. Two items of one archive may come to one file: names that only
// differ in case on a system that ignores case, names that decode alike,
// or one name stored twice. The later item would replace the earlier one
// (or be kept out as if the file had been there before); it fails instead,
// as a collision.
#pragma once

#include <string>
#include <unordered_map>

namespace morvane {

class TWrittenOutputs {
 public:
  // Path was written for the item ItemName.
  void Add(const std::u16string& Path, const std::u16string& ItemName);
  // The item that wrote Path in this batch, or null. Paths are compared
  // with their Latin, Greek and Cyrillic letters folded: on a system that
  // tells case apart, a path of another case is another file, which the
  // caller found missing.
  const std::u16string* WrittenBy(const std::u16string& Path) const;

 private:
  std::unordered_map<std::u16string, std::u16string> items_;
};

}  // namespace morvane
