#include "listing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "display.h"
#include "methods.h"
#include "morvane/utf.h"

namespace morvane::zaunzip {
namespace {

// Output is gathered and written in blocks: listing 200,000 items must not
// cost 200,000 formatted writes, nor a string's bookkeeping for each piece
// of a line.
constexpr size_t kBlockSize = 64 * 1024;

// Where the table's names begin.
constexpr size_t kNameColumn = 85;

// A buffered line builder with the few number formats the listing needs.
class Output {
 public:
  explicit Output(std::FILE* out)
      : out_(out), block_(std::make_unique_for_overwrite<char[]>(kBlockSize)) {}
  ~Output() { Flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  Output& Text(std::string_view text) {
    if (text.size() > kBlockSize) {
      Flush();
      std::fwrite(text.data(), 1, text.size(), out_);
      return *this;
    }
    std::memcpy(Room(text.size()), text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  // Text from the archive, as a terminal may show it.
  Output& Shown(std::string_view utf8) {
    shown_.clear();
    AppendTerminalText(utf8, shown_);
    return Text(shown_);
  }
  // A decimal number, right-aligned in width.
  Output& Number(uint64_t value, size_t width = 0) {
    char digits[kMaxDigits];
    return Aligned(DecimalDigits(value, digits), width);
  }
  // Exactly width digits, with leading zeros.
  Output& Digits(unsigned value, int width) {
    char* text = Room(static_cast<size_t>(width));
    for (int i = width - 1; i >= 0; --i, value /= 10) {
      text[i] = static_cast<char>('0' + value % 10);
    }
    used_ += static_cast<size_t>(width);
    return *this;
  }
  // Exactly width octal digits.
  Output& Octal(uint32_t value, int width) {
    char* text = Room(static_cast<size_t>(width));
    for (int i = width - 1; i >= 0; --i, value >>= 3)
      text[i] = static_cast<char>('0' + (value & 7));
    used_ += static_cast<size_t>(width);
    return *this;
  }
  // Exactly width lower-case hex digits.
  Output& Hex(uint32_t value, int width) {
    static const char kHex[] = "0123456789abcdef";
    char* text = Room(static_cast<size_t>(width));
    for (int i = width - 1; i >= 0; --i, value >>= 4) text[i] = kHex[value & 0xF];
    used_ += static_cast<size_t>(width);
    return *this;
  }
  // A percentage with one decimal, right-aligned in width.
  Output& Percent(double value, size_t width = 0) {
    const auto tenths = static_cast<uint64_t>(std::max<int64_t>(std::llround(value * 10.0), 0));
    char text[kMaxDigits + 2];
    text[kMaxDigits + 1] = static_cast<char>('0' + tenths % 10);
    text[kMaxDigits] = '.';
    const std::string_view whole = DecimalDigits(tenths / 10, text);
    return Aligned(std::string_view(whole.data(), whole.size() + 2), width);
  }
  // The stored MS-DOS date and time (local time), date and time joined by
  // separator.
  Output& DosDateTime(uint32_t dosTime, char separator) {
    const auto date = static_cast<uint16_t>(dosTime >> 16);
    const auto time = static_cast<uint16_t>(dosTime & 0xFFFF);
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
        *Room(1) = static_cast<char>(c);
        ++used_;
      } else if (const size_t length = Utf8ScalarLength(text, i); length > 0) {
        Text(text.substr(i, length));
        i += length - 1;
      } else {
        Text("\\udc").Hex(c, 2);
      }
    }
    return Text("\"");
  }

  void Flush() {
    std::fwrite(block_.get(), 1, used_, out_);
    used_ = 0;
  }

 private:
  static constexpr size_t kMaxDigits = 20;

  // The digits of value, written at the end of digits[0, kMaxDigits).
  static std::string_view DecimalDigits(uint64_t value, char* digits) {
    size_t start = kMaxDigits;
    do {
      digits[--start] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    return std::string_view(digits + start, kMaxDigits - start);
  }
  Output& Aligned(std::string_view text, size_t width) {
    if (text.size() < width) {
      const size_t blanks = width - text.size();
      std::memset(Room(blanks), ' ', blanks);
      used_ += blanks;
    }
    return Text(text);
  }

  // Where the next count bytes go in the block, written out first when
  // they do not fit; count is at most kBlockSize.
  char* Room(size_t count) {
    if (count > kBlockSize - used_) Flush();
    return block_.get() + used_;
  }

  std::FILE* out_;
  std::unique_ptr<char[]> block_;
  size_t used_ = 0;
  std::string shown_;
};

// The scheme of an encrypted entry, as listed.
const char* EncryptionName(const zip::Entry& entry) {
  switch (entry.encryption()) {
    case zip::Encryption::aes128:
      return "AES-128";
    case zip::Encryption::aes192:
      return "AES-192";
    case zip::Encryption::aes256:
      return "AES-256";
    case zip::Encryption::none:
    case zip::Encryption::classic:
      break;
  }
  // Also the answer for an entry without encryption, so callers check encrypted() first.
  return "Classic";
}

// Writes a comment's lines, each printable after indent; "\r\n" ends a line
// as "\n" does.
void CommentLines(Output& text, std::string_view comment, std::string_view indent) {
  size_t start = 0;
  while (start < comment.size()) {
    size_t end = comment.find('\n', start);
    if (end == std::string::npos) end = comment.size();
    std::string_view line = comment.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    text.Text(indent).Shown(line).Text("\n");
    start = end + 1;
  }
}

double Ratio(uint64_t compressed, uint64_t uncompressed) {
  // Avoids dividing by zero; an item without data counts as fully saved.
  if (uncompressed == 0) return 100.0;
  double ratio =
      (1.0 - static_cast<double>(compressed) / static_cast<double>(uncompressed)) * 100.0;
  // The share saved, not the share left: 250 bytes for 1000 give 75.0. Data that grew when packed,
  // such as 1012 for 1000, would give -1.2 and shows as 0.
  return ratio < 0 ? 0.0 : ratio;
}

}  // namespace

void WriteTable(ArchiveSource& archive, const zip::Options& selection, std::FILE* out) {
  Output text(out);
  text.Text(
      "      Length   Compressed  Ratio  Method     Date       Time"
      "      CRC-32    Encrypt  Name\n"
      "------------ ------------ ------  ---------  ---------- --------"
      "  --------  -------  ----\n");
  uint64_t totalSize = 0;
  uint64_t totalCompressed = 0;
  size_t count = 0;
  const std::string commentIndent(kNameColumn, ' ');
  archive.ForEachSelected(selection, [&](const zip::Entry& e) {
    ++count;
    totalSize += e.size();
    totalCompressed += e.compressed_size();
    std::string method = MethodText(e.method());
    method.resize(std::max<size_t>(method.size(), 9), ' ');
    text.Number(e.size(), 12).Text(" ").Number(e.compressed_size(), 12);
    text.Text(" ").Percent(Ratio(e.compressed_size(), e.size()), 5).Text("%  ").Text(method);
    text.Text("  ").DosDateTime(e.dos_time(), ' ');
    std::string encryption = e.encrypted() ? EncryptionName(e) : "   -";
    encryption.resize(std::max<size_t>(encryption.size(), 7), ' ');
    text.Text("  ").Hex(e.crc32(), 8).Text("  ").Text(encryption).Text("  ");
    text.Shown(e.name()).Text("\n");
    // Under the name, in its column.
    CommentLines(text, e.comment(), commentIndent);
  });
  text.Text(
      "------------ ------------ ------                               "
      "                    ----\n");
  text.Number(totalSize, 12).Text(" ").Number(totalCompressed, 12).Text(" ");
  text.Percent(Ratio(totalCompressed, totalSize), 5).Text("%");
  text.Text("                                                   ");
  text.Number(count).Text(count == 1 ? " item\n" : " items\n");
  const std::string comment = archive.Comment();
  if (comment.empty()) return;
  text.Text("Comment:\n");
  CommentLines(text, comment, "");
}

void WriteNames(ArchiveSource& archive, const zip::Options& selection, std::FILE* out) {
  Output text(out);
  archive.ForEachSelected(selection,
                          [&text](const zip::Entry& e) { text.Shown(e.name()).Text("\n"); });
}

void WriteJson(ArchiveSource& archive, const zip::Options& selection,
               const std::string& archiveName, std::FILE* out) {
  Output json(out);
  json.Text("{\"archive\": ").JsonString(archiveName);
  json.Text(", \"directoryRebuilt\": ");
  json.Text(archive.DirectoryRebuilt() ? "true" : "false");
  json.Text(", \"directoryCountMismatch\": ");
  json.Text(archive.DirectoryCountMismatch() ? "true" : "false");
  const bool commentFirst = archive.EntriesKnownAhead();
  if (commentFirst) json.Text(", \"comment\": ").JsonString(archive.Comment());
  json.Text(", \"items\": [");
  std::string_view separator = "\n";
  archive.ForEachSelected(selection, [&](const zip::Entry& e) {
    json.Text(separator).Text("{\"name\": ").JsonString(e.name());
    separator = ",\n";
    json.Text(", \"size\": ").Number(e.size());
    json.Text(", \"compressedSize\": ").Number(e.compressed_size());
    json.Text(", \"ratio\": ").Percent(Ratio(e.compressed_size(), e.size()));
    json.Text(", \"method\": \"").Text(MethodText(e.method()));
    json.Text("\", \"modified\": \"").DosDateTime(e.dos_time(), 'T');
    json.Text("\", \"crc\": \"").Hex(e.crc32(), 8);
    json.Text("\", \"encrypted\": ").Text(e.encrypted() ? "true" : "false");
    json.Text(", \"encryption\": ");
    if (e.encrypted()) {
      json.JsonString(EncryptionName(e));
    } else {
      json.Text("null");
    }
    json.Text(", \"directory\": ").Text(e.is_dir() ? "true" : "false");
    json.Text(", \"comment\": ").JsonString(e.comment());
    json.Text(", \"unixMode\": ");
    const uint32_t mode = e.unix_mode().value_or(0);
    if (mode != 0) {
      json.Text("\"").Octal(mode, 6).Text("\"");
    } else {
      json.Text("null");
    }
    json.Text("}");
  });
  json.Text("\n]");
  if (!commentFirst) json.Text(", \"comment\": ").JsonString(archive.Comment());
  json.Text("}\n");
}

}  // namespace morvane::zaunzip
