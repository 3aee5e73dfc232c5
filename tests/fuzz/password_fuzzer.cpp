// Opens any bytes as an archive held in memory and tests every item with a
// password, classic and AES items alike: once with the right password given
// up front, once with a wrong one that the password event corrects on the
// second question, and through the password check of the first item.
// Seeds: tests/fixtures/encryption/ (password "secret").
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_harness.h"
#include "morvane/zip_archiver.h"

namespace {

constexpr char kPassword[] = "secret";
constexpr char kWrongPassword[] = "Secret";
// The event's answers before it skips the item: a wrong one, then the
// right one. More would let a decoder that asks forever run forever.
constexpr int kAnswersPerItem = 2;

void TestEveryItem(morvane::TZipArchiver& arc, const std::string& password) {
  arc.SetPassword(password);
  int answers = 0;
  arc.SetOnPassword([&answers](morvane::TZABaseArchiver&, const std::u16string&,
                               std::string& newPassword, bool& skipFile) {
    if (answers >= kAnswersPerItem) {
      skipFile = true;
      answers = 0;
      return;
    }
    newPassword = ++answers == 1 ? kWrongPassword : kPassword;
  });
  arc.TestFiles(u"*.*", morvane::DefaultSearchAttr, u"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  morvane::fuzz::WithMemoryArchive(morvane::Platform::Default(), data, size,
                                   [](morvane::TZipArchiver& arc) {
                                     TestEveryItem(arc, kPassword);
                                     TestEveryItem(arc, kWrongPassword);
                                     arc.IsFilePasswordValid(u"*.*", kPassword);
                                     arc.IsFilePasswordValid(u"*.*", kWrongPassword);
                                   });
  return 0;
}
