/*
 * Exercises how TIntegrityCheck bounds and judges decoded output, with no real decompression
 * involved. ThreePasses stands in for the decoder with 30 fixed bytes, Declared builds the
 * directory entry that claims a size and CRC-32, and test::PullAll draws the bytes through the
 * check until it ends or fails. Each test asks Passes for the verdict only after that pull, when
 * the output is complete.
 */
#include "archive/decode/integrity_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "archive/decode/crc32.h"
#include "archive/decode/decoding_harness.h"
#include "archive/decode/decompressor.h"
#include "archive/directory/dir_item.h"
#include "case_name.h"

namespace morvane {
namespace {

const std::string kOutput = "abcdefghijklmnopqrstuvwxyz0123";

// CRC32 returns the raw register, so the final inversion is done here to get the value a directory
// entry holds.
uint32_t CrcOf(const std::string& data) {
  return ~CRC32(kCrc32Preset, data.data(), std::ssize(data));
}

TDirItem Declared(int64_t size, uint32_t crc) {
  TDirItem item;
  item.CentralDir.unCompSize = static_cast<uint32_t>(size);
  item.CentralDir.crc32 = crc;
  return item;
}

test::ScriptedPasses ThreePasses() {
  return test::ScriptedPasses({kOutput.substr(0, 10), kOutput.substr(10, 10), kOutput.substr(20)},
                              4);
}

// A decompressor that keeps a CRC-32 of its own (as ISA-L does): here the
// register of `over`, whatever it decoded.
class CrcKeeper : public TDecompressor {
 public:
  explicit CrcKeeper(std::optional<std::string> over) : over_(std::move(over)) {}
  bool Start() override { return true; }
  TDecompressResult Decompress(std::span<const unsigned char>, std::span<unsigned char>) override {
    return {};
  }
  // Hands back the register uninverted, unlike CrcOf, so the check must invert it before
  // comparing. Without a text it returns nullopt, leaving the check to its own CRC.
  std::optional<uint32_t> OutputCrc32() const override {
    if (!over_) return std::nullopt;
    return CRC32(kCrc32Preset, over_->data(), std::ssize(*over_));
  }

 private:
  std::optional<std::string> over_;
};

TEST(IntegrityCheckTest, AWholeItemStopsOneBytePastItsDeclaredSize) {
  test::ScriptedPasses passes = ThreePasses();
  const TDirItem item = Declared(15, CrcOf(kOutput.substr(0, 15)));
  TIntegrityCheck check(passes, item, 0, nullptr);
  const test::Pulled pulled = test::PullAll(check);
  // The pass that went past the size is handed out whole, then it fails.
  EXPECT_EQ(pulled.bytes, kOutput.substr(0, 16));
  EXPECT_EQ(pulled.end, TPiece::kFailed);
  // Byte 16, the first past the declared 15, lies in the second pass (bytes 11 to 20), so the
  // third is not read.
  EXPECT_EQ(passes.passesRead, 2u);
}

TEST(IntegrityCheckTest, APartIsNeitherBoundedNorChecked) {
  test::ScriptedPasses passes = ThreePasses();
  // Both claims are wrong for the 30 bytes, yet the nonzero third argument marks a part, so
  // neither counts.
  const TDirItem item = Declared(15, 0xBAD);
  TIntegrityCheck check(passes, item, 5, nullptr);
  const test::Pulled pulled = test::PullAll(check);
  EXPECT_EQ(pulled.bytes, kOutput);
  EXPECT_EQ(pulled.end, TPiece::kEnd);
  EXPECT_TRUE(check.Passes(false));
}

// A row's declaredSize must be at least 30: a smaller one would end the pull in kFailed, and the
// test would stop before its verdict.
struct VerdictCase {
  const char* name;
  int64_t declaredSize;
  uint32_t declaredCrc;
  uint16_t version;
  bool authentic;
  bool passes;
};

class IntegrityVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(IntegrityVerdictTest, JudgesTheWholeOutput) {
  const VerdictCase& c = GetParam();
  test::ScriptedPasses passes = ThreePasses();
  TDirItem item = Declared(c.declaredSize, c.declaredCrc);
  item.CentralDir.extractVersion = c.version;
  TIntegrityCheck check(passes, item, 0, nullptr);
  ASSERT_EQ(test::PullAll(check).end, TPiece::kEnd);
  EXPECT_EQ(check.Crc32(), CrcOf(kOutput));
  EXPECT_EQ(check.Passes(c.authentic), c.passes);
}

// Must stay below kOutput, because constants in one file are initialized in order of definition.
const uint32_t kRightCrc = CrcOf(kOutput);

INSTANTIATE_TEST_SUITE_P(
    Verdicts, IntegrityVerdictTest,
    ::testing::Values(VerdictCase{"Intact", 30, kRightCrc, 20, false, true},
                      VerdictCase{"WrongCrc", 30, 0xBAD, 20, false, false},
                      VerdictCase{"ShortOfTheSize", 31, kRightCrc, 20, false, false},
                      // The authentication code vouches; the size still counts.
                      VerdictCase{"AuthenticWithoutCrc", 30, 0, 20, true, true},
                      VerdictCase{"AuthenticButShort", 31, 0, 20, true, false},
                      // The component's own format: no CRC to test.
                      VerdictCase{"OwnFormat", 30, 0xBAD, ZAVersion, false, true}),
    test::CaseName());

// ISA-L keeps the CRC-32 while it inflates; the check then trusts it over
// computing its own.
TEST(IntegrityCheckTest, TakesTheDecompressorsCrcWhenItKeepsOne) {
  const TDirItem item = Declared(30, kRightCrc);
  // The pieces always match the declared CRC, so "something else" can fail only if the
  // decompressor's CRC is the one used.
  for (const auto& [over, passes] : {std::pair<std::optional<std::string>, bool>{kOutput, true},
                                     {"something else", false},
                                     {std::nullopt, true}}) {
    test::ScriptedPasses pieces = ThreePasses();
    const CrcKeeper decompressor(over);
    TIntegrityCheck check(pieces, item, 0, &decompressor);
    ASSERT_EQ(test::PullAll(check).end, TPiece::kEnd);
    EXPECT_EQ(check.Passes(false), passes) << over.value_or("(none)");
  }
}

}  // namespace
}  // namespace morvane
