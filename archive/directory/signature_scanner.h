// Internal: finds a byte signature forward through a stream, reading the
// stream in blocks of a fixed size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class TStream;

class TSignatureScanner {
 public:
  // Stream must outlive the scanner and must not change while it is used;
  // its size is taken once, here.
  TSignatureScanner(TStream& Stream, std::string_view Signature, int64_t BlockSize);
  // A record signature, searched as its four little-endian bytes.
  TSignatureScanner(TStream& Stream, uint32_t Signature, int64_t BlockSize);

  // The first position at or after From where the whole signature lies, or
  // -1. The stream position is kept. Calls with From not below the previous
  // call's reuse the block in hand and the previous answer when it still
  // holds, so a series of rising searches reads the stream about once.
  int64_t Find(int64_t From);
  int64_t StreamSize() const { return size_; }

 private:
  int64_t Scan(int64_t From);
  bool Covers(int64_t Pos) const;
  void LoadBlock(int64_t Pos);

  TStream& stream_;
  std::string signature_;
  int64_t blockSize_;
  int64_t size_;
  std::vector<unsigned char> block_;
  int64_t blockStart_ = 0;
  int64_t lastFrom_ = -1;
  int64_t lastFound_ = -1;
};

}  // namespace morvane
