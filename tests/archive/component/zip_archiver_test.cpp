/*
 * Checks the archiver through its public calls: defaults, settings that depend on each other,
 * opening and closing, nested updates, and the events that fall back to a default or a prompt when
 * no handler is set. Tests that touch files use the ArchiverTest fixture and its folder, while
 * option and event tests need no archive and call the DoOn methods directly. NativeOf turns an
 * expected engine error into its native number. ScriptedPrompts takes the user's place: answers
 * are loaded before the call, and the questions asked are read back after it.
 */
#include "morvane/zip_archiver.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "archive/directory/dir_manager.h"
#include "archive/native_error.h"
#include "archive/scripted_prompts.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"

namespace morvane {
namespace {

using test::ScriptedPrompts;
using test::TPromptKind;

class ArchiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so different tests run side by side do not share a
    // folder; leftovers of an interrupted run are removed below.
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("morvane-archiver-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    // Gives the owner full rights again first, since a folder without them could not be emptied.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove_all(folder_);
  }
  std::u16string Path(const std::string& name) const { return (folder_ / name).u16string(); }

  std::filesystem::path folder_;
};

using test::NativeOf;

TEST(TZipArchiverDefaultsTest, NewArchiverHasTheDocumentedDefaults) {
  TZipArchiver a(nullptr);
  EXPECT_EQ(a.CompressionLevel(), clFastest);
  EXPECT_EQ(a.CompressionMode(), 1);
  EXPECT_EQ(a.CompressionMethod(), 8);
  EXPECT_EQ(a.Zip64Mode(), zmDisabled);
  EXPECT_TRUE(a.OpenCorruptedArchives());
  EXPECT_FALSE(a.ExtractCorruptedFiles());
  EXPECT_EQ(a.EncryptionMethod(), caPkzipClassic);
  EXPECT_FALSE(a.UnicodeFilenames());
  EXPECT_EQ(a.SpanningMode(), smNone);
  EXPECT_EQ(a.CurrentVersion(), u"6.50 ");
  EXPECT_FALSE(a.Active());
  EXPECT_FALSE(a.InMemory());
  EXPECT_FALSE(a.InUpdate());
  EXPECT_TRUE(a.Password().empty());
  EXPECT_TRUE(a.FileMasks().empty());
  EXPECT_TRUE(a.Comment().empty());
  const TZAOptions& o = a.Options();
  EXPECT_EQ(o.StorePath, spRelativePath);
  EXPECT_TRUE(o.Recurse);
  EXPECT_EQ(o.ShareMode, smShareDenyNone);
  EXPECT_EQ(o.OverwriteMode, omAlways);
  EXPECT_TRUE(o.CreateDirs);
  EXPECT_TRUE(o.ReplaceReadOnly);
  EXPECT_TRUE(o.SetAttributes);
  EXPECT_EQ(o.SearchAttr, 10431);
  EXPECT_TRUE(o.FlushBuffers);
  EXPECT_TRUE(o.OEMFileNames);
  EXPECT_EQ(a.VolumeNumberInfo().VolumeNumber(), -1);
  EXPECT_EQ(a.SpanningOptions().VolumeSize(), vsAutoDetect);
}

TEST(TZAOptionsTest, AssignKeepsOwnShareMode) {
  TZAOptions source;
  // Each value differs from the default of a new TZAOptions, so a field that Assign left out would
  // show. ShareMode must not be copied: target keeps its own smShareDenyNone.
  source.OverwriteMode = omNever;
  source.ShareMode = smShareExclusive;
  source.SearchAttr = 0;
  source.Recurse = false;
  TZAOptions target;
  target.Assign(source);
  EXPECT_EQ(target.OverwriteMode, omNever);
  EXPECT_EQ(target.SearchAttr, 0);
  EXPECT_FALSE(target.Recurse);
  EXPECT_EQ(target.ShareMode, smShareDenyNone);
  EXPECT_THROW(target.Assign(TZASpanningOptions()), Exception);
}

TEST(CompressionPropertiesTest, ModeAndLevelFollowEachOther) {
  TZipArchiver a(nullptr);
  // Indexed by mode: 0 is none, 1 to 3 fastest, 4 to 6 normal, 7 to 9 maximum.
  const TZACompressionLevel levelOfMode[] = {clNone,   clFastest, clFastest, clFastest, clNormal,
                                             clNormal, clNormal,  clMax,     clMax,     clMax};
  for (uint8_t mode = 0; mode <= 9; ++mode) {
    a.SetCompressionMode(mode);
    EXPECT_EQ(a.CompressionLevel(), levelOfMode[mode]) << int(mode);
    EXPECT_EQ(a.CompressionMethod(), mode == 0 ? 0 : 8) << int(mode);
  }
  // The way back is not an inverse: mode 2 gives clFastest, but setting clFastest gives mode 1.
  const std::pair<TZACompressionLevel, uint8_t> modeOfLevel[] = {
      {clNone, 0}, {clFastest, 1}, {clNormal, 6}, {clMax, 9}};
  for (const auto& [level, mode] : modeOfLevel) {
    a.SetCompressionLevel(level);
    EXPECT_EQ(a.CompressionMode(), mode);
  }
  a.SetCompressionMode(5);
  // Mode 10 is out of range and leaves both settings from mode 5 in place, so the check must come
  // before any change.
  EXPECT_EQ(NativeOf([&] { a.SetCompressionMode(10); }), 5);
  EXPECT_EQ(a.CompressionMode(), 5);
  EXPECT_EQ(a.CompressionLevel(), clNormal);
}

TEST_F(ArchiverTest, OpeningErrorsCarryTheirNativeNumbers) {
  TZipArchiver a(nullptr);
  a.SetFileName(u"");
  EXPECT_EQ(NativeOf([&] { a.OpenArchive(); }), 9);
  EXPECT_EQ(NativeOf([&] { a.OpenArchive(0); }), 10);
  a.SetFileName(Path("absent.zip"));
  EXPECT_EQ(NativeOf([&] { a.OpenArchive(0); }), 12);
  // The failed open above left the archive closed, and its size and file count cannot be asked for
  // then.
  EXPECT_EQ(NativeOf([&] { a.Size(); }), 13);
  EXPECT_EQ(NativeOf([&] { a.FileCount(); }), 13);
  EXPECT_FALSE(a.Active());

  std::ofstream(folder_ / "exists.zip") << "x";
  a.SetFileName(Path("exists.zip"));
  a.SetInMemory(true);
  // The file exists, so the refusal comes from asking for an open mode while the archive is set to
  // live in memory.
  EXPECT_EQ(NativeOf([&] { a.OpenArchive(0); }), 28);

  TZipArchiver b(nullptr);
  b.SetSpanningMode(smSplitting);
  TMemoryStream stream;
  EXPECT_EQ(NativeOf([&] { b.OpenArchive(&stream, true); }), 51);
}

TEST_F(ArchiverTest, MissingFileMessageNamesIt) {
  TZipArchiver a(nullptr);
  a.SetName(u"Kit");
  a.SetFileName(Path("absent.zip"));
  try {
    a.OpenArchive(0);
    FAIL();
  } catch (const EZAException& e) {
    EXPECT_EQ(e.ErrorCode, 6);
    // The component's name leads the message, and the native number is padded to five digits: 12
    // becomes 00012.
    EXPECT_EQ(e.Message(),
              u"Kit: File \"" + Path("absent.zip") + u"\" not found - Native error: 00012");
  }
}

TEST_F(ArchiverTest, OpenWithoutModeCreatesAMissingArchive) {
  TZipArchiver a(nullptr);
  int afterOpen = 0;
  a.SetAfterOpen([&](TZABaseArchiver&) { ++afterOpen; });
  a.SetFileName(Path("new.zip"));
  a.OpenArchive();
  EXPECT_TRUE(a.Active());
  EXPECT_EQ(afterOpen, 1);
  a.CloseArchive();
  a.CloseArchive();
  EXPECT_FALSE(a.Active());
  // The closed archive is a valid, empty one.
  EXPECT_EQ(std::filesystem::file_size(folder_ / "new.zip"), 22u);
  a.OpenArchive(0);
  EXPECT_TRUE(a.Active());
  EXPECT_EQ(a.FileCount(), 0);
  // 22 bytes is the end record of a ZIP without items or comment; nothing else is in the file.
  EXPECT_EQ(a.Size(), 22);
  EXPECT_EQ(afterOpen, 2);
}

// Refuses write access, as for a read-only file or one another process
// holds open for writing.
class WriteRefusingPlatform : public PlatformWrapper {
 public:
  WriteRefusingPlatform() : PlatformWrapper(Platform::Default()) {}
  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override {
    // The low two bits hold the access; the sharing bits above them do not matter here. fmCreate
    // is a word of its own and is tested whole first, so creation and plain reading get through.
    if (mode != fmCreate && (mode & 3) != fmOpenRead) {
      throw EFOpenError(path, u"Access denied");
    }
    return target().OpenFile(path, mode);
  }
};

TEST_F(ArchiverTest, OpenWithoutModeFallsBackToReadOnlySharing) {
  {
    // Makes the file while writing is still possible; the archiver's destructor closes it at the
    // end of the block.
    TZipArchiver a(nullptr);
    a.SetFileName(Path("ro.zip"));
    a.OpenArchive();
  }
  WriteRefusingPlatform platform;
  TZipArchiver a(nullptr, platform);
  a.SetFileName(Path("ro.zip"));
  // Asking for write access fails, and the open must then settle for reading; the refused update
  // shows that it did.
  a.OpenArchive();
  EXPECT_EQ(NativeOf([&] { a.BeginUpdate(); }), 32);
}

TEST_F(ArchiverTest, InMemoryArchiveIsWrittenOutWhenSwitchedOff) {
  TZipArchiver a(nullptr);
  a.SetInMemory(true);
  a.SetActive(true);
  EXPECT_TRUE(a.Active());
  // There is no file name yet, so the archive has nowhere to be written to.
  EXPECT_EQ(NativeOf([&] { a.SetInMemory(false); }), 29);
  a.SetFileName(Path("memory.zip"));
  a.SetInMemory(false);
  EXPECT_FALSE(a.InMemory());
  EXPECT_TRUE(a.Active());
  EXPECT_TRUE(std::filesystem::exists(folder_ / "memory.zip"));
  a.SetActive(false);
  EXPECT_FALSE(a.Active());
}

TEST_F(ArchiverTest, CallersStreamOutlivesTheArchiver) {
  TMemoryStream stream;
  {
    TZipArchiver a(nullptr);
    a.OpenArchive(&stream, true);
    EXPECT_TRUE(a.Active());
  }
  // The archiver's destructor has finished the empty archive in the stream and left the stream
  // itself to its owner.
  EXPECT_EQ(stream.Size(), 22);
  TZipArchiver b(nullptr);
  // With false the archive in the stream is opened as it stands; the size shows that closing
  // appended nothing.
  b.OpenArchive(&stream, false);
  b.CloseArchive();
  EXPECT_EQ(stream.Size(), 22);
}

TEST_F(ArchiverTest, SpanningModeIsRefusedWhileOpen) {
  TZipArchiver a(nullptr);
  a.SetInMemory(true);
  a.OpenArchive();
  // EZAException derives from Exception and must be caught first, or the general handler would
  // take it and hide the wrong type.
  try {
    a.SetSpanningMode(smSplitting);
    FAIL();
  } catch (const EZAException&) {
    FAIL() << "not an engine error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Cannot set spanning mode on open archive");
  }
  EXPECT_EQ(a.SpanningMode(), smNone);
}

