/*
 * Tests how TZipArchiver names, finds and asks for the volumes of split and spanned archives.
 * Volume names are first checked alone from a table; then real files in a scratch folder show how
 * opening an archive detects the spanning mode and how OpenVolume reaches another part. Prompts
 * are answered from a script, so the floppy cases run without a drive or a user. Volume numbers
 * are counted from zero in calls but from one in file names, events and prompts.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "archive/directory/dir_manager.h"
#include "archive/native_error.h"
#include "archive/scripted_prompts.h"
#include "archive/zip_builder.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"
#include "morvane/zip_archiver.h"

namespace morvane {
namespace {

using test::Le16;
using test::ScratchFolder;
using test::ScriptedPrompts;
using test::TPromptKind;
using test::ZipBuilder;

// "A:" and "R:" are removable drives.
class VolumePlatform : public PlatformWrapper {
 public:
  VolumePlatform() : PlatformWrapper(Platform::Default()) {}
  // Answers true for R: alone. A test that treats A: as removable therefore relies on the archiver
  // knowing floppy letters by itself.
  bool IsRemovableDrive(const std::u16string& drive) override { return drive == u"R:"; }
};

using test::NativeOf;

struct NameCase {
  TZASpanningMode mode;
  bool advanced;
  std::u16string archive;
  int32_t volume;
  std::u16string expected;
};

class VolumeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(VolumeNameTest, FormsTheVolumeName) {
  const NameCase& c = GetParam();
  TZipArchiver arc(nullptr);
  arc.SetSpanningMode(c.mode);
  arc.SpanningOptions().SetAdvancedNaming(c.advanced);
  std::u16string name = c.archive;
  arc.MakeDefaultVolumeName(name, c.volume, false);
  EXPECT_EQ(name, c.expected);
}

// Volume 0 becomes Z01 and volume 99 becomes Z100, so the number grows past two digits. The value
// -1 asks for the last volume, which keeps the zip extension. A self-extracting set starts with
// the exe, so there volume 0 keeps its name and -1 gives ZIP. Spanned disks share one file name
// unless advanced naming adds a suffix such as _003, and smNone leaves the name alone even with
// advanced naming on.
INSTANTIATE_TEST_SUITE_P(
    Table, VolumeNameTest,
    ::testing::Values(NameCase{smSplitting, false, u"C:\\A\\kit.zip", 0, u"C:\\A\\kit.Z01"},
                      NameCase{smSplitting, false, u"C:\\A\\kit.zip", 99, u"C:\\A\\kit.Z100"},
                      NameCase{smSplitting, false, u"C:\\A\\kit.zip", -1, u"C:\\A\\kit.zip"},
                      NameCase{smSplitting, true, u"C:\\A\\kit.zip", 1, u"C:\\A\\kit_002.zip"},
                      NameCase{smSplitting, false, u"C:\\A\\kit.exe", 0, u"C:\\A\\kit.exe"},
                      NameCase{smSplitting, false, u"C:\\A\\kit.exe", 1, u"C:\\A\\kit.Z02"},
                      NameCase{smSplitting, false, u"C:\\A\\kit.exe", -1, u"C:\\A\\kit.ZIP"},
                      NameCase{smSpanning, false, u"A:\\kit.zip", 2, u"A:\\kit.zip"},
                      NameCase{smSpanning, true, u"A:\\kit.zip", 2, u"A:\\kit_003.zip"},
                      NameCase{smSpanning, true, u"A:\\kit.exe", 0, u"A:\\kit_001.exe"},
                      NameCase{smNone, true, u"C:\\A\\kit.zip", 3, u"C:\\A\\kit.zip"}));

// A split archive: its last part kit.zip says disk 2, and holds one entry
// whose directory lies in that part.
class SplitArchiveTest : public ::testing::Test {
 protected:
  SplitArchiveTest() : folder_("volumes") {
    ZipBuilder b;
    b.Add({.name = "a.txt", .content = "alpha"});
    // In the end record, offset 4 holds the number of this disk and the next two bytes the disk
    // where the directory starts. Both become 2, counted from zero, which makes this file the
    // third part.
    b.PatchEnd([](std::string& e) { test::Poke(e, 4, Le16(2) + Le16(2)); });
    lastPart_ = folder_.Write("kit.zip", b.Build().bytes);
  }
  void Open(TZipArchiver& arc) {
    arc.SetFileName(lastPart_);
    arc.OpenArchive(0);
  }

  ScratchFolder folder_;
  std::u16string lastPart_;
};

TEST_F(SplitArchiveTest, RecognisedByTheVolumeBeforeTheLast) {
  folder_.Write("kit.Z01", "first");
  // The last part is volume 2, so the one before it is volume 1, named Z02. The mode is detected
  // from this file.
  folder_.Write("kit.Z02", "second");
  TZipArchiver arc(nullptr);
  Open(arc);
  EXPECT_EQ(arc.SpanningMode(), smSplitting);
  EXPECT_FALSE(arc.SpanningOptions().AdvancedNaming());
  // The first volume opens by its name without a handler or a prompt.
  TZAVolumeNumberInfo first;
  first.SetFirstVolume(true);
  // No handler is set and the default prompts are in use, so the volume has to be found by its
  // formed name alone.
  arc.OpenVolume(first);
  EXPECT_EQ(arc.VolumeFileName(), folder_.Path("kit.Z01"));
  EXPECT_EQ(arc.VolumeNumberInfo().VolumeNumber(), 0);
}

TEST_F(SplitArchiveTest, LowerCaseVolumeNamesAreFound) {
  folder_.Write("kit.z01", "first");
  folder_.Write("kit.z02", "second");
  TZipArchiver arc(nullptr);
  Open(arc);
  EXPECT_EQ(arc.SpanningMode(), smSplitting);
  TZAVolumeNumberInfo first;
  first.SetFirstVolume(true);
  arc.OpenVolume(first);
  // The name must reach the file: as it is written on a case-sensitive file
  // system, in either case on Windows.
  EXPECT_EQ(ZALowerCase(arc.VolumeFileName()), ZALowerCase(folder_.Path("kit.z01")));
  EXPECT_TRUE(Platform::Default().FileExists(arc.VolumeFileName()));
}

TEST_F(SplitArchiveTest, OtherNamingIsFoundByFlippingIt) {
  // With advanced naming, volume 1 is kit_002.zip. No kit.Z02 exists, so the plain scheme finds
  // nothing and the option must come out switched on.
  folder_.Write("kit_002.zip", "second");
  TZipArchiver arc(nullptr);
  Open(arc);
  EXPECT_EQ(arc.SpanningMode(), smSplitting);
  EXPECT_TRUE(arc.SpanningOptions().AdvancedNaming());
}

TEST_F(SplitArchiveTest, MissingVolumeWithoutHandlerIsNative45) {
  // Z02 is there so that the set is still recognised; only Z01, the volume requested below, is
  // absent.
  folder_.Write("kit.Z02", "second");
  TZipArchiver arc(nullptr);
  Open(arc);
  TZAVolumeNumberInfo first;
  first.SetFirstVolume(true);
  EXPECT_EQ(NativeOf([&] { arc.OpenVolume(first); }), 45);
}

TEST_F(SplitArchiveTest, EmptyNameFromAHandlerKeepsTheOpenVolume) {
  folder_.Write("kit.Z02", "second");
  TZipArchiver arc(nullptr);
  Open(arc);
  int32_t asked = 0;
  arc.SetOnRequestMiddleVolume(
      [&](TZABaseArchiver&, int32_t number, std::u16string& name, bool& cancel) {
        asked = number;
        // The handler gets the name already formed for the requested volume and may change it.
        // Clearing it without cancelling means that no other file is opened.
        EXPECT_EQ(name, folder_.Path("kit.Z02"));
        EXPECT_FALSE(cancel);
        name.clear();
      });
  TZAVolumeNumberInfo middle;
  middle.SetVolumeNumber(1);
  arc.OpenVolume(middle);
  // Volume 1 in the request reaches the handler as 2, because events count from one.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(arc.VolumeFileName(), lastPart_);
}

TEST(VolumesTest, SingleFileArchiveFiresNoVolumeEvent) {
  ScratchFolder folder("single");
  ZipBuilder b;
  b.Add({.name = "a.txt", .content = "alpha"});
  TZipArchiver arc(nullptr);
  bool asked = false;
  // One lambda serves both events, so a request for either the first or the last volume sets the
  // flag.
  const auto ask = [&](TZABaseArchiver&, std::u16string&, bool&) { asked = true; };
  arc.SetOnRequestFirstVolume(ask);
  arc.SetOnRequestLastVolume(ask);
  arc.SetFileName(folder.Write("one.zip", b.Build().bytes));
  arc.OpenArchive(0);
  EXPECT_FALSE(asked);
  EXPECT_EQ(arc.SpanningMode(), smNone);
  EXPECT_EQ(arc.VolumeFileName(), arc.FileName());
  EXPECT_TRUE(arc.VolumeNumberInfo().LastVolume());
}

TEST(VolumesTest, MissingArchiveOnAFloppyAsksForTheLastDisk) {
  VolumePlatform platform;
  ScriptedPrompts prompts;
  // Each OK leads to another look for the file and, as it is still absent, to another prompt. The
  // cancel ends the loop, which makes three prompts and native error 45.
  prompts.answers = {TModalResult::mrOk, TModalResult::mrOk, TModalResult::mrCancel};
  TZipArchiver arc(nullptr, platform, prompts);
  arc.SetFileName(u"A:\\kit.zip");
  EXPECT_EQ(NativeOf([&] { arc.OpenArchive(0); }), 45);
  ASSERT_EQ(prompts.texts.size(), 3u);
  EXPECT_EQ(prompts.kinds, std::vector<TPromptKind>(3, TPromptKind::kVolume));
  EXPECT_EQ(prompts.texts[0], u"Please insert the last disk");
  EXPECT_EQ(prompts.texts[1],
            u"File 'A:\\kit.zip' not found on inserted disk. Please insert last disk with "
            u"required file");
  EXPECT_FALSE(arc.Active());
}

TEST(VolumesTest, SpannedPromptsCountDisksFromOne) {
  VolumePlatform platform;
  ScriptedPrompts prompts;
  TZipArchiver arc(nullptr, platform, prompts);
  arc.SetFileName(u"A:\\kit.zip");
  // The mode is set by hand because no archive is opened here; the request methods are called
  // directly.
  arc.SetSpanningMode(smSpanning);
  std::u16string name = arc.FileName();
  bool cancel = false;
  arc.DoOnRequestMiddleVolume(1, name, cancel);
  // No answer was scripted, and the request comes back cancelled. The later calls are made only
  // for the texts they record.
  EXPECT_TRUE(cancel);
  arc.DoOnRequestFirstVolume(name, cancel);
  // A negative number still gives a usable text: -5 is shown as disk #1.
  arc.DoOnRequestBlankVolume(-5, name, cancel);
  EXPECT_EQ(prompts.texts,
            (std::vector<std::u16string>{u"Please insert disk #2", u"Please insert the first disk",
                                         u"Please insert a blank disk #1"}));
}

TEST(VolumesTest, RemovableDrivesIncludeFloppiesAndWhatThePlatformSays) {
  VolumePlatform platform;
  ScriptedPrompts prompts;
  TZipArchiver arc(nullptr, platform, prompts);
  // A and B count as floppies in either letter case, R only through the platform. A name without a
  // drive is not removable.
  EXPECT_TRUE(arc.IsRemovableDrive(u"a:\\kit.zip"));
  EXPECT_TRUE(arc.IsRemovableDrive(u"B:\\kit.zip"));
  EXPECT_TRUE(arc.IsRemovableDrive(u"R:\\kit.zip"));
  EXPECT_FALSE(arc.IsRemovableDrive(u"C:\\kit.zip"));
  EXPECT_FALSE(arc.IsRemovableDrive(u"kit.zip"));
}

}  // namespace
}  // namespace morvane
