#include "archive/decode/decompress_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/decode/decoding_harness.h"
#include "archive/decode/decompressor.h"
#include "archive/zip_builder.h"

namespace morvane {
namespace {

std::string Text(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  text.resize(size);
  return text;
}

// zlib everywhere, ISA-L where the build has it.
std::vector<std::unique_ptr<TDecompressor>> Backends() {
  std::vector<std::unique_ptr<TDecompressor>> backends;
  backends.push_back(MakeZlibInflater());
  if (auto isal = MakeIsalInflater()) backends.push_back(std::move(isal));
  return backends;
}

// Every symbol and block header straddles a read; before each call of the
// decompressor the stage pauses with the output handed out so far.
TEST(DecompressStageTest, ASourceOfAFewBytesAtATime) {
  const std::string content = Text(20000);
  for (const auto& backend : Backends()) {
    test::TrickleData source(test::RawDeflate(content), 7);
    TDecompressStage stage(source, *backend);
    std::string out;
    int64_t pauses = 0;
    for (TPiece piece = stage.Next(kAnySize); piece.kind == TPiece::kBytes;
         piece = stage.Next(kAnySize)) {
      if (piece.progress != TPiece::kNoProgress) {
        EXPECT_TRUE(piece.bytes.empty());
        EXPECT_EQ(piece.progress, std::ssize(out));
        ++pauses;
      }
      out.append(reinterpret_cast<const char*>(piece.bytes.data()), piece.bytes.size());
    }
    EXPECT_TRUE(out == content);
    EXPECT_GE(pauses, std::ssize(test::RawDeflate(content)) / 7);
  }
}

// Up to three stray bytes after the deflate data pass, as the missing
// trailer's length allows; four fail, however the reads split them.
TEST(DecompressStageTest, StrayBytesCountAcrossReads) {
  const std::string content = Text(5000);
  for (const auto& backend : Backends()) {
    for (const int64_t most : {int64_t{1}, int64_t{3}, int64_t{7}, int64_t{1} << 20}) {
      for (const size_t stray : {3u, 4u}) {
        test::TrickleData source(test::RawDeflate(content) + std::string(stray, 'x'), most);
        TDecompressStage stage(source, *backend);
        const test::Pulled pulled = test::PullAll(stage);
        EXPECT_EQ(pulled.end, stray < 4 ? TPiece::kEnd : TPiece::kFailed) << most << " " << stray;
      }
    }
  }
}

// A skipped piece does not count: the next pause reports what was handed
// out before it.
TEST(DecompressStageTest, SkippedPieceDoesNotCount) {
  const std::string deflated = test::RawDeflate(Text(30000));
  test::TrickleData source(deflated, std::ssize(deflated) / 2);
  const auto zlib = MakeZlibInflater();
  TDecompressStage stage(source, *zlib);
  EXPECT_EQ(stage.Next(kAnySize).progress, 0);
  const TPiece first = stage.Next(kAnySize);
  ASSERT_TRUE(first.passEnd && !first.bytes.empty());
  stage.SkipPass();
  EXPECT_EQ(stage.Next(kAnySize).progress, 0);
}

}  // namespace
}  // namespace morvane
