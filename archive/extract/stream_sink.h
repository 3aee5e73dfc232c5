// TZAStreamSink: outputs that go straight to a caller's stream (an item
// read into an ostream, or the component's extraction into a stream or a
// buffer). The stream receives each byte as it is decoded: an item that
// fails leaves there what it wrote.
#pragma once

#include <memory>

#include "archive/extract/output_sink.h"

namespace morvane {

class TZAStreamSink final : public TZAOutputSink {
 public:
  // Dest must outlive the sink and its outputs; they write it from where it
  // stands.
  explicit TZAStreamSink(TStream& Dest) : dest_(Dest) {}

  std::unique_ptr<TZAItemOutput> Prepare(TZAOutputPlan Plan) override;

 private:
  TStream& dest_;
};

}  // namespace morvane
