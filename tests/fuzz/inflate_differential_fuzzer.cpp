// Feeds the same deflate data to zlib and to ISA-L, driven as the item
// decoder drives its inflater (input in passes, output in buffers of one
// size, the stream ended by its final block or by running out of input),
// and aborts when they disagree on the bytes, the failure, the end or the
// input left after it.
//
// Three differences are known and let through, each checked to be no more
// than it is:
//   - ISA-L decodes a block whose Huffman code is incomplete (it fails only
//     when an unassigned code turns up), where zlib refuses the block.
//   - When the data runs out inside a header or code that is already
//     invalid whatever follows, one backend may fail while the other still
//     waits for input.
//   - When the data runs out in the middle of a block, ISA-L may hold back
//     the last literals whose bits did arrive: it decodes some symbols in
//     pairs and waits for the bits of the pair.
// In both, and wherever both fail, the output before the failure may differ
// in length by what each decodes ahead, never in content.
//
// Input: one byte choosing the input pass size, one choosing the output
// buffer size, then the raw deflate data. Seeds: run_fuzzers.sh makes them
// from the deflated items of tests/fixtures/.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <zlib.h>

#include "archive/decode/crc32.h"
#include "archive/decode/decompressor.h"
#include "archive/decode/decompressor_driver.h"

namespace {

using morvane::TDecompressor;
using Outcome = morvane::test::TDriveOutcome;
using TEnd = morvane::test::TDriveEnd;

// Small sizes make every symbol, match and block header straddle a call.
constexpr size_t kPassSizes[] = {1, 2, 3, 5, 16, 100, 4096, 1 << 20};
constexpr size_t kOutputSizes[] = {1, 2, 7, 31, 258, 259, 1000, 32768, 65536, 1 << 20};
// Bounds a run on a bomb; both sides stop at the same byte.
constexpr size_t kMaxOutput = 4 << 20;

Outcome Drive(TDecompressor& inflater, std::span<const unsigned char> data, size_t passSize,
              size_t outputSize) {
  return morvane::test::Drive(inflater, data, passSize, outputSize, kMaxOutput);
}

[[noreturn]] void Disagree(const char* what) {
  fprintf(stderr, "zlib and ISA-L disagree: %s\n", what);
  abort();
}

bool OneIsPrefixOfTheOther(std::string_view a, std::string_view b) {
  return a.size() <= b.size() ? b.starts_with(a) : a.starts_with(b);
}

// zlib refuses a Huffman code set somewhere in the data.
bool ZlibRefusesACodeSet(std::span<const unsigned char> data) {
  z_stream strm{};
  if (inflateInit2(&strm, -MAX_WBITS) != Z_OK) abort();
  std::string out(kMaxOutput, '\0');
  strm.next_in = const_cast<unsigned char*>(data.data());
  strm.avail_in = static_cast<uInt>(data.size());
  strm.next_out = reinterpret_cast<unsigned char*>(out.data());
  strm.avail_out = static_cast<uInt>(out.size());
  const bool failed = inflate(&strm, Z_FINISH) == Z_DATA_ERROR;
  const std::string_view message = failed ? strm.msg : "";
  inflateEnd(&strm);
  return message == "invalid literal/lengths set" || message == "invalid distances set" ||
         message == "invalid code lengths set";
}

TDecompressor& Zlib();
TDecompressor& Isal();

// The data fails on the backend whatever follows it, as far as a few
// continuations show: one backend saw the fault before the data ran out,
// the other would have seen it with more input.
bool FailsWhateverFollows(TDecompressor& inflater, std::span<const unsigned char> data,
                          size_t passSize, size_t outputSize) {
  for (const unsigned char fill : {0x00, 0xFF, 0xA5}) {
    std::basic_string<unsigned char> longer(data.begin(), data.end());
    longer.append(512, fill);
    if (Drive(inflater, longer, passSize, outputSize).end != TEnd::kFailed) return false;
  }
  return true;
}

// ISA-L produced less than zlib only because the data ran out: given more
// input it goes on with zlib's bytes.
bool HeldBackAtTheEnd(const Outcome& zlib, const Outcome& isal, std::span<const unsigned char> data,
                      size_t passSize, size_t outputSize) {
  if (isal.bytes.size() >= zlib.bytes.size()) return false;
  std::basic_string<unsigned char> longer(data.begin(), data.end());
  longer.append(16, 0);
  return Drive(Isal(), longer, passSize, outputSize).bytes.starts_with(zlib.bytes);
}

bool KnownDifference(const Outcome& zlib, const Outcome& isal, std::span<const unsigned char> data,
                     size_t passSize, size_t outputSize) {
  if (ZlibRefusesACodeSet(data)) return true;
  if (zlib.end == TEnd::kFailed && isal.end == TEnd::kInputUsedUp)
    return FailsWhateverFollows(Isal(), data, passSize, outputSize);
  if (zlib.end == TEnd::kInputUsedUp && isal.end == TEnd::kFailed)
    return FailsWhateverFollows(Zlib(), data, passSize, outputSize);
  return false;
}

TDecompressor& Zlib() {
  static auto inflater = morvane::MakeZlibInflater();
  return *inflater;
}

TDecompressor& Isal() {
  static auto inflater = morvane::MakeIsalInflater();
  return *inflater;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!morvane::MakeIsalInflater()) {
    fprintf(stderr, "built without ISA-L: nothing to compare\n");
    exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
  if (size < 2) return 0;
  const size_t passSize = kPassSizes[raw[0] % std::size(kPassSizes)];
  const size_t outputSize = kOutputSizes[raw[1] % std::size(kOutputSizes)];
  const std::span<const unsigned char> data(raw + 2, size - 2);
  const Outcome zlib = Drive(Zlib(), data, passSize, outputSize);
  const Outcome isal = Drive(Isal(), data, passSize, outputSize);
  if (!OneIsPrefixOfTheOther(zlib.bytes, isal.bytes)) Disagree("the bytes");
  if (zlib.end != isal.end) {
    if (!KnownDifference(zlib, isal, data, passSize, outputSize)) Disagree("how the stream ends");
    return 0;
  }
  if (zlib.end == TEnd::kFailed) return 0;
  if (zlib.bytes != isal.bytes) {
    if (zlib.end != TEnd::kInputUsedUp || !HeldBackAtTheEnd(zlib, isal, data, passSize, outputSize))
      Disagree("the bytes");
    return 0;
  }
  if (zlib.unusedAfterEnd != isal.unusedAfterEnd) Disagree("the input left after the end");
  const uint32_t crc = morvane::CRC32(morvane::kCrc32Preset, zlib.bytes.data(),
                                      static_cast<int64_t>(zlib.bytes.size()));
  if (Isal().OutputCrc32() != crc) Disagree("the CRC-32 of the output");
  return 0;
}
