#include "archive/decode/stored_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "archive/decode/decoding_harness.h"

namespace morvane {
namespace {

std::string Bytes(size_t size) {
  std::mt19937 random(3);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// Pieces of at most 65,535 bytes, starting afresh with each pass, each
// reporting the stored data done once it is written.
TEST(StoredCopyTest, ChunksEachPass) {
  const std::string data = Bytes(kPassSize + 70000);
  test::TrickleData source(data, kPassSize);
  TStoredCopy copy(source);
  const test::Pulled pulled = test::PullAll(copy);
  EXPECT_EQ(pulled.end, TPiece::kEnd);
  EXPECT_TRUE(pulled.bytes == data);
  ASSERT_EQ(pulled.progress.size(), 17u + 2u);
  EXPECT_EQ(pulled.progress.front(), 65535);
  EXPECT_EQ(pulled.progress[16], kPassSize);
  EXPECT_EQ(pulled.progress.back(), std::ssize(data));
  EXPECT_EQ(pulled.passEnds, (std::vector<size_t>{kPassSize, data.size()}));
}

TEST(StoredCopyTest, ASourceOfAFewBytesAtATime) {
  const std::string data = Bytes(1000);
  test::TrickleData source(data, 7);
  TStoredCopy copy(source);
  const test::Pulled pulled = test::PullAll(copy);
  EXPECT_EQ(pulled.end, TPiece::kEnd);
  EXPECT_EQ(pulled.bytes, data);
  EXPECT_EQ(pulled.passEnds.size(), (1000u + 6) / 7);
}

// A limit of 0 ends the pass without a report; SkipPass drops the rest of
// the pass: either way the next piece starts the next pass.
TEST(StoredCopyTest, EndingAndSkippingPasses) {
  const std::string data = Bytes(30);
  test::TrickleData source(data, 10);
  TStoredCopy copy(source);
  TPiece piece = copy.Next(4);
  EXPECT_EQ(piece.bytes.size(), 4u);
  piece = copy.Next(0);
  EXPECT_TRUE(piece.bytes.empty() && piece.passEnd);
  EXPECT_EQ(piece.progress, TPiece::kNoProgress);
  piece = copy.Next(3);
  EXPECT_EQ(piece.bytes[0], static_cast<unsigned char>(data[10]));
  copy.SkipPass();
  piece = copy.Next(kAnySize);
  EXPECT_EQ(piece.bytes[0], static_cast<unsigned char>(data[20]));
  EXPECT_EQ(piece.progress, 30);
}

TEST(StoredCopyTest, DataCutShortFails) {
  class Failing : public TDataSource {
   public:
    int64_t Remaining() const override { return 10; }
    int64_t Read(unsigned char*, int64_t) override { return kReadFailed; }
  } failing;
  TStoredCopy copy(failing);
  EXPECT_EQ(copy.Next(kAnySize).kind, TPiece::kFailed);
}

}  // namespace
}  // namespace morvane
