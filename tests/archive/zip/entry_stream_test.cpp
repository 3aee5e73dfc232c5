// An entry read as a stream (Reader::open, EntryIStream) hands out what
// read gives, decoding as it is read, and tells a failed check at its end
// as an error; extract writes one entry where the caller says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/zip_builder.h"
#include "folder_contents.h"
#include "morvane/za_const.h"
#include "morvane/zip.h"
#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
namespace zip = morvane::zip;

const std::error_code kDamaged(neInvalidCheckSum, zip::category());
const std::error_code kNoPassword(neInvalidPassword, zip::category());

fs::path Fixture(const std::string& kind, const std::string& name) {
  return test::TestData() / "fixtures" / kind / name;
}

zip::OpenOptions WithSecret() {
  zip::OpenOptions open;
  open.password = "secret";
  return open;
}

// The whole stream read Chunk bytes at a time; throws what it throws.
std::string ReadAll(zip::EntryStream& stream, std::size_t chunk) {
  std::string data;
  std::vector<std::byte> buffer(chunk);
  while (const std::size_t n = stream.read(buffer)) {
    EXPECT_LE(n, chunk);
    data.append(reinterpret_cast<const char*>(buffer.data()), n);
  }
  return data;
}

// The archives of every maker, of every method, and the multi-volume sets,
// opened by their (last) volume.
std::vector<fs::path> EveryKindOfArchive() {
  std::vector<fs::path> archives = test::RealToolsArchives();
  for (const fs::path& folder :
       {fs::path(MORVANE_METHOD_FIXTURES), fs::path(MORVANE_VOLUME_FIXTURES)}) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (entry.path().extension() == ".zip" && name.find('_') == std::string::npos)
        archives.push_back(entry.path());
      if (name.starts_with("sevenzip_") || name.starts_with("python_") || name == "kit.zip.001" ||
          name == "kit.exe")
        archives.push_back(entry.path());
    }
  }
  return archives;
}

// Every entry streams, in small reads and large ones, what read gives; an
// entry that read refuses fails as a stream too, never ending quietly.
TEST(EntryStreamTest, EveryEntryStreamsWhatReadGives) {
  const std::size_t chunks[] = {1, 4093, 1 << 20};
  std::size_t streamed = 0;
  for (const fs::path& archive : EveryKindOfArchive()) {
    std::error_code ec;
    std::optional<zip::Reader> reader = zip::Reader::try_open(archive, WithSecret(), ec);
    if (!reader) continue;
    std::size_t i = 0;
    for (const zip::Entry& e : *reader) {
      const std::string expected = reader->read(e, {}, ec);
      const std::error_code readFailure = ec;
      std::optional<zip::EntryStream> stream = reader->open(e, {}, ec);
      if (!stream) {
        EXPECT_EQ(ec, readFailure) << archive << " " << e.name();
        continue;
      }
      EXPECT_EQ(stream->entry().name(), e.name());
      try {
        // Byte by byte only where that stays quick.
        std::size_t chunk = chunks[i++ % std::size(chunks)];
        if (e.size() > 100000) chunk = std::max<std::size_t>(chunk, 4093);
        const std::string data = ReadAll(*stream, chunk);
        EXPECT_FALSE(readFailure) << archive << " " << e.name() << " ended quietly";
        EXPECT_EQ(data, expected) << archive << " " << e.name();
        ++streamed;
      } catch (const zip::Error& failure) {
        EXPECT_EQ(failure.code(), readFailure) << archive << " " << e.name();
      }
    }
  }
  EXPECT_GT(streamed, 100u);
}

// An entry whose stored CRC-32 does not match its data.
std::string DamagedArchive(const std::string& content) {
  test::ZipEntry e{.name = "bad.txt", .content = content, .method = 8};
  e.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0x12345678)); };
  return test::ZipBuilder().Add(e).Build().bytes;
}

std::span<const std::byte> BytesOf(const std::string& bytes) {
  return std::as_bytes(std::span(bytes.data(), bytes.size()));
}

