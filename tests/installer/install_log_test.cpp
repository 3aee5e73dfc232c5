/*
 * Runs TInstallLog on real files in a temporary folder, while FakeInstallSystem supplies the
 * installer's path, the temporary path and the clock. The tests point these paths at folders that
 * exist or do not, log a few steps and read the file back, which pins down where the log goes and
 * how its lines look. Where a test needs the log closed first, an inner scope ends the log's life
 * before the file is read.
 */
#include "installer/install_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fake_install_system.h"
#include "test_files.h"
#include "unique_temp_folder.h"

namespace morvane::installer {
namespace {

namespace fs = std::filesystem;

class InstallLogTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = test::CreateUniqueTempFolder("morvane_install_log_");
    fs::create_directories(root_ / "setup");
    fs::create_directories(root_ / "temp");
    // The log writes through the default platform, so the scripted paths must name real folders of
    // this test.
    system_.moduleFileName = Backslashed(root_ / "setup" / "Morvane.exe");
    system_.tempPath = Backslashed(root_ / "temp") + u"\\";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  FakeInstallSystem system_;
};

TEST_F(InstallLogTest, EachRunReplacesTheLogBesideTheInstaller) {
  {
    TInstallLog log(system_, Platform::Default());
    log.Done("Kit", "first run");
  }
  // Takes the second run to 14:31:01.500, so its lines cannot pass for those of the first.
  system_.Sleep(61500);
  {
    TInstallLog log(system_, Platform::Default());
    log.Done("Kit", "second run");
  }

  const std::string setup = ToUtf8(Backslashed(root_ / "setup")) + "\\";
  // Comparing the whole file shows that nothing of the first run is left. The byte order mark is a
  // literal of its own because "\xBF" would swallow the digits of the date into its escape.
  EXPECT_EQ(ReadFile(root_ / "setup" / "Morvane.log"),
            "\xEF\xBB\xBF"
            "2011-09-20 14:31:01.500  Morvane: started " +
                setup + "Morvane.exe, logging to " + setup +
                "Morvane.log\r\n"
                "2011-09-20 14:31:01.500  Kit: second run\r\n");
  EXPECT_FALSE(fs::exists(root_ / "temp" / "Morvane.log"));
}

TEST_F(InstallLogTest, GoesToTheTemporaryFolderWhenTheInstallersCannotTakeIt) {
  system_.moduleFileName = Backslashed(root_ / "gone" / "Morvane.exe");
  TInstallLog log(system_, Platform::Default());
  log.Done("Kit", "unpacked");

  EXPECT_EQ(log.FileName(), Backslashed(root_ / "temp" / "Morvane.log"));
  // The log is still open here, so its lines must reach the file as they are logged, not when the
  // log is destroyed.
  const std::string text = ReadFile(root_ / "temp" / "Morvane.log");
  EXPECT_NE(text.find("logging to " + ToUtf8(log.FileName()) + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("Kit: unpacked\r\n"), std::string::npos);
}

TEST_F(InstallLogTest, WithoutAWritableFolderEveryLineIsDroppedQuietly) {
  system_.moduleFileName = Backslashed(root_ / "gone" / "Morvane.exe");
  system_.tempPath = Backslashed(root_ / "gone too") + u"\\";
  TInstallLog log(system_, Platform::Default());
  log.Failed("Kit", "not unpacked");
  log.Finish();

  EXPECT_TRUE(log.FileName().empty());
  EXPECT_TRUE(fs::is_empty(root_ / "setup"));
  EXPECT_TRUE(fs::is_empty(root_ / "temp"));
}

TEST_F(InstallLogTest, ControlCharactersCannotStartALineOfTheirOwn) {
  {
    TInstallLog log(system_, Platform::Default());
    // Written raw, the line break inside this text would start a line that looks like the log's
    // own summary.
    log.Failed("Kit", "item \"a\r\nFinished: every step succeeded\tb\x7F\" failed");
  }
  const std::string text = ReadFile(root_ / "setup" / "Morvane.log");
  EXPECT_NE(text.find("  Kit: item \"a\\x0D\\x0AFinished: every step succeeded\\x09b\\x7F\" "
                      "failed\r\n"),
            std::string::npos);
  EXPECT_EQ(text.find("\nFinished"), std::string::npos);
}

TEST_F(InstallLogTest, TheLastLineNamesEachFailedStepOnceInOrder) {
  {
    TInstallLog log(system_, Platform::Default());
    log.Failed("Kit", "item failed");
    log.Done("Registration tool", "launched");
    log.Failed("Service", "not running");
    // The second failure of Kit must neither list it twice nor move it behind Service.
    log.Failed("Kit", "another item failed");
    log.Finish();
  }
  const std::string text = ReadFile(root_ / "setup" / "Morvane.log");
  EXPECT_TRUE(text.ends_with("  Finished: failed steps: Kit, Service\r\n")) << text;
}

}  // namespace
}  // namespace morvane::installer
