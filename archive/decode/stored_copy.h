// TStoredCopy: the method stage of a stored item (method 0), which hands
// out the stored data as it is, in pieces of at most 65,535 bytes.
#pragma once

#include <cstdint>

#include "archive/decode/input_pass.h"
#include "archive/decode/piece_source.h"

namespace morvane {

class TDataSource;

class TStoredCopy final : public TPieceSource {
 public:
  // Data must outlive the stage.
  explicit TStoredCopy(TDataSource& Data) : data_(Data) {}

  // Progress counts the stored data up to the end of the piece.
  TPiece Next(int64_t Limit) override;
  void SkipPass() override { pass_.End(); }

 private:
  TDataSource& data_;
  TInputPass pass_;
};

}  // namespace morvane
