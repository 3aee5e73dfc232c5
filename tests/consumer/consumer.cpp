// Reads an archive through the installed public headers alone: lists its
// items and extracts one into memory. Exits 0 when both work.
#include <morvane/za_except.h>
#include <morvane/zip_archiver.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer ARCHIVE ITEM\n");
    return 2;
  }
  try {
    morvane::TZipArchiver zip(nullptr);
    zip.SetFileName(morvane::FromUtf8(argv[1]));
    zip.OpenArchive(0);
    morvane::TZAArchiveItem item;
    int count = 0;
    for (bool found = zip.FindFirst(u"*.*", item); found; found = zip.FindNext(item)) {
      std::printf("%s\n", morvane::ToUtf8(item.StoredName).c_str());
      ++count;
    }
    std::u16string text;
    zip.ExtractToString(morvane::FromUtf8(argv[2]), text);
    std::printf("%d items; %s holds %zu characters\n", count, argv[2], text.size());
    zip.CloseArchive();
    return count > 0 && !text.empty() ? 0 : 1;
  } catch (const morvane::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
