#include "archive/extract/memory_sink.h"

#include <algorithm>
#include <utility>

#include "archive/directory/dir_item.h"
#include "morvane/streams.h"

namespace morvane {

namespace {

// Room made at once for an item's declared size, up to this: the size is
// the archive's word.
constexpr int64_t kMostReserved = int64_t{16} << 20;

// Appends what is written to a string.
class TStringBytes final : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* Buffer, int64_t Count) override {
    bytes_.append(static_cast<const char*>(Buffer), static_cast<size_t>(Count));
    return Count;
  }
  // Only the position can be asked for.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    return Offset == 0 && Origin == TSeekOrigin::soCurrent ? static_cast<int64_t>(bytes_.size())
                                                           : -1;
  }
  void SetSize(int64_t) override {}

  std::string& Data() { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

class TZAMemorySink::TOutput final : public TZAItemOutput {
 public:
  TOutput(TZAMemorySink& Sink, int64_t Declared) : sink_(Sink) {
    bytes_.Data().reserve(static_cast<size_t>(std::clamp<int64_t>(Declared, 0, kMostReserved)));
  }
  TStream& Bytes() override { return bytes_; }
  void Commit() override { sink_.committed_ = std::move(bytes_.Data()); }

 private:
  TZAMemorySink& sink_;
  TStringBytes bytes_;
};

std::unique_ptr<TZAItemOutput> TZAMemorySink::Prepare(TZAOutputPlan Plan) {
  return std::make_unique<TOutput>(*this, Plan.Item.UncompressedSize());
}

}  // namespace morvane