// aes256_7z.zip with the last byte of text.txt's authentication code
// changed: the data decodes, and the code (AE-2: no CRC-32 stored) fails.
std::string TamperedAes() {
  std::string bytes = test::ReadFile(Fixture("encryption", "aes256_7z.zip"));
  const auto le = [&](std::size_t at, int count) {
    std::size_t value = 0;
    for (int i = count - 1; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  // The first name is the local header's.
  const std::size_t header = bytes.find("text.txt") - 30;
  const std::size_t data = header + 30 + le(header + 26, 2) + le(header + 28, 2);
  bytes[data + le(header + 18, 4) - 1] ^= 0x55;
  return bytes;
}

// The data comes as decoded, and the verdict at its end: a failed check
// is an error after the last byte, and every read after it fails again.
TEST(EntryStreamTest, AFailedCheckIsAnErrorAtTheEndNeverAQuietEnd) {
  const std::string content(5000, 'x');
  const std::string damaged = DamagedArchive(content);
  const std::string tampered = TamperedAes();
  struct Case {
    const char* what;
    const std::string& archive;
    const char* entry;
  } cases[] = {{"CRC-32", damaged, "bad.txt"}, {"AES authentication", tampered, "text.txt"}};
  for (const Case& c : cases) {
    zip::Reader reader(BytesOf(c.archive), WithSecret());
    zip::EntryStream stream = reader.open(*reader.find(c.entry));
    std::string data;
    std::vector<std::byte> buffer(1000);
    std::error_code ec;
    while (const std::size_t n = stream.read(buffer, ec))
      data.append(reinterpret_cast<const char*>(buffer.data()), n);
    EXPECT_EQ(ec, kDamaged) << c.what;
    EXPECT_EQ(data.size(), reader.find(c.entry)->size()) << c.what;
    EXPECT_THROW(stream.read(buffer), zip::Error) << c.what;
  }
}

// The password is settled at the first read: the reader's, then the
// call's callback; none that opens the entry fails it (67), before any
// byte.
TEST(EntryStreamTest, ThePasswordIsSettledAtTheFirstRead) {
  zip::Reader reader(Fixture("encryption", "classic_zip.zip"));
  const zip::Entry& text = *reader.find("text.txt");
  std::vector<std::string> answers = {"wrong", "secret"};
  zip::Options options;
  options.password = [&](const zip::Entry&) -> std::optional<std::string> {
    if (answers.empty()) return std::nullopt;
    std::string answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  };
  zip::EntryStream stream = reader.open(text, options);
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_EQ(ReadAll(stream, 100), test::ReadFile(Fixture("encryption", "text.txt")));
  EXPECT_TRUE(answers.empty());

  zip::EntryStream refused = reader.open(text);
  std::byte byte;
  std::error_code ec;
  EXPECT_EQ(refused.read(std::span(&byte, 1), ec), 0u);
  EXPECT_EQ(ec, kNoPassword);
}

// A stream reads through a handle of its own: other streams and the
// reader's own calls come between its reads, also on a multi-volume set.
TEST(EntryStreamTest, StreamsReadBesideEachOtherAndTheReadersCalls) {
  for (const fs::path& archive : {Fixture("extraction", "infozip.zip"),
                                  fs::path(MORVANE_METHOD_FIXTURES) / "split" / "kit.zip"}) {
    zip::Reader reader(archive, WithSecret());
    std::vector<zip::EntryStream> streams;
    std::vector<std::string> expected;
    std::vector<std::string> data;
    for (const zip::Entry& e : reader) {
      if (e.is_dir()) continue;
      expected.push_back(reader.read(e));
      streams.push_back(reader.open(e));
      data.emplace_back();
    }
    ASSERT_GE(streams.size(), 2u) << archive;
    std::vector<std::byte> buffer(64 << 10);
    for (int round = 0, more = 1; more; ++round) {
      more = 0;
      for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::size_t n = streams[i].read(buffer);
        data[i].append(reinterpret_cast<const char*>(buffer.data()), n);
        more = more || n > 0;
        // The reader's own handle, and its volumes, move between the reads.
        if (round < 2) {
          EXPECT_EQ(reader.read(streams[0].entry()), expected[0]);
        }
      }
      if (round == 0) {
        EXPECT_TRUE(reader.test_all().ok()) << archive;
      }
    }
    EXPECT_EQ(data, expected) << archive;
  }
}

// The standard library's reading through EntryIStream; a failure sets
// badbit, and is thrown when the stream is asked to.
TEST(EntryStreamTest, EntryIStreamReadsLinesAndSetsBadbitOnAFailure) {
  zip::Reader reader(Fixture("extraction", "sevenzip.zip"));
  zip::EntryIStream in(reader.open(*reader.find("docs/readme.txt")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_TRUE(in.eof());
  EXPECT_FALSE(in.bad());
  EXPECT_FALSE(in.error());
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines[199], "Firebird readme line 200");

  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  const std::string damaged = DamagedArchive(text);
  zip::Reader bad(BytesOf(damaged));
  zip::EntryIStream quiet(bad.open(*bad.find("bad.txt")));
  lines.clear();
  for (std::string line; std::getline(quiet, line);) lines.push_back(line);
  EXPECT_EQ(lines.size(), 5000u);
  EXPECT_TRUE(quiet.bad());
  EXPECT_EQ(quiet.error(), kDamaged);

  zip::EntryIStream loud(bad.open(*bad.find("bad.txt")));
  loud.exceptions(std::ios::badbit);
  std::string sink;
  EXPECT_THROW(
      {
        while (std::getline(loud, sink)) {
        }
      },
      zip::Error);
}

class ExtractTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return fs::path(folder_.System(name)); }
  test::TempFolder folder_;
};

