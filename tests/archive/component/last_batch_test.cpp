// LastBatch: how the component's last extraction or test ended, for a
// caller without handlers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/zip_builder.h"
#include "morvane/za_str_func.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

using test::ZipBuilder;
using test::ZipEntry;

ZipEntry Stored(const std::string& name, const std::string& content) {
  ZipEntry e;
  e.name = name;
  e.content = content;
  return e;
}

// An entry whose stored CRC-32 does not match its data.
ZipEntry Damaged(const std::string& name) {
  ZipEntry e = Stored(name, "content");
  // Offset 16 of a ZIP central directory header holds the CRC-32. The data stays as it was, so the
  // mismatch shows only once the item is decoded.
  e.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0x12345678)); };
  return e;
}

class LastBatchTest : public ::testing::Test {
 protected:
  // The dest folder is only named here, not created; a test that needs a file in it beforehand
  // makes the folder itself.
  void Open(const ZipBuilder& builder) {
    folder_.Write("a.zip", builder.Build().bytes);
    arc_.SetFileName(folder_.Engine("a.zip"));
    arc_.OpenArchive(0);
    arc_.SetBaseDir(folder_.Engine("dest"));
  }

  // Members are destroyed in reverse order, so the archiver goes before the folder its archive
  // lies in.
  test::TempFolder folder_;
  TZipArchiver arc_{nullptr};
};

TEST_F(LastBatchTest, IsEmptyBeforeTheFirstBatch) {
  // No archive has been opened yet: the record must be readable and all zero from the start.
  const TZABatchResult& none = arc_.LastBatch();
  EXPECT_EQ(none.Extracted + none.Skipped + none.Failed, 0);
  EXPECT_FALSE(none.Aborted || none.Cancelled);
}

// Each item ends in its own way: a is written, b fails its CRC check and the handler's fxaIgnore
// lets the batch go on, c already exists and omNever leaves it alone.
TEST_F(LastBatchTest, CountsExtractedSkippedAndFailedItems) {
  Open(ZipBuilder().Add(Stored("a", "1")).Add(Damaged("b")).Add(Stored("c", "3")));
  arc_.SetOnProcessFileFailure([](TZABaseArchiver&, const std::u16string&, TZAProcessOperation,
                                  int32_t, int32_t, const std::u16string&,
                                  TZAAction& action) { action = fxaIgnore; });
  std::filesystem::create_directory(folder_.System("dest"));
  folder_.Write("dest/c", "kept");
  arc_.Options().OverwriteMode = omNever;
  arc_.ExtractFiles(WildCardAnyFile, DefaultSearchAttr, u"");
  const TZABatchResult& batch = arc_.LastBatch();
  EXPECT_EQ(batch.Extracted, 1);
  EXPECT_EQ(batch.Skipped, 1);
  EXPECT_EQ(batch.Failed, 1);
  EXPECT_FALSE(batch.Aborted);
  EXPECT_FALSE(batch.Cancelled);
}

TEST_F(LastBatchTest, TellsAnAbortAndLeavesTheRestUncounted) {
  Open(ZipBuilder().Add(Damaged("a")).Add(Stored("b", "2")));
  // The abort comes at the first item, so b, though sound, is not reached.
  arc_.SetOnProcessFileFailure([](TZABaseArchiver&, const std::u16string&, TZAProcessOperation,
                                  int32_t, int32_t, const std::u16string&,
                                  TZAAction& action) { action = fxaAbort; });
  arc_.TestFiles(WildCardAnyFile, DefaultSearchAttr, u"");
  const TZABatchResult& batch = arc_.LastBatch();
  EXPECT_TRUE(batch.Aborted);
  EXPECT_EQ(batch.Failed, 1);
  EXPECT_EQ(batch.Extracted, 0);
}

TEST_F(LastBatchTest, TellsACancel) {
  Open(ZipBuilder().Add(Stored("a", "1")).Add(Stored("b", "2")));
  // Each event sets cancel afresh, and it is true only when b starts; a is finished by then, hence
  // the one extracted item.
  arc_.SetOnFileProgress([](TZABaseArchiver&, const std::u16string& name, double,
                            TZAProcessOperation, TZAProgressPhase phase,
                            bool& cancel) { cancel = phase == ppStart && name == u"b"; });
  arc_.ExtractFiles(WildCardAnyFile, DefaultSearchAttr, u"");
  EXPECT_TRUE(arc_.LastBatch().Cancelled);
  EXPECT_EQ(arc_.LastBatch().Extracted, 1);
}

TEST_F(LastBatchTest, AnEncryptedItemWithoutItsPasswordIsSkipped) {
  arc_.SetFileName(
      FromUtf8((test::TestData() / "fixtures" / "encryption" / "classic_zip.zip").string()));
  arc_.OpenArchive(0);
  // The handler supplies no password and asks to skip, which must count as skipped and not as
  // failed.
  arc_.SetOnPassword(
      [](TZABaseArchiver&, const std::u16string&, std::string&, bool& skip) { skip = true; });
  arc_.TestFiles(WildCardAnyFile, DefaultSearchAttr, u"");
  EXPECT_EQ(arc_.LastBatch().Extracted, 0);
  // The number of items in the fixture is not fixed here, so any count above 0 will do.
  EXPECT_GT(arc_.LastBatch().Skipped, 0);
  EXPECT_EQ(arc_.LastBatch().Failed, 0);
}

}  // namespace
}  // namespace morvane
