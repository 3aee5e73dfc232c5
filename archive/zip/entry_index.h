// TEntryIndex: a reader's entries in directory order, made when first asked
// for. A batch over a million entries then holds none of them (each callback
// gets one made for its item), and the names are indexed only at the first
// search: an index of a million names costs more than their listing.
//
// Not thread-safe, as the Reader that owns it.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvane/zip.h"

namespace morvane::zip {

class TEntryIndex {
 public:
  // Makes entry Index from the directory.
  using TMaker = std::function<Entry(std::size_t Index)>;

  void Reset(std::size_t Count, TMaker Make) {
    count_ = Count;
    make_ = std::move(Make);
  }
  std::size_t Size() const { return count_; }

  // Every entry; made at the first call, then kept.
  const std::vector<Entry>& All() const {
    if (entries_.size() != count_) {
      entries_.reserve(count_);
      // From where a call that failed (memory) left off.
      for (std::size_t i = entries_.size(); i < count_; ++i) entries_.push_back(make_(i));
    }
    return entries_;
  }

  // Entry Index: the kept one once All() has made them, else one made into
  // Scratch.
  const Entry& At(std::size_t Index, Entry& Scratch) const {
    if (entries_.size() == count_) return entries_[Index];
    Scratch = make_(Index);
    return Scratch;
  }

  // The first entry named exactly Name; null when there is none.
  const Entry* Find(std::string_view Name) const {
    const std::vector<Entry>& entries = All();
    if (byName_.empty()) {
      byName_.reserve(entries.size());
      // emplace keeps the first entry of a name.
      for (std::size_t i = 0; i < entries.size(); ++i) byName_.emplace(entries[i].name(), i);
    }
    const auto found = byName_.find(Name);
    return found == byName_.end() ? nullptr : &entries[found->second];
  }

 private:
  std::size_t count_ = 0;
  TMaker make_;
  mutable std::vector<Entry> entries_;
  // Keys are views of the entries' names: entries_ never changes once made.
  mutable std::unordered_map<std::string_view, std::size_t> byName_;
};

}  // namespace morvane::zip
