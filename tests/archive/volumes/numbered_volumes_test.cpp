/*
 * Checks how NumberedVolumeNames turns the name of one volume into the list of its whole set,
 * using a platform whose files are just a set of names. Each table row gives the name asked for
 * and the files that exist, and the one test body expects either a list or an error naming the
 * gap. An empty list without an error means that the name belongs to no numbered set.
 */
#include "archive/volumes/numbered_volumes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "morvane/platform.h"
#include "morvane/za_except.h"

namespace morvane {
namespace {

// A folder of volume files that exist only by name.
class NamesPlatform : public PlatformWrapper {
 public:
  explicit NamesPlatform(std::set<std::u16string> files)
      : PlatformWrapper(Platform::Default()), files_(std::move(files)) {}
  // The match is exact, so a number built in another width, such as k.001 for k.0001, is not
  // found.
  bool FileExists(const std::u16string& path) override { return files_.count(path) > 0; }

 private:
  std::set<std::u16string> files_;
};

struct NamesCase {
  std::string name;
  std::u16string fileName;
  std::set<std::u16string> files;
  // Left empty both for no set and for a gap; missing tells the two apart.
  std::vector<std::u16string> expected;
  std::u16string missing;  // the volume a gap error names, if any
};
void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

class NumberedVolumeNamesTest : public ::testing::TestWithParam<NamesCase> {};

TEST_P(NumberedVolumeNamesTest, FindsTheSetOrItsGap) {
  const NamesCase& c = GetParam();
  NamesPlatform platform(c.files);
  try {
    EXPECT_EQ(NumberedVolumeNames(platform, c.fileName), c.expected);
    // Reached only when nothing was thrown, so a gap row that quietly returns an empty list fails
    // here.
    EXPECT_TRUE(c.missing.empty());
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, 12);
    // An unexpected throw fails here too, as its row has an empty missing.
    EXPECT_EQ(e.Message(), u"File \"" + c.missing + u"\" not found - Native error: 00012");
  }
}

// A gap names the lowest absent volume: with 001, 002 and 006 there, that is 003. The last three
// rows include k.001 so that their empty lists come from the name asked for, not from an absent
// first volume.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberedVolumeNamesTest,
    ::testing::Values(
        NamesCase{"FromTheFirst",
                  u"k.zip.001",
                  {u"k.zip.001", u"k.zip.002", u"k.zip.003"},
                  {u"k.zip.001", u"k.zip.002", u"k.zip.003"},
                  u""},
        NamesCase{"FromALaterOne",
                  u"k.zip.002",
                  {u"k.zip.001", u"k.zip.002"},
                  {u"k.zip.001", u"k.zip.002"},
                  u""},
        NamesCase{"OneVolume", u"k.zip.001", {u"k.zip.001"}, {u"k.zip.001"}, u""},
        NamesCase{"WidthOfTheGivenNumber",
                  u"k.0002",
                  {u"k.0001", u"k.0002"},
                  {u"k.0001", u"k.0002"},
                  u""},
        NamesCase{"GapBeforeTheNextVolume",
                  u"k.zip.001",
                  {u"k.zip.001", u"k.zip.002", u"k.zip.004"},
                  {},
                  u"k.zip.003"},
        NamesCase{"GapBeforeTheNamedVolume",
                  u"k.zip.006",
                  {u"k.zip.001", u"k.zip.002", u"k.zip.006"},
                  {},
                  u"k.zip.003"},
        NamesCase{"NoFirstVolumeIsNoSet", u"k.zip.002", {u"k.zip.002", u"k.zip.003"}, {}, u""},
        NamesCase{"TwoDigitsAreAnExtension", u"k.z01", {u"k.z01", u"k.001"}, {}, u""},
        NamesCase{"NumberZeroIsNoVolume", u"k.000", {u"k.000", u"k.001"}, {}, u""},
        NamesCase{"LettersAreNoNumber", u"k.0a1", {u"k.0a1", u"k.001"}, {}, u""}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

}  // namespace
}  // namespace morvane