TEST_F(ArchiverTest, UpdateStateNestsAndCancels) {
  TZipArchiver a(nullptr);
  a.SetInMemory(true);
  a.BeginUpdate();  // opens the archive
  EXPECT_TRUE(a.Active());
  a.BeginUpdate();
  // The updates nest: two begins and one end leave one level open.
  a.EndUpdate();
  EXPECT_TRUE(a.InUpdate());
  a.EndUpdate();
  EXPECT_FALSE(a.InUpdate());
  a.EndUpdate();
  EXPECT_FALSE(a.InUpdate());
  a.BeginUpdate();
  a.BeginUpdate();
  // One cancel drops both levels at once, where EndUpdate would have to be called twice.
  a.CancelUpdate();
  EXPECT_FALSE(a.InUpdate());
}

TEST(DispatcherTest, ProgressAndConfirmationDefaults) {
  ScriptedPrompts prompts;
  TZipArchiver a(nullptr, Platform::Default(), prompts);
  // Starts as true, so the test sees that the call itself resets it when there is no handler.
  bool cancel = true;
  a.DoOnFileProgress(u"a/b.txt", 50, poExtract, ppProcess, cancel);
  EXPECT_FALSE(cancel);
  cancel = true;
  a.DoOnOverallProgress(50, poExtract, ppProcess, cancel);
  EXPECT_FALSE(cancel);
  bool confirm = false;
  a.DoOnConfirmProcessFile(u"x", poExtract, confirm);
  EXPECT_TRUE(confirm);

  std::u16string seen;
  a.SetOnFileProgress([&](TZABaseArchiver& sender, const std::u16string& name, double,
                          TZAProcessOperation, TZAProgressPhase, bool& c) {
    EXPECT_EQ(&sender, &a);
    seen = name;
    c = true;
  });
  cancel = false;
  a.DoOnFileProgress(u"a/b/c.txt", 0, poExtract, ppStart, cancel);
  EXPECT_EQ(seen, u"a\\b\\c.txt");
  EXPECT_TRUE(cancel);

  std::u16string name = u"dir/f.txt";
  uint32_t attr = 0x20;
  // Without a handler the name, passed by reference, is still rewritten with backslashes, as
  // handlers see it in the progress event.
  a.DoOnExtractFile(name, attr, "");
  EXPECT_EQ(name, u"dir\\f.txt");
  EXPECT_TRUE(prompts.texts.empty());
}

