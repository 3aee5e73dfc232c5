// TDecompressStage: the method stage of a compressed item, which decodes
// the stored data through the TDecompressor of the item's method: a new
// method is one more decompressor behind this stage.
#pragma once

#include <cstdint>
#include <memory>

#include "archive/decode/input_pass.h"
#include "archive/decode/output_tally.h"
#include "archive/decode/piece_source.h"

namespace morvane {

class TDataSource;
class TDecompressor;

// How an item's compressed data must end.
enum class TStreamEnd : uint8_t {
  // Deflate's rule: the data may stop before its final block ends (the
  // size and CRC-32 then judge the output), and fewer stray bytes than a
  // zlib trailer has may follow its end.
  kLenient,
  // Every other method's: the stream reaches its own end within the
  // item's data, and no byte follows.
  kExact,
};

class TDecompressStage final : public TPieceSource {
 public:
  // Data and Decompressor must outlive the stage, which starts a new
  // stream on the decompressor.
  TDecompressStage(TDataSource& Data, TDecompressor& Decompressor, TStreamEnd End)
      : data_(Data), decompressor_(Decompressor), end_(End) {}

  // Before every call of the decompressor the stage pauses with an empty
  // piece whose progress counts the output handed out so far. Fails when
  // the data is not valid, stops short of its end (where the run stops
  // short), or is followed by more bytes than the rule allows; data whose
  // end is the stream's (TDataEnd::kStreamEnd) gets back what follows it.
  TPiece Next(int64_t Limit) override;
  void SkipPass() override;

 private:
  TPiece Decompress(int64_t limit);

  TDataSource& data_;
  TDecompressor& decompressor_;
  const TStreamEnd end_;
  TInputPass pass_;
  std::unique_ptr<unsigned char[]> output_;
  int64_t outputSize_ = 0;
  TOutputTally handedOut_;
  bool started_ = false;
  bool pause_ = false;
  // The stream has reached its own end.
  bool ended_ = false;
};

}  // namespace morvane
