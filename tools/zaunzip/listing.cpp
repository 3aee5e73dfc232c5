#include "tools/zaunzip/listing.h"

#include <cinttypes>
#include <functional>

#include "archive/dir_manager.h"
#include "archive/exception.h"

namespace morvane::zaunzip {
namespace {

// What one listed item shows, gathered from the search record and the
// directory item behind it.
struct ListedItem {
  std::string name;
  const TZAArchiveItem* found;
  uint16_t method;
  bool directory;
};

constexpr uint32_t kDirectoryAttr = 0x10;

const char* MethodName(uint16_t method) {
  switch (method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 6: return "Imploded";
    case 8: return "Deflate";
    case 9: return "Deflate64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstd";
    case 95: return "XZ";
    case 98: return "PPMd";
    default: return nullptr;
  }
}

std::string MethodText(uint16_t method) {
  const char* name = MethodName(method);
  return name ? name : "Method" + std::to_string(method);
}

// The stored MS-DOS date and time, as local time, with a separator between
// the date and the time.
std::string DosDateTime(uint16_t date, uint16_t time, char separator) {
  char text[24];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d",
                1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F, separator,
                time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  return text;
}

double Ratio(int64_t compressed, int64_t uncompressed) {
  if (uncompressed <= 0) return 100.0;
  double ratio = (1.0 - static_cast<double>(compressed) /
                            static_cast<double>(uncompressed)) * 100.0;
  return ratio < 0 ? 0.0 : ratio;
}

// Calls visit for each selected item in directory order; returns the count.
int ForEachSelected(TZABaseArchiver& archiver,
                    const std::function<void(const ListedItem&)>& visit) {
  const TZADirArray& items = archiver.DirManager()->CDir;
  TZAArchiveItem found;
  int count = 0;
  for (bool more = archiver.FindFirst(found); more;
       more = archiver.FindNext(found)) {
    const TDirItem& item = items.GetItemPtr(found.Handle.ItemNo);
    bool directory = (found.ExternalFileAttributes & kDirectoryAttr) != 0 ||
                     (!item.Name.empty() && item.Name.back() == u'/');
    ListedItem listed{ToUtf8(item.Name), &found, item.CompressionMethod,
                      directory};
    visit(listed);
    ++count;
  }
  return count;
}

void WriteJsonString(const std::string& text, std::FILE* out) {
  std::string escaped = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      escaped += '\\';
      escaped += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      escaped += code;
    } else {
      escaped += static_cast<char>(c);
    }
  }
  escaped += '"';
  std::fputs(escaped.c_str(), out);
}

}  // namespace

int WriteTable(TZABaseArchiver& archiver, std::FILE* out) {
  std::fputs("      Length   Compressed  Ratio  Method     Date       Time"
             "      CRC-32    Enc  Name\n"
             "------------ ------------ ------  ---------  ---------- --------"
             "  --------  ---  ----\n",
             out);
  int64_t totalSize = 0;
  int64_t totalCompressed = 0;
  int count = ForEachSelected(archiver, [&](const ListedItem& item) {
    const TZAArchiveItem& f = *item.found;
    totalSize += f.UncompressedSize;
    totalCompressed += f.CompressedSize;
    std::fprintf(out, "%12" PRId64 " %12" PRId64 " %5.1f%%  %-9s  %s  %08" PRIx32
                      "  %s  %s\n",
                 f.UncompressedSize, f.CompressedSize, f.CompressionRate,
                 MethodText(item.method).c_str(),
                 DosDateTime(f.LastModFileDate, f.LastModFileTime, ' ').c_str(),
                 f.CRC, f.Encrypted ? "yes" : " - ", item.name.c_str());
  });
  std::fprintf(out,
               "------------ ------------ ------                               "
               "                ----\n"
               "%12" PRId64 " %12" PRId64 " %5.1f%%                               "
               "                %d item%s\n",
               totalSize, totalCompressed, Ratio(totalCompressed, totalSize),
               count, count == 1 ? "" : "s");
  return count;
}

int WriteJson(TZABaseArchiver& archiver, const std::string& archiveName,
              std::FILE* out) {
  std::fputs("{\"archive\": ", out);
  WriteJsonString(archiveName, out);
  std::fprintf(out, ", \"directoryRebuilt\": %s, \"items\": [",
               archiver.DirectoryRebuilt() ? "true" : "false");
  const char* separator = "\n";
  int count = ForEachSelected(archiver, [&](const ListedItem& item) {
    const TZAArchiveItem& f = *item.found;
    std::fputs(separator, out);
    separator = ",\n";
    std::fputs("{\"name\": ", out);
    WriteJsonString(item.name, out);
    std::fprintf(out,
                 ", \"size\": %" PRId64 ", \"compressedSize\": %" PRId64
                 ", \"ratio\": %.1f, \"method\": \"%s\", \"modified\": \"%s\""
                 ", \"crc\": \"%08" PRIx32 "\", \"encrypted\": %s"
                 ", \"directory\": %s}",
                 f.UncompressedSize, f.CompressedSize, f.CompressionRate,
                 MethodText(item.method).c_str(),
                 DosDateTime(f.LastModFileDate, f.LastModFileTime, 'T').c_str(),
                 f.CRC, f.Encrypted ? "true" : "false",
                 item.directory ? "true" : "false");
  });
  std::fputs("\n]}\n", out);
  return count;
}

}  // namespace morvane::zaunzip