struct OverwriteCase {
  TModalResult answer;
  bool confirm;
  TZAOverwriteMode modeAfter;
};

class OverwritePromptTest : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(OverwritePromptTest, AnswersMapToConfirmAndMode) {
  ScriptedPrompts prompts;
  prompts.answers = {GetParam().answer};
  TZipArchiver a(nullptr, Platform::Default(), prompts);
  a.Options().OverwriteMode = omPrompt;
  std::u16string dest = u"C:\\out\\a.txt";
  // Starts as the opposite of the expected answer, so a value left untouched fails the test.
  bool confirm = !GetParam().confirm;
  a.DoOnConfirmOverwrite(u"a.txt", dest, confirm);
  EXPECT_EQ(confirm, GetParam().confirm);
  EXPECT_EQ(a.Options().OverwriteMode, GetParam().modeAfter);
  ASSERT_EQ(prompts.texts.size(), 1u);
  EXPECT_EQ(prompts.texts[0], u"Overwrite file \"C:\\out\\a.txt\" with \"a.txt\"");
  EXPECT_EQ(prompts.kinds[0], TPromptKind::kOverwrite);
}

// Only the two answers for all change the mode, so later files are not asked about; cancel counts
// as a no for this file.
INSTANTIATE_TEST_SUITE_P(Answers, OverwritePromptTest,
                         ::testing::Values(OverwriteCase{TModalResult::mrYes, true, omPrompt},
                                           OverwriteCase{TModalResult::mrNo, false, omPrompt},
                                           OverwriteCase{TModalResult::mrNoToAll, false, omNever},
                                           OverwriteCase{TModalResult::mrYesToAll, true, omAlways},
                                           OverwriteCase{TModalResult::mrCancel, false, omPrompt}));

