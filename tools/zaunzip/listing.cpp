#include "listing.h"

#include <cmath>
#include <functional>

#include "display.h"
#include "methods.h"
#include "morvane/exception.h"
#include "morvane/utf.h"

namespace morvane::zaunzip {
namespace {

// Output is gathered and written in blocks: listing 200,000 items must not
// cost 200,000 formatted writes.
constexpr size_t kFlushAt = 64 * 1024;

// What one listed item shows, gathered from the search record and the
// directory item behind it.
struct ListedItem {
  std::string name;
  const TZAArchiveItem* found;
  uint16_t method;
  bool directory;
};

// A buffered line builder with the few number formats the listing needs.
class Output {
 public:
  explicit Output(std::FILE* out) : out_(out) {}
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Output& Text(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kFlushAt) Flush();
    return *this;
  }
  // A decimal number, right-aligned in width.
  Output& Number(int64_t value, size_t width = 0) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) buffer_.append(width - digits.size(), ' ');
    return Text(digits);
  }
  // Exactly width digits, with leading zeros.
  Output& Digits(unsigned value, int width) {
    char text[12];
    for (int i = width - 1; i >= 0; --i, value /= 10) {
      text[i] = static_cast<char>('0' + value % 10);
    }
    return Text(std::string_view(text, static_cast<size_t>(width)));
  }
  // Exactly width octal digits.
  Output& Octal(uint32_t value, int width) {
    char text[11];
    for (int i = width - 1; i >= 0; --i, value >>= 3)
      text[i] = static_cast<char>('0' + (value & 7));
    return Text(std::string_view(text, static_cast<size_t>(width)));
  }
  // Exactly width lower-case hex digits.
  Output& Hex(uint32_t value, int width) {
    static const char kHex[] = "0123456789abcdef";
    char text[8];
    for (int i = width - 1; i >= 0; --i, value >>= 4) text[i] = kHex[value & 0xF];
    return Text(std::string_view(text, static_cast<size_t>(width)));
  }
  // A percentage with one decimal, right-aligned in width.
  Output& Percent(double value, size_t width = 0) {
    auto tenths = static_cast<int64_t>(std::llround(value * 10.0));
    std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    if (text.size() < width) buffer_.append(width - text.size(), ' ');
    return Text(text);
  }
  // The stored MS-DOS date and time (local time), date and time joined by
  // separator.
  Output& DosDateTime(uint16_t date, uint16_t time, char separator) {
    Digits(1980u + (date >> 9), 4).Text("-").Digits((date >> 5) & 0x0F, 2);
    Text("-").Digits(date & 0x1F, 2).Text(std::string_view(&separator, 1));
    Digits(time >> 11, 2).Text(":").Digits((time >> 5) & 0x3F, 2);
    return Text(":").Digits((time & 0x1Fu) * 2, 2);
  }
  // A byte that begins no character (a name that is not UTF-8) becomes the
  // escaped lone surrogate U+DC80 to U+DCFF, which JSON readers decode as
  // Python's file-name functions do, keeping the byte.
  Output& JsonString(std::string_view text) {
    Text("\"");
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c == '"' || c == '\\') {
        char escaped[2] = {'\\', static_cast<char>(c)};
        Text(std::string_view(escaped, 2));
      } else if (c < 0x20) {
        Text("\\u00").Hex(c, 2);
      } else if (c < 0x80) {
        buffer_.push_back(static_cast<char>(c));
      } else if (const size_t length = Utf8ScalarLength(text, i); length > 0) {
        buffer_.append(text.substr(i, length));
        i += length - 1;
      } else {
        Text("\\udc").Hex(c, 2);
      }
    }
    return Text("\"");
  }

  void Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
  }

 private:
  std::FILE* out_;
  std::string buffer_;
};

// The archive comment, stored in the system's 8-bit code page, as UTF-8.
std::string ArchiveComment(TZABaseArchiver& archiver) {
  return ToUtf8Escaped(archiver.GetPlatform().AnsiToUtf16(archiver.Comment()));
}

// The scheme of an encrypted item, as listed.
const char* EncryptionName(const TZAArchiveItem& f) {
  switch (f.EncryptionAlgorithm) {
    case caAES_128:
      return "AES-128";
    case caAES_192:
      return "AES-192";
    case caAES_256:
      return "AES-256";
    case caPkzipClassic:
      break;
  }
  return "Classic";
}

double Ratio(int64_t compressed, int64_t uncompressed) {
  if (uncompressed <= 0) return 100.0;
  double ratio =
      (1.0 - static_cast<double>(compressed) / static_cast<double>(uncompressed)) * 100.0;
  return ratio < 0 ? 0.0 : ratio;
}

