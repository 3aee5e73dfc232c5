// TExpansionGuard: the destination of an item read forward whose size only
// a data descriptor after its data gives, so that no declared size bounds
// its output: it may expand to at most MaxRatio times the stored bytes it
// took from the source so far (and to kFreeExpansion bytes whatever it
// took), or it fails, so that a small stream cannot fill a disk. An item
// whose local header gives its size is held to it by the decoder instead.
#pragma once

#include <cstdint>

#include "morvane/streams.h"

namespace morvane {

class TForwardSource;

class TExpansionGuard final : public TStream {
 public:
  // What any item may decode to.
  static constexpr int64_t kFreeExpansion = int64_t{64} << 20;

  // Dest and Source must outlive the guard; the item's data begins at
  // DataStart. MaxRatio 0: no bound.
  TExpansionGuard(TStream& Dest, const TForwardSource& Source, int64_t DataStart, uint32_t MaxRatio)
      : dest_(Dest), source_(Source), dataStart_(DataStart), maxRatio_(MaxRatio) {}

  int64_t Read(void* Buffer, int64_t Count) override { return dest_.Read(Buffer, Count); }
  // Throws native 8 once the output would go beyond the bound.
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return dest_.Seek(Offset, Origin); }
  void SetSize(int64_t NewSize) override { dest_.SetSize(NewSize); }

 private:
  TStream& dest_;
  const TForwardSource& source_;
  const int64_t dataStart_;
  const uint32_t maxRatio_;
  int64_t written_ = 0;
};

}  // namespace morvane
