#include "archive/decode/decryption_stage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/decode/crc32.h"
#include "archive/decode/decoding_harness.h"
#include "archive/decode/item_data_reader.h"
#include "archive/encrypted_fixture.h"
#include "case_name.h"

namespace morvane {
namespace {

using test::kFixturePassword;

// An item of an encryption fixture, its bytes (local header to the end of
// its data) split into two volumes `split` bytes before the data's end.
class SplitItem {
 public:
  SplitItem(const std::string& archive, const std::string& file, int64_t split)
      : fixture_(archive), item_(fixture_.Item(file)) {
    const std::string bytes = test::ReadFixtureFile(archive);
    const int64_t start = item_.LocalHeaderOffset();
    const int64_t end = fixture_.AtData(item_).Position() + item_.CompressedSize();
    const auto at = static_cast<size_t>(end - split);
    volumes_.emplace(std::vector<std::string>{bytes.substr(static_cast<size_t>(start),
                                                           at - static_cast<size_t>(start)),
                                              bytes.substr(at, static_cast<size_t>(split))},
                     smSplitting);
    volumes_->StandAt(0, 0);
    TZAVolumeNumberInfo volume;
    volume.SetLastVolumeNumber(1);
    volume.SetVolumeNumber(0);
    reader_.emplace(*volumes_, volume, item_, 0);
  }

  const TDirItem& Item() const { return item_; }
  TItemDataReader& Reader() { return *reader_; }

 private:
  test::EncryptedFixture fixture_;
  const TDirItem& item_;
  std::optional<test::MemoryVolumes> volumes_;
  std::optional<TItemDataReader> reader_;
};

// Every byte the stage hands out, in reads of at most 4096 bytes.
std::string ReadAll(TDecryptionStage& stage, int64_t& last) {
  std::string data;
  unsigned char buffer[4096];
  while ((last = stage.Read(buffer, sizeof(buffer))) > 0)
    data.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(last));
  return data;
}

std::string Plain(const TDirItem& item, const std::string& data) {
  return item.CompressionMethod == 8 ? test::RawInflate(data) : data;
}

struct SplitCase {
  const char* name;
  const char* archive;
  // Bytes of the data on the second volume, from its end.
  int64_t split;
  TItemCheck check;
};

class DecryptionSplitTest : public ::testing::TestWithParam<SplitCase> {};

// The data runs on to the next volume, where an AES item's authentication
// code may lie in part or whole.
TEST_P(DecryptionSplitTest, DecryptsAndAuthenticatesAcrossVolumes) {
  const SplitCase& c = GetParam();
  SplitItem split(c.archive, "text.txt", c.split);
  test::RecordingEvents events;
  events.password = kFixturePassword;
  TDecryptionStage stage(split.Reader(), split.Item(), events);
  int64_t last = 0;
  const std::string plain = Plain(split.Item(), ReadAll(stage, last));
  EXPECT_EQ(last, 0);
  EXPECT_EQ(plain, test::ReadFixtureFile("text.txt"));
  EXPECT_EQ(stage.Authenticate(~CRC32(kCrc32Preset, plain.data(), std::ssize(plain))), c.check);
  EXPECT_EQ(events.asked, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Splits, DecryptionSplitTest,
    ::testing::Values(SplitCase{"ClassicInTheData", "classic_7z.zip", 100, TItemCheck::kByCrc32},
                      SplitCase{"AesInTheData", "aes256_7z.zip", 100, TItemCheck::kAuthentic},
                      SplitCase{"AesCodeOnTheNext", "aes128_7z.zip", 10, TItemCheck::kAuthentic},
                      SplitCase{"AesCodeSplit", "aes192_7z.zip", 4, TItemCheck::kAuthentic}),
    test::CaseName());

TEST(DecryptionStageTest, AsksUntilAPasswordPasses) {
  for (const char* archive : {"classic_zip.zip", "aes256_7z.zip"}) {
    SplitItem split(archive, "text.txt", 1);
    test::RecordingEvents events;
    events.password = "wrong";
    events.answers = {"", "still wrong", kFixturePassword};
    TDecryptionStage stage(split.Reader(), split.Item(), events);
    int64_t last = 0;
    EXPECT_EQ(Plain(split.Item(), ReadAll(stage, last)), test::ReadFixtureFile("text.txt"))
        << archive;
    EXPECT_EQ(events.asked, 3) << archive;
    EXPECT_EQ(events.password, kFixturePassword) << archive;
  }
}

TEST(DecryptionStageTest, SkippedOrUndecryptable) {
  SplitItem split("aes256_7z.zip", "text.txt", 1);
  unsigned char buffer[16];
  // No answer: the user skips.
  test::RecordingEvents asking;
  TDecryptionStage skipped(split.Reader(), split.Item(), asking);
  EXPECT_EQ(skipped.Read(buffer, sizeof(buffer)), kReadFailed);
  EXPECT_TRUE(skipped.Skipped());
  // Nobody to ask: the item cannot be decrypted, and is not skipped.
  test::RecordingEvents suppressed;
  suppressed.password = "wrong";
  suppressed.suppressed = true;
  TDecryptionStage failed(split.Reader(), split.Item(), suppressed);
  EXPECT_EQ(failed.Read(buffer, sizeof(buffer)), kReadFailed);
  EXPECT_FALSE(failed.Skipped());
  EXPECT_EQ(suppressed.asked, 0);
}

// Too short for its encryption header: asked about like any encrypted
// item, so that it can be skipped; a password given cannot decrypt it.
TEST(DecryptionStageTest, TooShortToBeEncryptedIsAskedAboutAndNeverDecrypted) {
  test::EncryptedFixture fixture("classic_zip.zip");
  for (const bool answered : {false, true}) {
    test::MemoryVolumes volumes({std::string(30, '\0') + "short"});
    TZAVolumeNumberInfo volume;
    volume.SetLastVolumeNumber(0);
    volume.SetVolumeNumber(0);
    TDirItem unnamed;
    unnamed.CentralDir.compSize = 5;
    TItemDataReader reader(volumes, volume, unnamed, 1000);
    test::RecordingEvents events;
    if (answered) events.answers = {kFixturePassword};
    TDecryptionStage stage(reader, fixture.Item("text.txt"), events);
    unsigned char buffer[16];
    EXPECT_EQ(stage.Read(buffer, sizeof(buffer)), kReadFailed);
    EXPECT_EQ(stage.Skipped(), !answered);
    EXPECT_EQ(events.asked, 1);
  }
}

}  // namespace
}  // namespace morvane
