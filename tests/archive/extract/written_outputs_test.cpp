// Two items of one archive on one file: a collision, never a replacement
// nor a file kept as if it had been there before.
#include "archive/extract/written_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/zip_builder.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

// Latin, Greek and Cyrillic letters are folded (a Windows volume ignores
// their case); signs such as the multiplication sign are not.
TEST(TWrittenOutputsTest, PathsAreComparedWithTheirLettersFolded) {
  TWrittenOutputs outputs;
  outputs.Add(u"D:\\Out\\Dir\\Read.me", 1);
  EXPECT_EQ(outputs.WrittenBy(u"d:\\out\\DIR\\READ.ME"), 1);
  EXPECT_EQ(outputs.WrittenBy(u"D:\\Out\\Dir\\Read.me2"), std::nullopt);
  outputs.Add(u"D:\\Out\\\u00C9t\u00E9", 2);
  EXPECT_EQ(outputs.WrittenBy(u"D:\\Out\\\u00E9T\u00C9"), 2);
  outputs.Add(u"D:\\Out\\\u041F\u0420\u0418\u0412\u0415\u0422\u0401\u03A3.txt", 3);
  EXPECT_EQ(outputs.WrittenBy(u"D:\\Out\\\u043F\u0440\u0438\u0432\u0435\u0442\u0451\u03C3.txt"), 3);
  outputs.Add(u"D:\\Out\\2\u00D73", 4);
  EXPECT_EQ(outputs.WrittenBy(u"D:\\Out\\2\u00F73"), std::nullopt);
}

struct Failure {
  std::u16string item;
  int32_t native;
  std::u16string message;
};

// The archive's items extracted below a fresh folder; the failures kept.
class CollisionTest : public ::testing::Test {
 protected:
  void Extract(const std::string& bytes, TZAOverwriteMode mode) {
    TStringStream stream(bytes);
    arc_.Options().OverwriteMode = mode;
    arc_.SetOnProcessFileFailure([this](TZABaseArchiver&, const std::u16string& name,
                                        TZAProcessOperation, int32_t native, int32_t,
                                        const std::u16string& message, TZAAction& action) {
      failures_.push_back({name, native, message});
      action = fxaIgnore;
    });
    arc_.OpenArchive(&stream, false);
    arc_.SetBaseDir(dest_.Engine());
    arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
    arc_.CloseArchive();
  }

  TZipArchiver arc_{nullptr};
  test::TempFolder dest_;
  std::vector<Failure> failures_;
};

TEST_F(CollisionTest, OneNameStoredTwiceFailsTheSecondInEveryMode) {
  test::ZipBuilder b;
  b.Add({.name = "dir/a.txt", .content = "first"});
  b.Add({.name = "dir/a.txt", .content = "second"});
  const std::string bytes = b.Build().bytes;
  for (const TZAOverwriteMode mode : {omAlways, omNever, omPrompt, omIfNewer}) {
    bool asked = false;
    arc_.SetOnConfirmOverwrite(
        [&](TZABaseArchiver&, const std::u16string&, std::u16string&, bool&) { asked = true; });
    failures_.clear();
    Extract(bytes, mode);
    ASSERT_EQ(failures_.size(), 1u) << mode;
    EXPECT_EQ(failures_[0].item, u"dir\\a.txt");
    EXPECT_EQ(failures_[0].native, neOutputCollision);
    EXPECT_NE(failures_[0].message.find(u"The item \"dir/a.txt\" was extracted to it already"),
              std::u16string::npos);
    EXPECT_EQ(dest_.Read("dir/a.txt"), "first");
    EXPECT_FALSE(asked);
    std::filesystem::remove_all(dest_.System("dir"));
  }
}

// A file that was there before the batch is no collision: the overwrite
// rules decide about it, and a second batch may replace what a first wrote.
TEST_F(CollisionTest, FilesFromBeforeTheBatchFollowTheOverwriteRules) {
  test::ZipBuilder b;
  b.Add({.name = "a.txt", .content = "new"});
  dest_.Write("a.txt", "old");
  Extract(b.Build().bytes, omAlways);
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(dest_.Read("a.txt"), "new");
  Extract(b.Build().bytes, omAlways);
  EXPECT_TRUE(failures_.empty());
}

}  // namespace
}  // namespace morvane