struct FailureCase {
  int32_t native;
  TModalResult answer;
  TZAAction action;
  bool dialog;
  TPromptKind kind;
  std::u16string text;
};

class FailurePromptTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailurePromptTest, AnswersMapToActions) {
  const FailureCase& c = GetParam();
  ScriptedPrompts prompts;
  prompts.answers = {c.answer};
  TZipArchiver a(nullptr, Platform::Default(), prompts);
  TZAAction action = fxaIgnore;
  a.DoOnProcessFileFailure(u"f.txt", poExtract, c.native, 4, u"Broken", action);
  EXPECT_EQ(action, c.action);
  ASSERT_EQ(prompts.texts.size(), c.dialog ? 1u : 0u);
  if (c.dialog) {
    EXPECT_EQ(prompts.texts[0], c.text);
    EXPECT_EQ(prompts.kinds[0], c.kind);
  }
}

const std::u16string kFailureText = u"Broken. File processing error, possibly disk is full";

// The native number picks the dialog: 45 aborts without asking and leaves the scripted answer
// unused, 8 offers a retry and names a possible full disk, 61 asks without a retry.
INSTANTIATE_TEST_SUITE_P(
    Answers, FailurePromptTest,
    ::testing::Values(FailureCase{45, TModalResult::mrRetry, fxaAbort, false,
                                  TPromptKind::kFailureWithRetry, u""},
                      FailureCase{8, TModalResult::mrRetry, fxaRetry, true,
                                  TPromptKind::kFailureWithRetry, kFailureText},
                      FailureCase{8, TModalResult::mrIgnore, fxaIgnore, true,
                                  TPromptKind::kFailureWithRetry, kFailureText},
                      FailureCase{8, TModalResult::mrAbort, fxaAbort, true,
                                  TPromptKind::kFailureWithRetry, kFailureText},
                      FailureCase{8, TModalResult::mrCancel, fxaAbort, true,
                                  TPromptKind::kFailureWithRetry, kFailureText},
                      FailureCase{61, TModalResult::mrIgnore, fxaIgnore, true,
                                  TPromptKind::kFailure, u"Broken"}));