// The entry lands at the caller's path, in a folder made for it, under the
// caller's file name; a file there is left alone or replaced as the
// options say, and only by an entry that decoded intact.
TEST_F(ExtractTest, ExtractWritesOneEntryWhereTheCallerSays) {
  zip::Reader reader(Fixture("extraction", "pyzipfile.zip"));
  const zip::Entry& readme = *reader.find("docs/readme.txt");
  // A name of the caller's is a name, whatever it holds (":" on POSIX).
#ifdef _WIN32
  const std::string name = "notes 1.txt";
#else
  const std::string name = "notes: 1.txt";
#endif
  const fs::path notes = Path("out/deep/" + name);
  EXPECT_TRUE(reader.extract(readme, notes));
  EXPECT_EQ(test::ReadFile(notes), reader.read(readme));
  EXPECT_EQ(test::FilesBelow(Path("out")), std::vector<std::string>{"deep/" + name});

  std::ofstream(notes, std::ios::binary) << "mine";
  EXPECT_FALSE(reader.extract(readme, notes));
  EXPECT_EQ(test::ReadFile(notes), "mine");
  zip::Options replace;
  replace.overwrite = zip::Overwrite::replace;
  const std::string damaged = DamagedArchive("other");
  zip::Reader bad(BytesOf(damaged));
  std::error_code ec;
  EXPECT_FALSE(bad.extract(*bad.find("bad.txt"), notes, replace, ec));
  EXPECT_EQ(ec, kDamaged);
  EXPECT_EQ(test::ReadFile(notes), "mine");
  EXPECT_TRUE(reader.extract(readme, notes, replace));
  EXPECT_EQ(test::ReadFile(notes), reader.read(readme));

  EXPECT_TRUE(reader.extract(*reader.find("docs/"), Path("out/documents")));
  EXPECT_TRUE(fs::is_directory(Path("out/documents")));
  EXPECT_EQ(test::FilesBelow(Path("out")), std::vector<std::string>{"deep/" + name});
}

// Below a file nothing can be made: one error at once.
TEST_F(ExtractTest, APathBelowAFileFailsAtOnce) {
  zip::Reader reader(Fixture("extraction", "bsdtar.zip"));
  std::ofstream(Path("file"), std::ios::binary) << "x";
  std::error_code ec;
  EXPECT_FALSE(reader.extract(*reader.find("root.txt"), Path("file/root.txt"), {}, ec));
  EXPECT_EQ(ec, std::errc::not_a_directory);
  EXPECT_EQ(test::ReadFile(Path("file")), "x");
}

#ifndef _WIN32
// A link is made only when its target stays in the folder of the path.
TEST_F(ExtractTest, ALinkIsMadeOnlyWhenItStaysInThePathsFolder) {
  zip::Reader reader(Fixture("unix", "infozip.zip"));
  zip::Options links;
  links.restore_symlinks = true;
  EXPECT_TRUE(reader.extract(*reader.find("inside.lnk"), Path("out/inside.lnk"), links));
  EXPECT_TRUE(fs::is_symlink(Path("out/inside.lnk")));
  EXPECT_THROW(reader.extract(*reader.find("outside.lnk"), Path("out/outside.lnk"), links),
               zip::Error);
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("out/outside.lnk"))));
}
#endif

}  // namespace
}  // namespace morvane
