#include "archive/forward/data_descriptor.h"

#include <array>

#include "archive/directory/zip_records.h"

namespace morvane {

namespace {

struct TForm {
  bool Signed;
  bool Zip64;
};

constexpr std::array<TForm, 4> kZip64First = {
    {{true, true}, {true, false}, {false, true}, {false, false}}};
constexpr std::array<TForm, 4> kZip32First = {
    {{true, false}, {true, true}, {false, false}, {false, true}}};

// The descriptor in form Form at the start of Bytes, when they hold it.
std::optional<TDataDescriptor> Parse(std::span<const unsigned char> bytes, TForm form) {
  const int64_t sizeWidth = form.Zip64 ? 8 : 4;
  const int64_t head = form.Signed ? 4 : 0;
  const int64_t length = head + 4 + 2 * sizeWidth;
  if (std::ssize(bytes) < length) return std::nullopt;
  const unsigned char* p = bytes.data();
  if (form.Signed && GetLE32(p) != ZipDataDescriptorSignature) return std::nullopt;
  p += head;
  TDataDescriptor descriptor;
  descriptor.Crc32 = GetLE32(p);
  descriptor.CompressedSize = form.Zip64 ? GetLE64(p + 4) : GetLE32(p + 4);
  descriptor.UncompressedSize = form.Zip64 ? GetLE64(p + 4 + 8) : GetLE32(p + 8);
  descriptor.Length = length;
  return descriptor;
}

bool Fits(const TDataDescriptor& d, const TDescriptorFit& fit) {
  return d.CompressedSize == fit.Compressed &&
         (!fit.Uncompressed || d.UncompressedSize == *fit.Uncompressed) &&
         (!fit.Crc32 || d.Crc32 == *fit.Crc32);
}

}  // namespace

bool BeginsWithRecord(std::span<const unsigned char> Bytes) {
  if (Bytes.size() < 4) return false;
  switch (GetLE32(Bytes.data())) {
    case ZipFileHeaderSignature:
    case ZipCentralDirSignature:
    case ZipDigitalSignatureSignature:
    case Zip64CentralDirEndSignature:
    case Zip64CentralDirEndLocatorSignature:
    case ZipCentralDirEndSignature:
      return true;
    default:
      return false;
  }
}

std::optional<TDataDescriptor> FittingDescriptor(std::span<const unsigned char> Bytes, bool AtEnd,
                                                 const TDescriptorFit& Fit) {
  std::optional<TDataDescriptor> first;
  for (const TForm form : Fit.Zip64First ? kZip64First : kZip32First) {
    if (Fit.SignedOnly && !form.Signed) continue;
    const std::optional<TDataDescriptor> parsed = Parse(Bytes, form);
    if (!parsed || !Fits(*parsed, Fit)) continue;
    const std::span<const unsigned char> after = Bytes.subspan(static_cast<size_t>(parsed->Length));
    if ((after.empty() && AtEnd) || BeginsWithRecord(after)) return parsed;
    if (!first) first = parsed;
  }
  return first;
}

}  // namespace morvane
