// Throughput of the item ciphers on the decoder's 1 MiB passes: the classic
// cipher, AES counter mode with its HMAC-SHA1 (as DecryptBuffer runs them),
// and the cost of one AES key derivation, which every AES item pays once.
//
//   cmake --build --preset linux --target crypto_throughput
//   build/linux/bench/crypto_throughput [MiB]   (default 256)
//
// Each figure is the best of five runs, by the wall clock and by the
// process's CPU time: on a shared machine the second is the one to compare.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include "archive/crypto/aes_crypto_transform.h"
#include "archive/crypto/aes_keys.h"
#include "archive/crypto/classic_cipher.h"

namespace {

using morvane::TAESCryptoTransform;
using Clock = std::chrono::steady_clock;

constexpr size_t kPassSize = 1 << 20;
constexpr int kRuns = 5;

struct Seconds {
  double wall = 1e300;
  double cpu = 1e300;
};

Seconds Best(const std::function<void()>& run) {
  Seconds best;
  for (int i = 0; i < kRuns; ++i) {
    const auto wallStart = Clock::now();
    const std::clock_t cpuStart = std::clock();
    run();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    best.wall =
        std::min(best.wall, std::chrono::duration<double>(Clock::now() - wallStart).count());
    best.cpu = std::min(best.cpu, cpu);
  }
  return best;
}

void Report(const char* what, size_t bytes, const Seconds& seconds) {
  const auto mb = static_cast<double>(bytes) / 1e6;
  std::printf("%-26s %8.0f MB/s wall %8.0f MB/s CPU\n", what, mb / seconds.wall, mb / seconds.cpu);
}

void ClassicCipher(std::vector<unsigned char>& data) {
  const Seconds seconds = Best([&] {
    morvane::TZipKey key = morvane::kZipInitialKey;
    for (size_t done = 0; done < data.size(); done += kPassSize)
      morvane::ZipDecryptBuffer(&data[done], kPassSize, key);
  });
  Report("classic cipher", data.size(), seconds);
}

void AesCtrHmac(std::vector<unsigned char>& data, int32_t strength) {
  const Seconds seconds = Best([&] {
    TAESCryptoTransform transform(strength, TAESCryptoTransform::kVendorVersionAE2, 8);
    transform.Initialize(morvane::TCryptoTransformMode::Encryption, morvane::TDirItem{});
    transform.GenerateKey("password");
    for (size_t done = 0; done < data.size(); done += kPassSize)
      transform.DecryptBuffer(&data[done], 0, kPassSize, &data[done], 0);
    transform.IsDirItemCorrupted(morvane::TDirItem{}, 0);
  });
  char label[64];
  std::snprintf(label, sizeof label, "AES-%d CTR + HMAC-SHA1", strength);
  Report(label, data.size(), seconds);
}

void KeyDerivation() {
  constexpr int kDerivations = 200;
  const std::vector<uint8_t> salt(16, 7);
  const Seconds seconds = Best([&] {
    for (int i = 0; i < kDerivations; ++i) morvane::DeriveAesKeys("password", salt, 32);
  });
  std::printf("%-26s %8.3f ms wall %8.3f ms CPU, each\n", "AES-256 key derivation",
              seconds.wall / kDerivations * 1e3, seconds.cpu / kDerivations * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  std::vector<unsigned char> data(std::max<size_t>(mib, 1) * kPassSize);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131);
  ClassicCipher(data);
  AesCtrHmac(data, 128);
  AesCtrHmac(data, 256);
  KeyDerivation();
  return 0;
}
