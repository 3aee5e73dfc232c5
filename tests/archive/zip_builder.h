// Builds ZIP archives byte for byte in tests, so that a test can show the
// exact structure it needs: stored or deflated entries, flags, extra fields,
// data descriptors, a stub in front, Zip64 end records, an archive comment,
// and any field overridden to a damaged value.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "unique_temp_folder.h"

namespace morvane::test {

inline std::string Le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
inline std::string Le32(uint32_t v) {
  return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16));
}
inline std::string Le64(uint64_t v) {
  return Le32(static_cast<uint32_t>(v)) + Le32(static_cast<uint32_t>(v >> 32));
}

// One extra-field block: header ID, data size, data.
inline std::string ExtraBlock(uint16_t id, const std::string& data) {
  return Le16(id) + Le16(static_cast<uint16_t>(data.size())) + data;
}

// The Unicode-name extra field of the engine's own layout.
inline std::string UnicodeNameField(const std::u16string& name) {
  std::string data = Le32(0x5843554E) + Le32(static_cast<uint32_t>(name.size()));
  for (const char16_t unit : name) data += Le16(unit);
  return ExtraBlock(0x554E, data);
}

inline uint32_t Crc32Of(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Info-ZIP's Unicode Path field for an entry stored under storedName.
inline std::string UnicodePathField(const std::string& storedName, const std::string& utf8Name,
                                    uint8_t version = 1) {
  return ExtraBlock(
      0x7075, std::string(1, static_cast<char>(version)) + Le32(Crc32Of(storedName)) + utf8Name);
}

// The extended-timestamp field with only the modification time, as the
// central directory holds it.
inline std::string TimestampField(int32_t unixTime) {
  return ExtraBlock(0x5455, std::string(1, '\x01') + Le32(static_cast<uint32_t>(unixTime)));
}

// Raw deflate (no zlib header), as ZIP method 8 stores it. With Z_SYNC_FLUSH
// for flush the data has no final block.
inline std::string RawDeflate(const std::string& data, int level = Z_BEST_COMPRESSION,
                              int flush = Z_FINISH) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct ZipEntry {
  std::string name{};
  std::string content{};  // uncompressed
  uint16_t method = 0;    // 0 stored, 8 deflated (compressed here)
  uint16_t flags = 0;
  uint16_t version = 20;
  uint16_t time = 0x6000;
  uint16_t date = 0x5821;
  uint32_t externalAttr = 0x20;
  std::string localExtra{};
  std::string centralExtra{};
  std::string comment{};
  // Writes zero CRC and sizes into the local header and a signed data
  // descriptor after the data (sets flag bit 3); without its signature
  // when not descriptorSigned.
  bool dataDescriptor = false;
  bool descriptorSigned = true;
  // Final say over the central directory header's 46 bytes.
  std::function<void(std::string& header)> patchCentral{};
  // Final say over the local header's 30 bytes.
  std::function<void(std::string& header)> patchLocal{};
};

struct BuiltZip {
  std::string bytes;
  std::vector<int64_t> localOffsets;  // absolute, stub included
  int64_t centralDirOffset = 0;
  int64_t endOffset = 0;
};

class ZipBuilder {
 public:
  ZipBuilder& Add(ZipEntry entry) {
    entries_.push_back(std::move(entry));
    return *this;
  }
  ZipBuilder& Stub(std::string bytes, bool adjustOffsets) {
    stub_ = std::move(bytes);
    adjustOffsets_ = adjustOffsets;
    return *this;
  }
  ZipBuilder& Comment(std::string comment) {
    comment_ = std::move(comment);
    return *this;
  }
  // Zip64 end record and locator before the end record, whose counts and
  // sizes then hold their sentinels.
  ZipBuilder& Zip64() {
    zip64_ = true;
    return *this;
  }
  // Final say over the end record's 22 bytes (comment excluded).
  ZipBuilder& PatchEnd(std::function<void(std::string&)> patch) {
    patchEnd_ = std::move(patch);
    return *this;
  }

  BuiltZip Build() const {
    BuiltZip zip;
    zip.bytes = stub_;
    const uint32_t base = adjustOffsets_ ? 0 : static_cast<uint32_t>(stub_.size());
    std::string central;
    for (const ZipEntry& e : entries_) {
      const std::string data = e.method == 8 ? RawDeflate(e.content) : e.content;
      const uint32_t crc = Crc32Of(e.content);
      const uint16_t flags = static_cast<uint16_t>(e.flags | (e.dataDescriptor ? 8 : 0));
      const int64_t offset = static_cast<int64_t>(zip.bytes.size());
      zip.localOffsets.push_back(offset);
      std::string local = Le32(0x04034B50) + Le16(e.version) + Le16(flags) + Le16(e.method) +
                          Le16(e.time) + Le16(e.date);
      local += e.dataDescriptor ? Le32(0) + Le32(0) + Le32(0)
                                : Le32(crc) + Le32(static_cast<uint32_t>(data.size())) +
                                      Le32(static_cast<uint32_t>(e.content.size()));
      local += Le16(static_cast<uint16_t>(e.name.size())) +
               Le16(static_cast<uint16_t>(e.localExtra.size()));
      if (e.patchLocal) e.patchLocal(local);
      zip.bytes += local + e.name + e.localExtra + data;
      if (e.dataDescriptor) {
        if (e.descriptorSigned) zip.bytes += Le32(0x08074B50);
        zip.bytes += Le32(crc) + Le32(static_cast<uint32_t>(data.size())) +
                     Le32(static_cast<uint32_t>(e.content.size()));
      }
      std::string header = Le32(0x02014B50) + Le16(e.version) + Le16(e.version) + Le16(flags) +
                           Le16(e.method) + Le16(e.time) + Le16(e.date) + Le32(crc) +
                           Le32(static_cast<uint32_t>(data.size())) +
                           Le32(static_cast<uint32_t>(e.content.size())) +
                           Le16(static_cast<uint16_t>(e.name.size())) +
                           Le16(static_cast<uint16_t>(e.centralExtra.size())) +
                           Le16(static_cast<uint16_t>(e.comment.size())) + Le16(0) + Le16(0) +
                           Le32(e.externalAttr) + Le32(static_cast<uint32_t>(offset) - base);
      if (e.patchCentral) e.patchCentral(header);
      central += header + e.name + e.centralExtra + e.comment;
    }
    zip.centralDirOffset = static_cast<int64_t>(zip.bytes.size());
    zip.bytes += central;
    const uint64_t count = entries_.size();
    const uint32_t cdOffset = static_cast<uint32_t>(zip.centralDirOffset) - base;
    if (zip64_) {
      const int64_t zip64End = static_cast<int64_t>(zip.bytes.size());
      zip.bytes += Le32(0x06064B50) + Le64(44) + Le16(45) + Le16(45) + Le32(0) + Le32(0) +
                   Le64(count) + Le64(count) + Le64(central.size()) + Le64(cdOffset);
      zip.bytes += Le32(0x07064B50) + Le32(0) + Le64(static_cast<uint64_t>(zip64End)) + Le32(1);
    }
    zip.endOffset = static_cast<int64_t>(zip.bytes.size());
    std::string end = Le32(0x06054B50) + Le16(0) + Le16(0);
    end += zip64_ ? Le16(0xFFFF) + Le16(0xFFFF) + Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF)
                  : Le16(static_cast<uint16_t>(count)) + Le16(static_cast<uint16_t>(count)) +
                        Le32(static_cast<uint32_t>(central.size())) + Le32(cdOffset);
    end += Le16(static_cast<uint16_t>(comment_.size()));
    if (patchEnd_) patchEnd_(end);
    zip.bytes += end + comment_;
    return zip;
  }

 private:
  std::vector<ZipEntry> entries_;
  std::string stub_;
  bool adjustOffsets_ = true;
  std::string comment_;
  bool zip64_ = false;
  std::function<void(std::string&)> patchEnd_;
};

