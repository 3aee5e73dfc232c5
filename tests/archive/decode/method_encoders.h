// The compression methods' data as ZIP items hold it, made in tests by the
// libraries' own encoders.
#pragma once

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace morvane::test {

inline const uint8_t* Octets(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

inline std::string Bzip2(const std::string& data, int blockSize100k = 9) {
  auto size = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  std::string out(size, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), blockSize100k, 0,
                               0) != BZ_OK)
    throw std::runtime_error("bzip2 encoding failed");
  out.resize(size);
  return out;
}

// ZIP's LZMA: version 9.20, properties size 5, the properties, the raw data.
// With endMarker the data ends with a marker, else only its size ends it.
inline std::string ZipLzma(const std::string& data, bool endMarker = true,
                           uint32_t dictionary = 1 << 16) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.dict_size = dictionary;
  options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint8_t properties[5];
  if (lzma_properties_encode(&filters[0], properties) != LZMA_OK)
    throw std::runtime_error("LZMA properties");
  std::string out = std::string("\x09\x14\x05\x00", 4) +
                    std::string(reinterpret_cast<const char*>(properties), 5);
  const size_t header = out.size();
  out.resize(header + data.size() + data.size() / 2 + 1024);
  size_t written = header;
  if (lzma_raw_buffer_encode(filters, nullptr, Octets(data), data.size(),
                             reinterpret_cast<uint8_t*>(out.data()), &written,
                             out.size()) != LZMA_OK)
    throw std::runtime_error("LZMA encoding failed");
  out.resize(written);
  return out;
}

inline std::string Xz(const std::string& data, uint32_t preset = 6) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  size_t written = 0;
  if (lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC64, nullptr, Octets(data), data.size(),
                              reinterpret_cast<uint8_t*>(out.data()), &written,
                              out.size()) != LZMA_OK)
    throw std::runtime_error("xz encoding failed");
  out.resize(written);
  return out;
}

// One frame with its content checksum. Without contentSize the frame does
// not declare its size and so keeps a window descriptor.
inline std::string Zstd(const std::string& data, bool contentSize = true, int windowLog = 0) {
  const std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(),
                                                                   ZSTD_freeCCtx);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
  if (windowLog != 0) ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, windowLog);
  std::string out(ZSTD_compressBound(data.size()), '\0');
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  ZSTD_outBuffer o{out.data(), out.size(), 0};
  if (ZSTD_compressStream2(context.get(), &o, &in, ZSTD_e_end) != 0)
    throw std::runtime_error("Zstandard encoding failed");
  out.resize(o.pos);
  return out;
}

}  // namespace morvane::test
