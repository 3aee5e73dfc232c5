#include "archive/zip/source_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#include "morvane/exception.h"
#include "morvane/platform.h"
#include "morvane/streams.h"
#include "morvane/utf.h"
#include "morvane/za_const.h"

namespace morvane::zip {

namespace {

// A source read as a file open for reading: its own position, the
// source's size, and nothing written. A failure of the source is a read
// error of the archive, with the source's reason in its message.
class TSourceFile final : public PlatformFile {
 public:
  explicit TSourceFile(Source& ASource) : source_(ASource) {}

  int64_t Read(void* buffer, int64_t count) override {
    if (count <= 0) return 0;
    std::size_t n = 0;
    try {
      n = source_.read_at(static_cast<std::uint64_t>(position_),
                          {static_cast<std::byte*>(buffer), static_cast<std::size_t>(count)});
    } catch (const std::exception& failure) {
      throw EStreamError(u"The archive cannot be read: " + FromUtf8(failure.what()),
                         neInvalidCheckSum);
    }
    // A source may not hand out more than was asked for.
    n = std::min(n, static_cast<std::size_t>(count));
    position_ += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent) target += position_;
    if (origin == TSeekOrigin::soEnd) target += Size();
    if (target < 0) return -1;
    position_ = target;
    return position_;
  }
  int64_t Size() override {
    // Beyond what a position can reach, the rest is out of reach anyway.
    return static_cast<int64_t>(
        std::min<std::uint64_t>(source_.size(), std::numeric_limits<int64_t>::max()));
  }
  bool SetSize(int64_t) override { return false; }
  bool SetLastWriteTime(int64_t) override { return false; }
  bool Flush() override { return true; }
  bool Close() override { return true; }
  bool SetAttributes(uint32_t) override { return false; }
  bool SetPermissions(uint32_t) override { return false; }
  bool Commit(TConfinedError& error) override {
    error = {TConfinedFailure::cfFile, u"A source is only read", 0};
    return false;
  }

 private:
  Source& source_;
  int64_t position_ = 0;
};

}  // namespace

Source::~Source() = default;

std::size_t TMemorySource::read_at(std::uint64_t offset, std::span<std::byte> buffer) {
  if (offset >= data_.size()) return 0;
  const std::size_t n = std::min<std::size_t>(buffer.size(), data_.size() - offset);
  std::memcpy(buffer.data(), data_.data() + offset, n);
  return n;
}

std::unique_ptr<TStream> TSourceHandles::OpenHandle(bool ForAnotherThread) {
  if (ForAnotherThread && !source_.concurrent()) return nullptr;
  return std::make_unique<TFileStream>(std::make_unique<TSourceFile>(source_), u"");
}

}  // namespace morvane::zip
