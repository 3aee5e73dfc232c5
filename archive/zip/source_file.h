// A caller's Source (and an archive in memory, which is one) as the files
// the engine reads archives from. Each handle is a TFileStream over a file
// of its own that reads the source at its own position, so that the
// buffering of a file's small reads (a directory's headers and names)
// serves a source as well, and any number of handles read one source.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "archive/reader/archive_reader.h"
#include "morvane/zip.h"

namespace morvane::zip {

// Bytes in memory, read where they are; any thread may read them.
class TMemorySource final : public Source {
 public:
  explicit TMemorySource(std::span<const std::byte> Data) : data_(Data) {}

  std::uint64_t size() const override { return data_.size(); }
  std::size_t read_at(std::uint64_t offset, std::span<std::byte> buffer) override;
  bool concurrent() const noexcept override { return true; }

 private:
  std::span<const std::byte> data_;
};

// The handles on a source: for another thread only when the source may be
// read from several threads at once.
class TSourceHandles final : public TZAStreamHandles {
 public:
  // ASource must outlive the handles and every stream they give.
  explicit TSourceHandles(Source& ASource) : source_(ASource) {}

  std::unique_ptr<TStream> OpenHandle(bool ForAnotherThread) override;

 private:
  Source& source_;
};

}  // namespace morvane::zip
