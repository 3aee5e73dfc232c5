// TZAMemorySink: outputs held in memory, each handed over whole once it is
// committed (an item read into a string). An output abandoned, or that
// failed, is dropped.
#pragma once

#include <memory>
#include <string>

#include "archive/extract/output_sink.h"

namespace morvane {

class TZAMemorySink final : public TZAOutputSink {
 public:
  std::unique_ptr<TZAItemOutput> Prepare(TZAOutputPlan Plan) override;
  // The bytes of the output committed last, taken out of the sink.
  std::string Take() { return std::move(committed_); }

 private:
  class TOutput;
  std::string committed_;
};

}  // namespace morvane