TEST(DispatcherTest, HandlerDecidesFailureWithoutDialog) {
  ScriptedPrompts prompts;
  TZipArchiver a(nullptr, Platform::Default(), prompts);
  a.SetOnProcessFileFailure([](TZABaseArchiver&, const std::u16string&, TZAProcessOperation,
                               int32_t native, int32_t code, const std::u16string&,
                               TZAAction& action) {
    EXPECT_EQ(action, fxaIgnore);
    action = native == 8 && code == 4 ? fxaRetry : fxaAbort;
  });
  TZAAction action = fxaIgnore;
  a.DoOnProcessFileFailure(u"f", poTest, 8, 4, u"m", action);
  EXPECT_EQ(action, fxaRetry);
  EXPECT_TRUE(prompts.texts.empty());
}

TEST(DispatcherTest, DiskFullWithoutHandlerRaisesAndHandlerSeesOneBased) {
  ScriptedPrompts prompts;
  TZipArchiver a(nullptr, Platform::Default(), prompts);
  bool cancel = true;
  EXPECT_EQ(NativeOf([&] { a.DoOnDiskFull(-1, u"x.zip", cancel); }), 65);
  // Starts at a value the handler is not expected to get; the volume -1 must arrive as 0, one
  // higher.
  int32_t seen = -5;
  a.SetOnDiskFull([&](TZABaseArchiver&, int32_t volume, const std::u16string&, bool& c) {
    EXPECT_FALSE(c);
    seen = volume;
    c = true;
  });
  cancel = false;
  a.DoOnDiskFull(-1, u"x.zip", cancel);
  EXPECT_EQ(seen, 0);
  EXPECT_TRUE(cancel);
}

TEST(DispatcherTest, PasswordPromptShowsNameAndConverts) {
  ScriptedPrompts prompts;
  TZipArchiver a(nullptr, Platform::Default(), prompts);
  std::string password = "old";
  bool skip = false;
  // No typed password is scripted, which counts as a cancelled prompt: the item is skipped and the
  // old password stays.
  a.DoOnPassword(u"dir/secret.txt", password, skip);  // prompt cancelled
  EXPECT_TRUE(skip);
  EXPECT_EQ(password, "old");
  ASSERT_EQ(prompts.texts.size(), 1u);
  // The name keeps its forward slash here, unlike in the progress events.
  EXPECT_EQ(prompts.texts[0], u"Password for \"dir/secret.txt\"|Enter password: ");
  prompts.typedPassword = u"s3cret";
  // The skip flag is still true from the first call, so this also shows that an answer clears it.
  a.DoOnPassword(u"dir/secret.txt", password, skip);
  EXPECT_FALSE(skip);
  EXPECT_EQ(password, "s3cret");
}

}  // namespace
}  // namespace morvane
