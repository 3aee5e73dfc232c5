#include "archive/decode/item_pull.h"

namespace morvane {

std::span<const unsigned char> TItemPull::Next() {
  TPieceSource* top = stages_.Top();
  if (!top) End(false);
  while (!ended_) {
    const TPiece piece = top->Next(kAnySize);
    if (piece.kind != TPiece::kBytes) {
      End(piece.kind == TPiece::kEnd);
    } else if (!piece.bytes.empty()) {
      // Progress and pauses are the caller's to judge by what it reads.
      return piece.bytes;
    }
  }
  return {};
}

void TItemPull::End(bool Decoded) {
  ended_ = true;
  outcome_.Skipped = stages_.Skipped();
  outcome_.Intact = Decoded && stages_.Intact(false);
}

}  // namespace morvane