// Overwrites bytes at offset of a built record.
inline void Poke(std::string& bytes, size_t offset, const std::string& value) {
  bytes.replace(offset, value.size(), value);
}

// An entry declared as `content` compressed with `method` (method, CRC and
// size in the central header) whose stored bytes are `data`, whatever they
// hold.
inline ZipEntry CompressedAs(const std::string& name, uint16_t method, const std::string& data,
                             const std::string& content) {
  ZipEntry e;
  e.name = name;
  e.content = data;
  const uint32_t crc = Crc32Of(content);
  const auto size = static_cast<uint32_t>(content.size());
  e.patchCentral = [=](std::string& h) {
    Poke(h, 10, Le16(method));
    Poke(h, 16, Le32(crc));
    Poke(h, 24, Le32(size));
  };
  e.patchLocal = [=](std::string& h) { Poke(h, 8, Le16(method)); };
  return e;
}

inline ZipEntry DeflatedAs(const std::string& name, const std::string& data,
                           const std::string& content) {
  return CompressedAs(name, 8, data, content);
}

// A fresh folder below the system's temporary folder, removed afterwards.
// A folder of its own for each test: CTest runs the cases of one fixture
// side by side.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : path_(CreateUniqueTempFolder("morvane-" + name + "-")) {}
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  std::u16string Path(const std::string& name) const { return (path_ / name).u16string(); }
  std::u16string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
    return Path(name);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace morvane::test
