// TInputPass: the method stage's current pass of stored data, up to 1 MiB
// at a time: where the data source holds it in memory (a mapped archive),
// taken there; otherwise read into a buffer of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "archive/decode/piece_source.h"

namespace morvane {

class TDataSource;

// Stored data read per pass.
constexpr int64_t kPassSize = 0x100000;

class TInputPass {
 public:
  // Reads the next pass from Source in place of the current one: kBytes
  // when it has some, else kEnd (the data has ended) or kFailed.
  TPiece::TKind Fill(TDataSource& Source);

  // The pass is over: used up, or ended early by its stage.
  bool Over() const { return over_; }
  // Ends the pass; what is left of it is dropped.
  void End() { over_ = true; }

  // The bytes of the pass not yet taken.
  std::span<const unsigned char> Rest() const {
    return {bytes_ + taken_, static_cast<size_t>(size_ - taken_)};
  }
  void Take(int64_t Count) { taken_ += Count; }
  // Stored data taken so far, this pass and the ones before.
  int64_t Consumed() const { return before_ + taken_; }

 private:
  // Sized on the first read by the data to come, never zero-filled: every
  // pass fills what it uses.
  std::unique_ptr<unsigned char[]> buffer_;
  int64_t capacity_ = -1;
  // The pass's bytes: in buffer_, or where the source holds them.
  const unsigned char* bytes_ = nullptr;
  int64_t size_ = 0;
  int64_t taken_ = 0;
  int64_t before_ = 0;
  bool over_ = true;
};

}  // namespace morvane
