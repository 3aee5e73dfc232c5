// Where the items of an extraction go: an output sink makes each item's
// output, which receives the item's bytes and then becomes the item's or
// is abandoned. The policy (TZAExtractor) decides on the batch's thread
// what each output is to be and prepares it there; the bytes may then be
// written by any thread, through the output's stream, which touches
// nothing another thread does; commit or abandonment happens on the
// batch's thread again, in the items' order.
//
// Three sinks: the confined file system (file_system_sink.h), memory
// (memory_sink.h) and a caller's stream (stream_sink.h).
#pragma once

#include <cstdint>
#include <memory>

#include "archive/extract/output_place.h"

namespace morvane {

class TStream;
struct TDirItem;

// What the policy decided an item's output is to be.
struct TZAOutputPlan {
  int32_t ItemNo = 0;
  const TDirItem& Item;
  // Where, for a sink that places outputs.
  TOutputPlace Place = {};
  // An entry of that name may be replaced.
  bool MayExist = false;
  // The attributes it gets, where the settings give it any.
  uint32_t Attributes = 0;
  // A symbolic link whose target the item's data holds, rather than a file.
  bool Link = false;
};

// One item's output between its preparation and its commit.
class TZAItemOutput {
 public:
  // Abandons an output that was not committed: nothing of it stays.
  virtual ~TZAItemOutput() = default;

  // Where the item's bytes go, from its first byte. It touches no state
  // that another output or the batch shares: any one thread may write it.
  virtual TStream& Bytes() = 0;
  // Makes the output the item's: on the batch's thread, once every byte
  // is in. Raises the item's failure; an output whose commit failed is
  // abandoned.
  virtual void Commit() = 0;
};

class TZAOutputSink {
 public:
  // Makes the output Plan describes: on the batch's thread. Raises the
  // item's failure when it cannot be made.
  virtual std::unique_ptr<TZAItemOutput> Prepare(TZAOutputPlan Plan) = 0;

 protected:
  ~TZAOutputSink() = default;
};

}  // namespace morvane
