#include "archive/extract/stream_sink.h"

namespace morvane {

namespace {

class TStreamOutput final : public TZAItemOutput {
 public:
  explicit TStreamOutput(TStream& Dest) : dest_(Dest) {}
  TStream& Bytes() override { return dest_; }
  void Commit() override {}

 private:
  TStream& dest_;
};

}  // namespace

std::unique_ptr<TZAItemOutput> TZAStreamSink::Prepare(TZAOutputPlan) {
  return std::make_unique<TStreamOutput>(dest_);
}

}  // namespace morvane
