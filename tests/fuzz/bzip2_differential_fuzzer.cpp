// bzip2: the engine's decompressor against BZ2_bzBuffToBuffDecompress.
// Seeds: make_method_seeds.py.
#include <bzlib.h>

#include "archive/decode/method_decompressors.h"
#include "fuzz/method_differential.h"

namespace {

using morvane::fuzz::TReference;

// Leaves consumed unset, since the one-shot call does not report how much input it took; Compare
// then skips its check of the leftover input.
TReference OneShot(std::span<const unsigned char> data) {
  TReference reference;
  const std::span<char> output = morvane::fuzz::ReferenceOutput();
  // In and out: the buffer's capacity going in, the decoded length after BZ_OK.
  auto size = static_cast<unsigned int>(output.size());
  const int rc = BZ2_bzBuffToBuffDecompress(
      output.data(), &size, const_cast<char*>(reinterpret_cast<const char*>(data.data())),
      static_cast<unsigned int>(data.size()), 0, 0);
  reference.bytes.assign(output.data(), rc == BZ_OK ? size : 0);
  // Data cut short returns BZ_UNEXPECTED_EOF and so counts as kInvalid, like damaged data.
  reference.verdict = rc == BZ_OK             ? TReference::kDecoded
                      : rc == BZ_OUTBUFF_FULL ? TReference::kTooLarge
                                              : TReference::kInvalid;
  return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
  // Built on the first run and reused by later ones.
  static const auto decompressor = morvane::MakeBzip2Decompressor();
  return morvane::fuzz::Run(raw, size, *decompressor, OneShot);
}
