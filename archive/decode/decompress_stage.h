// TDecompressStage: the method stage of a compressed item, which decodes
// the stored data through a TDecompressor (deflate, method 8, today): a
// new method is one more decompressor behind this stage.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/decode/input_pass.h"
#include "archive/decode/output_tally.h"
#include "archive/decode/piece_source.h"

namespace morvane {

class TDataSource;
class TDecompressor;

class TDecompressStage final : public TPieceSource {
 public:
  // Data and Decompressor must outlive the stage, which starts a new
  // stream on the decompressor.
  TDecompressStage(TDataSource& Data, TDecompressor& Decompressor)
      : data_(Data), decompressor_(Decompressor) {}

  // Before every call of the decompressor the stage pauses with an empty
  // piece whose progress counts the output handed out so far. Fails when
  // the data is not valid, stops short of its end, or is followed by
  // as many stray bytes as a zlib trailer has.
  TPiece Next(int64_t Limit) override;
  void SkipPass() override;

 private:
  TPiece Decompress(int64_t limit);

  TDataSource& data_;
  TDecompressor& decompressor_;
  TInputPass pass_;
  std::unique_ptr<unsigned char[]> output_;
  int64_t outputSize_ = 0;
  TOutputTally handedOut_;
  bool started_ = false;
  bool pause_ = false;
};

}  // namespace morvane
