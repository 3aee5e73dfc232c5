// Opens any bytes as an archive in memory with morvane::zip and reads each
// entry twice: whole (Reader::read, the decoder pumped into memory) and as
// a stream (Reader::open, the decoder pulled from the top) in reads of a
// size the input chooses. Aborts when the two disagree: other bytes, one
// intact and the other not, or other errors; a stream that ended without
// its entry's checks would show as such a disagreement. Entries larger
// than 1 MiB are left alone: the whole read holds them in memory. Seeds:
// tests/fixtures/extraction/, tests/fixtures/encryption/ (password
// "secret"), tests/fixtures/directory/ and tests/fixtures/ambiguous/.
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "morvane/zip.h"

namespace {

namespace zip = morvane::zip;

constexpr std::uint64_t kLargestEntry = 1 << 20;

// The stream's bytes, or its failure's code.
std::string Streamed(zip::Reader& reader, const zip::Entry& entry, std::size_t chunk,
                     std::error_code& ec) {
  std::string data;
  std::optional<zip::EntryStream> stream = reader.open(entry, {}, ec);
  if (!stream) return data;
  std::vector<std::byte> buffer(chunk);
  while (const std::size_t n = stream->read(buffer, ec)) {
    if (n > chunk) __builtin_trap();
    data.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last byte chooses the reads' size: 1 to 256 bytes, or 64 KiB.
  const std::size_t chunk = size == 0 || data[size - 1] == 0 ? 65536 : data[size - 1];
  zip::OpenOptions open;
  open.password = "secret";
  std::error_code ec;
  try {
    std::optional<zip::Reader> reader =
        zip::Reader::try_open(std::as_bytes(std::span(data, size)), open, ec);
    if (!reader) return 0;
    for (const zip::Entry& entry : *reader) {
      if (entry.size() > kLargestEntry || entry.compressed_size() > kLargestEntry) continue;
      std::error_code whole;
      const std::string expected = reader->read(entry, {}, whole);
      std::error_code streamed;
      const std::string got = Streamed(*reader, entry, chunk, streamed);
      if (whole != streamed || (!whole && got != expected)) __builtin_trap();
    }
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
