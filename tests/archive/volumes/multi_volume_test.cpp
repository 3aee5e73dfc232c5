// Volume sets made by zip -s and 7-Zip (tests/fixtures/make_volume_fixtures.sh)
// read end to end: recognised, their directory loaded across volumes, and
// every item extracted byte for byte, also the ones that cross volume ends.
// Spanned sets are read from a simulated removable drive whose disk changes
// when a prompt or a handler asks for another one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "archive/native_error.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

using test::NativeOf;

const fs::path kFixtures = MORVANE_VOLUME_FIXTURES;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file extracted below dest equals its original in the fixtures'
// tree; returns how many there are.
int CompareWithTree(const fs::path& dest) {
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dest)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), dest);
    EXPECT_EQ(ReadFile(entry.path()), ReadFile(kFixtures / "tree" / relative)) << relative;
    ++files;
  }
  return files;
}

struct SetCase {
  std::string name;
  std::string archive;  // below the fixtures
  TZASpanningMode mode;
  bool advancedNaming;
  int files;  // regular files extracted
};
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class VolumeSetTest : public ::testing::TestWithParam<SetCase> {};

TEST_P(VolumeSetTest, ExtractsEveryItemByteForByte) {
  const SetCase& c = GetParam();
  test::TempFolder dest;
  TZipArchiver arc(nullptr);
  arc.SetFileName((kFixtures / c.archive).u16string());
  EXPECT_TRUE(arc.IsValidArchiveFile());
  arc.OpenArchive(fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(arc.SpanningMode(), c.mode);
  EXPECT_EQ(arc.SpanningOptions().AdvancedNaming(), c.advancedNaming);
  EXPECT_FALSE(arc.DirectoryRebuilt());
  std::vector<std::u16string> failed;
  arc.SetOnProcessFileFailure([&](TZABaseArchiver&, const std::u16string& name, TZAProcessOperation,
                                  int32_t, int32_t, const std::u16string&, TZAAction& action) {
    failed.push_back(name);
    action = fxaIgnore;
  });
  arc.SetBaseDir(dest.Engine());
  arc.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(CompareWithTree(dest.System()), c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, VolumeSetTest,
    ::testing::Values(
        SetCase{"SplitWithDirectoryOverThreeVolumes", "split/kit.zip", smSplitting, false, 1503},
        SetCase{"SplitInNumberedNaming", "advanced/kit.zip", smSplitting, true, 1503},
        SetCase{"SplitSelfExtractor", "sfx/kit.exe", smSplitting, false, 2},
        SetCase{"NumberedFromTheFirst", "numbered/kit.zip.001", smNone, false, 1503},
        SetCase{"NumberedFromALaterOne", "numbered/kit.zip.002", smNone, false, 1503}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// --- An encrypted split set ------------------------------------------------------

// docs/readme.txt under the classic cipher, and big.bin under AES-256, whose
// data and authentication code run across both volume ends.
class EncryptedSetTest : public ::testing::Test {
 protected:
  EncryptedSetTest() {
    arc_.SetFileName((kFixtures / "encrypted" / "kit.zip").u16string());
    arc_.OpenArchive(fmOpenRead);
    arc_.SetBaseDir(dest_.Engine());
    arc_.SetOnProcessFileFailure([this](TZABaseArchiver&, const std::u16string& name,
                                        TZAProcessOperation, int32_t native, int32_t,
                                        const std::u16string&, TZAAction& action) {
      failures_[name] = native;
      action = fxaIgnore;
    });
  }

  static constexpr char kPassword[] = "secret";
  static constexpr const char16_t* kItems[] = {u"docs\\readme.txt", u"big.bin"};

  TZipArchiver arc_{nullptr};
  test::TempFolder dest_;
  std::map<std::u16string, int32_t> failures_;
};

TEST_F(EncryptedSetTest, ExtractsAndTestsByteForByteWithThePassword) {
  ASSERT_EQ(arc_.SpanningMode(), smSplitting);
  arc_.SetPassword(kPassword);
  arc_.TestFiles(u"*.*", DefaultSearchAttr, u"");
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(CompareWithTree(dest_.System()), 2);
}

// A wrong password in force is offered to the handler once per item; its
// skip leaves nothing behind and is no failure. The set's encryption
// headers and salt are new at each build, so now and then the wrong
// password passes the quick check (one time in 256 for the classic item):
// that item is then not asked for but fails its check, native 8.
TEST_F(EncryptedSetTest, WrongPasswordAsksAndASkipLeavesNothing) {
  arc_.SetPassword("wrong");
  std::vector<std::u16string> asked;
  arc_.SetOnPassword([&](TZABaseArchiver&, const std::u16string& name, std::string&, bool& skip) {
    // The event names the item as stored, with "/"; the failure event, as
    // the other names here, with "\\".
    std::u16string backslashed = name;
    std::replace(backslashed.begin(), backslashed.end(), u'/', u'\\');
    asked.push_back(backslashed);
    skip = true;
  });
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  for (const char16_t* item : kItems) {
    const auto timesAsked = std::count(asked.begin(), asked.end(), item);
    const auto failure = failures_.find(item);
    const bool failedCheck = failure != failures_.end() && failure->second == 8;
    EXPECT_EQ(timesAsked + failedCheck, 1) << ToUtf8(item);
  }
  EXPECT_EQ(asked.size() + failures_.size(), 2u);
  EXPECT_EQ(CompareWithTree(dest_.System()), 0);
}

// The full test decodes each item through every volume it lies on.
TEST_F(EncryptedSetTest, IsFilePasswordValidOnEachScheme) {
  for (const char16_t* item : kItems) {
    EXPECT_TRUE(arc_.IsFilePasswordValid(item, kPassword)) << ToUtf8(item);
    EXPECT_FALSE(arc_.IsFilePasswordValid(item, "wrong")) << ToUtf8(item);
  }
}

// A copy of a fixture set that a test may damage.
class DamagedSetTest : public ::testing::Test {
 protected:
  void CopySet(const std::string& set) {
    fs::copy(kFixtures / set, folder_.System(), fs::copy_options::recursive);
  }
  std::u16string Engine(const std::string& name) const { return folder_.Engine(name); }

  test::TempFolder folder_;
};

TEST_F(DamagedSetTest, MissingMiddleVolumeIsNative45AfterTheItemsBeforeIt) {
  CopySet("split");
  fs::remove(folder_.System("kit.z02"));
  test::TempFolder dest;
  TZipArchiver arc(nullptr);
  arc.SetFileName(Engine("kit.zip"));
  arc.OpenArchive(fmOpenRead);
  std::map<std::u16string, int32_t> failures;
  arc.SetOnProcessFileFailure([&](TZABaseArchiver&, const std::u16string& name, TZAProcessOperation,
                                  int32_t native, int32_t, const std::u16string&,
                                  TZAAction& action) {
    failures[name] = native;
    action = fxaIgnore;
  });
  arc.SetBaseDir(dest.Engine());
  arc.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  // big.bin runs from the first volume through the missing one; what lies
  // wholly before or after it comes out whole, and nothing of big.bin stays.
  EXPECT_EQ(failures, (std::map<std::u16string, int32_t>{{u"big.bin", 45}}));
  EXPECT_FALSE(fs::exists(dest.System("big.bin")));
  EXPECT_EQ(CompareWithTree(dest.System()), 1502);
}

// The split self-extractor's volumes under the names other writers and
// file systems give them: found whatever the case of their extensions, as
// Windows finds them.
struct RenamedCase {
  std::string name;
  std::string program, second, last;  // the volumes' new names
};
void PrintTo(const RenamedCase& c, std::ostream* os) { *os << c.name; }

class RenamedSfxSetTest : public DamagedSetTest, public ::testing::WithParamInterface<RenamedCase> {
 protected:
  void CopyRenamed(const RenamedCase& c) {
    const fs::path sfx = kFixtures / "sfx";
    fs::copy_file(sfx / "kit.exe", folder_.System(c.program));
    fs::copy_file(sfx / "kit.Z02", folder_.System(c.second));
    if (!c.last.empty()) fs::copy_file(sfx / "kit.ZIP", folder_.System(c.last));
  }
};

TEST_P(RenamedSfxSetTest, EveryItemIsFound) {
  const RenamedCase& c = GetParam();
  CopyRenamed(c);
  test::TempFolder dest;
  TZipArchiver arc(nullptr);
  arc.SetFileName(Engine(c.program));
  arc.OpenArchive(fmOpenRead);
  EXPECT_EQ(arc.SpanningMode(), smSplitting);
  EXPECT_FALSE(arc.DirectoryRebuilt());
  arc.SetOnProcessFileFailure([](TZABaseArchiver&, const std::u16string& name, TZAProcessOperation,
                                 int32_t native, int32_t, const std::u16string&,
                                 TZAAction& action) {
    ADD_FAILURE() << ToUtf8(name) << ": native " << native;
    action = fxaIgnore;
  });
  arc.SetBaseDir(dest.Engine());
  arc.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(CompareWithTree(dest.System()), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenamedSfxSetTest,
    ::testing::Values(RenamedCase{"AllUpper", "KIT.EXE", "KIT.Z02", "KIT.ZIP"},
                      RenamedCase{"LastInLower", "kit.exe", "kit.Z02", "kit.zip"},
                      RenamedCase{"MiddleInLower", "kit.exe", "kit.z02", "kit.ZIP"},
                      RenamedCase{"ProgramInMixedCase", "kit.Exe", "kit.Z02", "kit.ZIP"}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// Without its last part the program alone would give a partial directory:
// the last part is asked for instead, and without it the open fails.
TEST_F(RenamedSfxSetTest, MissingLastPartIsAskedForAndNative45) {
  CopyRenamed({"", "kit.exe", "kit.Z02", ""});
  TZipArchiver arc(nullptr);
  arc.SetFileName(Engine("kit.exe"));
  std::vector<std::u16string> asked;
  arc.SetOnRequestLastVolume([&](TZABaseArchiver&, std::u16string& name, bool& cancel) {
    asked.push_back(name);
    cancel = true;
  });
  EXPECT_EQ(NativeOf([&] { arc.OpenArchive(fmOpenRead); }), 45);
  EXPECT_EQ(asked, (std::vector<std::u16string>{Engine("kit.ZIP")}));
  EXPECT_FALSE(arc.Active());

  TZipArchiver unattended(nullptr);
  unattended.SetFileName(Engine("kit.exe"));
  EXPECT_EQ(NativeOf([&] { unattended.OpenArchive(fmOpenRead); }), 45);
}

struct TruncationCase {
  std::string name;
  int cut;  // bytes cut off the last volume
  bool openCorrupted;
  int32_t native;
};
void PrintTo(const TruncationCase& c, std::ostream* os) { *os << c.name; }

class TruncatedLastVolumeTest : public DamagedSetTest,
                                public ::testing::WithParamInterface<TruncationCase> {};

// Cut into its end record, the last volume still names its disk and is
// taken for part of a split set, which is never rebuilt. Cut before the
// record, it is a single file without directory, whose rebuild finds no
// local header: the split set keeps those in its other volumes.
TEST_P(TruncatedLastVolumeTest, FailsAsTheOpeningRulesSay) {
  const TruncationCase& c = GetParam();
  CopySet("split");
  const fs::path last = folder_.System("kit.zip");
  fs::resize_file(last, fs::file_size(last) - c.cut);
  TZipArchiver arc(nullptr);
  arc.SetFileName(Engine("kit.zip"));
  arc.SetOpenCorruptedArchives(c.openCorrupted);
  EXPECT_EQ(NativeOf([&] { arc.OpenArchive(fmOpenRead); }), c.native);
  EXPECT_FALSE(arc.Active());
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncatedLastVolumeTest,
                         ::testing::Values(TruncationCase{"IntoTheEndRecord", 10, true, 44},
                                           TruncationCase{"BeforeTheEndRecord", 30, true, 35},
                                           TruncationCase{"Strict", 10, false, 48}),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

// Numbered slices are one file to the engine: a set whose last slice is
// lost, and the end record with it, is rebuilt from the local headers across
// the slices that are left.
TEST_F(DamagedSetTest, NumberedSetWithoutItsEndIsRebuiltAcrossItsSlices) {
  CopySet("numbered");
  int slices = 1;
  while (fs::exists(folder_.System("kit.zip.00" + std::to_string(slices + 1)))) ++slices;
  ASSERT_GE(slices, 3);
  fs::remove(folder_.System("kit.zip.00" + std::to_string(slices)));
  test::TempFolder dest;
  TZipArchiver arc(nullptr);
  arc.SetFileName(Engine("kit.zip.001"));
  arc.OpenArchive(fmOpenRead);
  EXPECT_TRUE(arc.DirectoryRebuilt());
  arc.SetBaseDir(dest.Engine());
  arc.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(CompareWithTree(dest.System()), 1503);
}

TEST_F(DamagedSetTest, NumberedSetWithAGapNamesTheMissingVolume) {
  CopySet("numbered");
  fs::remove(folder_.System("kit.zip.003"));
  TZipArchiver arc(nullptr);
  arc.SetFileName(Engine("kit.zip.001"));
  try {
    arc.OpenArchive(fmOpenRead);
    FAIL() << "opened";
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, 12);
    EXPECT_NE(e.Message().find(u"kit.zip.003\" not found"), std::u16string::npos);
  }
}

// --- Spanned sets ---------------------------------------------------------------

const std::u16string kDriveFile = u"R:\\kit.zip";

// A removable drive R: whose one file, R:\kit.zip, is the volume on the
// disk inserted: the split set's volumes in order, one a disk, as a spanned
// set lies on its disks. It starts with the last disk in. A prompt changes
// the disk as a person would, unless the next scripted answer is Cancel;
// the prompts' texts are recorded.
class DiskDrive : public PlatformWrapper {
 public:
  DiskDrive() : PlatformWrapper(Platform::Default()) {
    for (int n = 1; n <= 5; ++n)
      disks_.push_back(kFixtures / "split" / ("kit.z0" + std::to_string(n)));
    disks_.push_back(kFixtures / "split" / "kit.zip");
    inserted_ = disks_.size() - 1;
  }

  bool IsRemovableDrive(const std::u16string& drive) override { return drive == u"R:"; }
  bool FileExists(const std::u16string& path) override {
    return path == kDriveFile || target().FileExists(path);
  }
  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override {
    return target().OpenFile(path == kDriveFile ? disks_[inserted_].u16string() : path, mode);
  }
  // The volume prompts of the drive's user.
  class DiskPrompts : public PromptsWrapper {
   public:
    explicit DiskPrompts(DiskDrive& drive) : PromptsWrapper(Prompts::Default()), drive_(drive) {}
    bool AskVolume(const std::u16string& text) override { return drive_.Insert(text); }

   private:
    DiskDrive& drive_;
  };

  // Changes the disk as the prompt's text asks, or cancels.
  bool Insert(const std::u16string& text) {
    texts.push_back(text);
    if (cancelFrom >= 0 && static_cast<int>(texts.size()) > cancelFrom) return false;
    inserted_ = DiskAskedFor(text);
    return true;
  }

  DiskPrompts prompts{*this};
  std::vector<std::u16string> texts;
  // Prompts after this many are cancelled; -1: none.
  int cancelFrom = -1;

 private:
  size_t DiskAskedFor(const std::u16string& text) const {
    const std::u16string numbered = u"Please insert disk #";
    if (text == u"Please insert the first disk") return 0;
    if (text.starts_with(numbered)) return std::stoul(ToUtf8(text.substr(numbered.size()))) - 1;
    return disks_.size() - 1;
  }

  std::vector<fs::path> disks_;
  size_t inserted_;
};

class SpannedSetTest : public ::testing::Test {
 protected:
  void Open() {
    arc_.SetFileName(kDriveFile);
    arc_.OpenArchive(fmOpenRead);
    arc_.SetBaseDir(dest_.Engine());
  }
  void ExtractAll() {
    arc_.SetOnProcessFileFailure([](TZABaseArchiver&, const std::u16string& name,
                                    TZAProcessOperation, int32_t native, int32_t,
                                    const std::u16string&, TZAAction& action) {
      ADD_FAILURE() << ToUtf8(name) << ": native " << native;
      action = fxaAbort;
    });
    arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
    EXPECT_EQ(CompareWithTree(dest_.System()), 1503);
  }

  DiskDrive drive_;
  TZipArchiver arc_{nullptr, drive_, drive_.prompts};
  test::TempFolder dest_;
};

// The directory starts on the fourth disk and ends on the last; the items
// lie on the disks before it, and big.bin runs across three of them.
TEST_F(SpannedSetTest, DefaultPromptsAskForEachDiskInTurn) {
  Open();
  EXPECT_EQ(arc_.SpanningMode(), smSpanning);
  EXPECT_EQ(drive_.texts,
            (std::vector<std::u16string>{u"Please insert disk #4", u"Please insert disk #5",
                                         u"Please insert the last disk"}));
  drive_.texts.clear();
  ExtractAll();
  ASSERT_GE(drive_.texts.size(), 3u);
  EXPECT_EQ(drive_.texts[0], u"Please insert the first disk");
  for (size_t i = 1; i < drive_.texts.size(); ++i) {
    EXPECT_EQ(drive_.texts[i], u"Please insert disk #" + FromUtf8(std::to_string(i + 1)));
  }
}

// Handlers name the volume's file themselves; an empty name is no file on
// a spanned set, so the same disk is asked for again.
TEST_F(SpannedSetTest, HandlersAnswerWithTheVolumesFile) {
  const auto volume = [](const std::string& name) {
    return (kFixtures / "split" / name).u16string();
  };
  std::vector<int32_t> middleAsked;
  arc_.SetOnRequestFirstVolume([&](TZABaseArchiver&, std::u16string& name, bool& cancel) {
    EXPECT_EQ(name, kDriveFile);
    EXPECT_FALSE(cancel);
    name = volume("kit.z01");
  });
  arc_.SetOnRequestMiddleVolume([&](TZABaseArchiver&, int32_t number, std::u16string& name, bool&) {
    const bool askedAgain = !middleAsked.empty() && middleAsked.back() == number;
    middleAsked.push_back(number);
    name = askedAgain ? volume("kit.z0" + std::to_string(number)) : u"";
  });
  arc_.SetOnRequestLastVolume(
      [&](TZABaseArchiver&, std::u16string& name, bool&) { name = volume("kit.zip"); });
  Open();
  EXPECT_EQ(middleAsked, (std::vector<int32_t>{4, 4, 5, 5}));
  ExtractAll();
  EXPECT_TRUE(drive_.texts.empty());
  ASSERT_GE(middleAsked.size(), 6u);
  EXPECT_EQ(middleAsked[4], 2);
}

TEST_F(SpannedSetTest, CancelledDiskRequestIsNative45) {
  Open();
  drive_.cancelFrom = static_cast<int>(drive_.texts.size());
  TStringStream sink;
  EXPECT_EQ(NativeOf([&] { arc_.ExtractToStream(u"docs\\readme.txt", sink); }), 45);

  arc_.SetOnRequestFirstVolume(
      [](TZABaseArchiver&, std::u16string&, bool& cancel) { cancel = true; });
  EXPECT_EQ(NativeOf([&] { arc_.ExtractToStream(u"docs\\readme.txt", sink); }), 45);
}

// The directory cannot be read without its disks, and a multi-volume
// archive is never rebuilt from local headers.
TEST_F(SpannedSetTest, CancelWhileLoadingTheDirectoryFailsTheOpen) {
  drive_.cancelFrom = 1;
  EXPECT_EQ(NativeOf([&] { Open(); }), 44);
  EXPECT_FALSE(arc_.Active());
}

}  // namespace
}  // namespace morvane
