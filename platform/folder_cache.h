// The folders that confined creation keeps open for the calls given one
// ConfinedFolders, so that the next file in a folder already open costs one
// system call. Keys name a folder by its base and the components below it:
// BaseKey(base), then ChildKey(parent, component) for each level.
//
// At most kMaxFolders are kept; past that the least recently used one goes.
// Using a folder marks every folder above it as used after it, so a folder
// is never dropped before the folders kept below it: what is kept is always
// whole ways down from a base. A cache that keeps nothing serves the calls
// given none. The platform decides whether a kept folder may still be
// trusted (it checks it on POSIX, it holds it in place on Windows).
// Thread-safe: the threads of one batch share its cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "platform/path_components.h"

namespace morvane {

template <typename Folder, typename Char, Char kSeparator>
class FolderCache {
 public:
  using Key = std::basic_string<Char>;
  static constexpr size_t kMaxFolders = 64;
  // Deeper folders are walked each time: keeping them would hold the whole
  // way open.
  static constexpr size_t kMaxKeptDepth = 32;

  static Key BaseKey(std::basic_string_view<Char> base) {
    Key key(base);
    key.push_back(Char(0));
    return key;
  }
  static Key ChildKey(const Key& parent, std::basic_string_view<Char> component) {
    Key key = parent;
    key.push_back(kSeparator);
    key.append(component);
    return key;
  }

  // A folder on the way down a name: its component, the name up to it as
  // errors show it, and its key.
  template <typename NameChar>
  struct Step {
    std::basic_string_view<NameChar> name;
    std::basic_string_view<NameChar> shown;
    Key key;
  };

  // The folders of name (separated by separator) below the base of baseKey;
  // toKey turns a component into the key's characters.
  template <typename NameChar, typename ToKey>
  static std::vector<Step<NameChar>> StepsOf(const Key& baseKey,
                                             std::basic_string_view<NameChar> name,
                                             NameChar separator, ToKey toKey) {
    std::vector<Step<NameChar>> steps;
    Key key = baseKey;
    ForEachComponent(name, separator, [&](std::basic_string_view<NameChar> component, size_t end) {
      key = ChildKey(key, toKey(component));
      steps.push_back({component, name.substr(0, end), key});
      return true;
    });
    return steps;
  }

  // Keeping: folders are kept until the cache is destroyed, which closes
  // them (those in use close when their users let go); else none is.
  explicit FolderCache(bool keeping) : keeping_(keeping) {}
  bool Keeping() const { return keeping_; }

  // The folder kept under key, marked as used with the folders above it;
  // nullptr when none is.
  std::shared_ptr<Folder> Find(const Key& key) EXCLUDES(mutex_) {
    if (!keeping_) return nullptr;
    const TMutexLock lock(mutex_);
    const auto found = kept_.find(key);
    if (found == kept_.end()) return nullptr;
    MarkUsed(key);
    return found->second.folder;
  }

  // Keeps folder under key.
  void Keep(const Key& key, std::shared_ptr<Folder> folder) EXCLUDES(mutex_) {
    if (!keeping_) return;
    const TMutexLock lock(mutex_);
    kept_[key].folder = std::move(folder);
    MarkUsed(key);
    if (kept_.size() > kMaxFolders) DropLeastRecentlyUsed();
  }

  // Drops the folder kept under key and every folder kept below it.
  void Forget(const Key& key) EXCLUDES(mutex_) {
    const TMutexLock lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end();) {
      const bool below = it->first.size() > key.size() && it->first[key.size()] == kSeparator &&
                         it->first.compare(0, key.size(), key) == 0;
      it = it->first == key || below ? kept_.erase(it) : std::next(it);
    }
  }

 private:
  struct Kept {
    std::shared_ptr<Folder> folder;
    uint64_t lastUse = 0;
  };

  // The key of the folder above key, or an empty key above a base.
  static Key ParentKey(const Key& key) {
    const size_t baseEnd = key.find(Char(0));
    const size_t cut = key.rfind(kSeparator);
    return cut == Key::npos || cut < baseEnd ? Key() : key.substr(0, cut);
  }

  void MarkUsed(Key key) REQUIRES(mutex_) {
    for (; !key.empty(); key = ParentKey(key)) {
      const auto kept = kept_.find(key);
      if (kept != kept_.end()) kept->second.lastUse = ++clock_;
    }
  }

  void DropLeastRecentlyUsed() REQUIRES(mutex_) {
    auto oldest = kept_.begin();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    kept_.erase(oldest);
  }

  const bool keeping_;
  TMutex mutex_;
  uint64_t clock_ GUARDED_BY(mutex_) = 0;
  std::unordered_map<Key, Kept> kept_ GUARDED_BY(mutex_);
};

}  // namespace morvane