// Calls visit for each selected item in directory order; returns the count.
int ForEachSelected(TZABaseArchiver& archiver,
                    const std::function<void(const ListedItem&)>& visit) {
  TZAArchiveItem found;
  int count = 0;
  for (bool more = archiver.FindFirst(found); more; more = archiver.FindNext(found)) {
    ListedItem listed{ToUtf8Escaped(found.StoredName), &found, found.CompressionMethod,
                      found.Folder};
    visit(listed);
    ++count;
  }
  return count;
}

}  // namespace

void WriteTable(TZABaseArchiver& archiver, std::FILE* out) {
  Output text(out);
  text.Text(
      "      Length   Compressed  Ratio  Method     Date       Time"
      "      CRC-32    Encrypt  Name\n"
      "------------ ------------ ------  ---------  ---------- --------"
      "  --------  -------  ----\n");
  int64_t totalSize = 0;
  int64_t totalCompressed = 0;
  int count = ForEachSelected(archiver, [&](const ListedItem& item) {
    const TZAArchiveItem& f = *item.found;
    totalSize += f.UncompressedSize;
    totalCompressed += f.CompressedSize;
    std::string method = MethodText(item.method);
    method.resize(std::max<size_t>(method.size(), 9), ' ');
    text.Number(f.UncompressedSize, 12).Text(" ").Number(f.CompressedSize, 12);
    text.Text(" ").Percent(f.CompressionRate, 5).Text("%  ").Text(method);
    text.Text("  ").DosDateTime(f.LastModFileDate, f.LastModFileTime, ' ');
    std::string encryption = f.Encrypted ? EncryptionName(f) : "   -";
    encryption.resize(std::max<size_t>(encryption.size(), 7), ' ');
    text.Text("  ").Hex(f.CRC, 8).Text("  ").Text(encryption).Text("  ");
    text.Text(TerminalText(item.name)).Text("\n");
  });
  text.Text(
      "------------ ------------ ------                               "
      "                    ----\n");
  text.Number(totalSize, 12).Text(" ").Number(totalCompressed, 12).Text(" ");
  text.Percent(Ratio(totalCompressed, totalSize), 5).Text("%");
  text.Text("                                                   ");
  text.Number(count).Text(count == 1 ? " item\n" : " items\n");
  const std::string comment = ArchiveComment(archiver);
  if (comment.empty()) return;
  text.Text("Comment:\n");
  size_t start = 0;
  while (start < comment.size()) {
    size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    std::string_view line(comment.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text.Text(TerminalText(line)).Text("\n");
    start = end + 1;
  }
}

void WriteJson(TZABaseArchiver& archiver, const std::string& archiveName, std::FILE* out) {
  Output json(out);
  json.Text("{\"archive\": ").JsonString(archiveName);
  json.Text(", \"directoryRebuilt\": ");
  json.Text(archiver.DirectoryRebuilt() ? "true" : "false");
  json.Text(", \"directoryCountMismatch\": ");
  json.Text(archiver.DirectoryCountMismatch() ? "true" : "false");
  json.Text(", \"comment\": ").JsonString(ArchiveComment(archiver));
  json.Text(", \"items\": [");
  std::string_view separator = "\n";
  ForEachSelected(archiver, [&](const ListedItem& item) {
    const TZAArchiveItem& f = *item.found;
    json.Text(separator).Text("{\"name\": ").JsonString(item.name);
    separator = ",\n";
    json.Text(", \"size\": ").Number(f.UncompressedSize);
    json.Text(", \"compressedSize\": ").Number(f.CompressedSize);
    json.Text(", \"ratio\": ").Percent(f.CompressionRate);
    json.Text(", \"method\": \"").Text(MethodText(item.method));
    json.Text("\", \"modified\": \"");
    json.DosDateTime(f.LastModFileDate, f.LastModFileTime, 'T');
    json.Text("\", \"crc\": \"").Hex(f.CRC, 8);
    json.Text("\", \"encrypted\": ").Text(f.Encrypted ? "true" : "false");
    json.Text(", \"encryption\": ");
    if (f.Encrypted) {
      json.JsonString(EncryptionName(f));
    } else {
      json.Text("null");
    }
    json.Text(", \"directory\": ").Text(item.directory ? "true" : "false");
    json.Text(", \"comment\": ")
        .JsonString(ToUtf8Escaped(archiver.GetPlatform().AnsiToUtf16(f.Comment)));
    json.Text(", \"unixMode\": ");
    if (f.UnixMode != 0) {
      json.Text("\"").Octal(f.UnixMode, 6).Text("\"");
    } else {
      json.Text("null");
    }
    json.Text("}");
  });
  json.Text("\n]}\n");
}

}  // namespace morvane::zaunzip
