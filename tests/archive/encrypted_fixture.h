// The encryption fixtures (fixtures/encryption, made by
// make_encryption_fixtures.sh), read far enough for the cipher tests: each
// item's directory record, with the AES extra field applied by the engine's
// own parser, its local header and the position of its data.
#pragma once

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "archive/directory/dir_array.h"
#include "archive/directory/extra_fields.h"
#include "archive/directory/zip_records.h"
#include "morvane/streams.h"

namespace morvane::test {

inline const char kFixturePassword[] = "secret";

inline std::filesystem::path EncryptionFixture(const std::string& name) {
  return std::filesystem::path(MORVANE_TEST_DATA) / "fixtures" / "encryption" / name;
}

inline std::string ReadFixtureFile(const std::string& name) {
  std::ifstream in(EncryptionFixture(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Raw deflate data (ZIP method 8) to its bytes; throws when it is not
// valid deflate data.
inline std::string RawInflate(const std::string& data) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  std::string out;
  char buffer[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof(buffer);
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof(buffer) - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("not deflate data");
  return out;
}

class EncryptedFixture {
 public:
  // An archive without an archive comment, Zip64 records or volumes.
  explicit EncryptedFixture(const std::string& archive) {
    const std::string bytes = ReadFixtureFile(archive);
    stream_.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    const auto* end = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() -
                      ZAZipCentralDirEndSize;
    const TZAZipCentralDirEnd dirEnd = TZAZipCentralDirEnd::Decode(end);
    dir_.SetCount(dirEnd.entriesCentralDir);
    int64_t position = dirEnd.offsetStartDir;
    for (int32_t i = 0; i < dir_.Count(); ++i) {
      stream_.SetPosition(position);
      unsigned char raw[ZAZipCentralDirSize];
      stream_.ReadBuffer(raw, ZAZipCentralDirSize);
      TDirItem& item = dir_.GetItemPtr(i);
      item.CentralDir = TZAZipCentralDir::Decode(raw);
      item.CompressionMethod = item.CentralDir.compMethod;
      std::string name(item.CentralDir.nameLength, '\0');
      stream_.ReadBuffer(name.data(), static_cast<int64_t>(name.size()));
      dir_.SetItemName(i, std::u16string(name.begin(), name.end()));
      dir_.SetItemStoredName(i, name);
      LoadExtraFields(stream_, item.CentralDir.extraLength, dir_, i, name);
      position = stream_.Position() + item.CentralDir.commentLength;
    }
  }

  // The item named Name; throws when there is none.
  const TDirItem& Item(const std::string& name) {
    int32_t index = 0;
    if (!dir_.FileExists(std::u16string(name.begin(), name.end()), index))
      throw std::runtime_error("no item " + name);
    return dir_.GetItemPtr(index);
  }

  TZAZipFileHeader LocalHeader(const TDirItem& item) {
    stream_.SetPosition(item.LocalHeaderOffset());
    unsigned char raw[ZAZipFileHeaderSize];
    stream_.ReadBuffer(raw, ZAZipFileHeaderSize);
    return TZAZipFileHeader::Decode(raw);
  }

  // The stream at the first byte after the item's local header, name and
  // extra field.
  TMemoryStream& AtData(const TDirItem& item) {
    const TZAZipFileHeader header = LocalHeader(item);
    stream_.Seek(int64_t{header.nameLength} + header.extraLength, TSeekOrigin::soCurrent);
    return stream_;
  }

  // Flips bit Bit of the byte Offset bytes from the start of the item's
  // data (its encryption header or start block).
  void FlipBit(const TDirItem& item, int64_t offset, int bit) {
    TMemoryStream& stream = AtData(item);
    stream.Seek(offset, TSeekOrigin::soCurrent);
    const int64_t at = stream.Position();
    unsigned char byte = 0;
    stream.ReadBuffer(&byte, 1);
    byte ^= static_cast<unsigned char>(1 << bit);
    stream.SetPosition(at);
    stream.WriteBuffer(&byte, 1);
  }

 private:
  TMemoryStream stream_;
  TZADirArray dir_;
};

}  // namespace morvane::test
