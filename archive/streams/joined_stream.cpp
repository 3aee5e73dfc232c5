/*
 * Serves reads over a set of files by turning one logical position into a file index and an offset
 * within that file. The constructor measures the files once to build a table of start offsets,
 * which Read, Seek and Size then rely on. Seek moves only the logical position; a file is reopened
 * when a read reaches it.
 */
#include "archive/streams/joined_stream.h"

#include <algorithm>
#include <utility>

#include "base/checked_math.h"
#include "morvane/exception.h"

namespace morvane {

TJoinedFileStream::TJoinedFileStream(Platform& APlatform, std::vector<std::u16string> FileNames,
                                     uint16_t Mode)
    : platform_(APlatform), fileNames_(std::move(FileNames)), mode_(Mode) {
  starts_.push_back(0);
  for (const std::u16string& name : fileNames_) {
    int64_t end = 0;
    if (!CheckedAdd(starts_.back(), TFileStream(platform_, name, mode_).Size(), end)) {
      throw EReadError();
    }
    starts_.push_back(end);
  }
}

TJoinedFileStream::~TJoinedFileStream() = default;

size_t TJoinedFileStream::PartIndexOf(int64_t Position) const {
  // The last file whose start is at or before Position.
  const auto after = std::upper_bound(starts_.begin(), starts_.end() - 1, Position);
  // With sizes 10, 0 and 5 the starts are 0, 10, 10 and 15, and position 10 gives index 2: an
  // empty file is passed over for the one that holds the byte.
  return static_cast<size_t>(after - starts_.begin()) - 1;
}

TFileStream& TJoinedFileStream::PartAt(size_t Index) {
  if (!open_ || openIndex_ != Index) {
    // Closing first keeps at most one handle open, and if the next open throws, open_ stays null,
    // so a later call tries again.
    open_.reset();
    open_ = std::make_unique<TFileStream>(platform_, fileNames_[Index], mode_);
    openIndex_ = Index;
  }
  return *open_;
}

int64_t TJoinedFileStream::Read(void* Buffer, int64_t Count) {
  auto* out = static_cast<unsigned char*>(Buffer);
  int64_t done = 0;
  while (done < Count && position_ < Size()) {
    const size_t index = PartIndexOf(position_);
    TFileStream& part = PartAt(index);
    part.SetPosition(position_ - starts_[index]);
    const int64_t wanted = std::min(Count - done, starts_[index + 1] - position_);
    const int64_t n = part.Read(out + done, wanted);
    if (n <= 0) break;
    done += n;
    position_ += n;
  }
  return done;
}

int64_t TJoinedFileStream::Write(const void*, int64_t) { return 0; }

int64_t TJoinedFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  position_ = SeekTarget(position_, Offset, Origin);
  return position_;
}

void TJoinedFileStream::SetSize(int64_t) { throw EWriteError(); }

}  // namespace morvane
