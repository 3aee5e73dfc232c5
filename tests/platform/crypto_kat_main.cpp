// The known-answer tests of crypto_kat.h as a plain program, for the Windows
// implementation run under Wine where GoogleTest is not built. Prints each
// mismatch and a closing "N passed, M failed"; exits non-zero on a mismatch.
#include <cstdio>
#include <exception>
#include <string>

#include "tests/platform/crypto_kat.h"

namespace {

int passed = 0;
int failed = 0;

template <typename Table>
void RunTable(const Table& kats) {
  for (const auto& kat : kats) {
    std::string got;
    try {
      got = morvane::test::Compute(kat);
    } catch (const std::exception& e) {
      got = std::string("error: ") + e.what();
    }
    if (got == kat.Expected) {
      ++passed;
    } else {
      ++failed;
      std::printf("FAIL %s: got %s, expected %s\n", kat.Name, got.c_str(), kat.Expected);
    }
  }
}

}  // namespace

int main() {
  RunTable(morvane::test::kAesKats);
  RunTable(morvane::test::kHmacKats);
  RunTable(morvane::test::kPbkdf2Kats);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
