// TIntegrityCheck: the stage above the method stage that judges the
// decoded output: its size against the directory's uncompressed size, and
// its CRC-32 against the directory's.
#pragma once

#include <cstdint>

#include "archive/decode/output_tally.h"
#include "archive/decode/piece_source.h"

namespace morvane {

class TDecompressor;
struct TDirItem;

class TIntegrityCheck final : public TPieceSource {
 public:
  // Count is the request's: 0 decodes the whole item, which is checked;
  // any count but a positive one bounds the output one byte past the
  // declared size, enough to prove that size wrong (a bomb stops there).
  // Without SizeDeclared (an item read forward, whose sizes a data
  // descriptor after its data gives) nothing declares it before the output
  // and it bounds nothing; the item holds the descriptor's size by the end,
  // which judges the output. CrcSource, when given, is the decompressor
  // making the output: its own CRC-32, when it keeps one, stands for the
  // stage's. Item and CrcSource must outlive the stage.
  TIntegrityCheck(TPieceSource& Below, const TDirItem& Item, int32_t Count,
                  const TDecompressor* CrcSource, bool SizeDeclared = true);

  // Fails once a pass of a whole item has gone past the declared size.
  TPiece Next(int64_t Limit) override;
  void SkipPass() override;

  // The CRC-32 of the output so far (complemented, as stored).
  uint32_t Crc32() const;
  // After the last piece: whether the output is the item, by its size and
  // CRC-32. Authentic: the AES authentication code vouched for it, so its
  // CRC-32 (none in an AE-2 item) is not consulted, nor is that of an item
  // of the component's own format. A part of an item passes unchecked.
  bool Passes(bool Authentic) const;

 private:
  bool WholeItem() const { return count_ == 0; }

  TPieceSource& below_;
  const TDirItem& item_;
  const int32_t count_;
  const TDecompressor* const crcSource_;
  const bool crcByDecompressor_;
  const bool sizeDeclared_;
  const int64_t bound_;
  uint32_t crc_;
  TOutputTally output_;
};

}  // namespace morvane
