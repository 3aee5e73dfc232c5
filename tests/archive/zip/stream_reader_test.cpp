#include "morvane/zip_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "archive/zip_builder.h"
#include "folder_contents.h"
#include "morvane/za_const.h"
#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
namespace zip = morvane::zip;
using test::ReadFile;
using test::ZipBuilder;
using test::ZipEntry;

constexpr char kPassword[] = "secret";

zip::Options WithPassword() {
  zip::Options options;
  options.password = [](const zip::Entry&) { return std::optional<std::string>(kPassword); };
  return options;
}

ZipEntry Entry(const std::string& name, const std::string& content, uint16_t method,
               bool descriptor) {
  ZipEntry e;
  e.name = name;
  e.content = content;
  e.method = method;
  e.dataDescriptor = descriptor;
  return e;
}

fs::path StreamFixture(const std::string& name) {
  return test::TestData() / "fixtures" / "stream" / name;
}

std::vector<fs::path> StreamFixtures() {
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(test::TestData() / "fixtures" / "stream"))
    archives.push_back(entry.path());
  std::sort(archives.begin(), archives.end());
  return archives;
}

// What one reading made of one entry: its fields and its data, or why it
// failed.
struct EntryRead {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
  zip::Method method{};
  zip::Encryption encryption = zip::Encryption::none;
  std::chrono::system_clock::time_point mtime;
  std::optional<std::string> data;  // nullopt: it failed (or is a folder)
  std::string error;
};

EntryRead Made(const zip::Entry& e) {
  return {e.name(), e.size(), e.crc32(), e.method(), e.encryption(), e.mtime(), {}, {}};
}

// Every entry the seekable reader reads, in directory order; nullopt when
// the archive does not open.
std::optional<std::vector<EntryRead>> ReadAtWill(const fs::path& archive) {
  std::vector<EntryRead> result;
  try {
    zip::Reader reader(archive);
    for (const zip::Entry& e : reader) {
      EntryRead read = Made(e);
      try {
        if (!e.is_dir()) read.data = reader.read(e, WithPassword());
      } catch (const zip::Error& error) {
        read.error = error.what();
      }
      result.push_back(std::move(read));
    }
  } catch (const zip::Error&) {
    return std::nullopt;
  }
  return result;
}

// Every entry a stream reader reads from in, in the stream's order, with
// the fields the entry has once read; nullopt when the stream is refused.
std::optional<std::vector<EntryRead>> ReadForward(std::istream& in,
                                                  std::vector<zip::Notice>* notices = nullptr) {
  std::vector<EntryRead> result;
  try {
    zip::StreamReader reader(in);
    while (const zip::Entry* e = reader.next()) {
      std::optional<std::string> data;
      std::string error;
      try {
        if (!e->is_dir()) data = reader.read(WithPassword());
      } catch (const zip::Error& failure) {
        error = failure.what();
      }
      EntryRead read = Made(*reader.current());
      read.data = std::move(data);
      read.error = std::move(error);
      result.push_back(std::move(read));
    }
    if (notices) *notices = reader.notices();
  } catch (const zip::Error&) {
    return std::nullopt;
  }
  return result;
}

std::optional<std::vector<EntryRead>> ReadForward(const fs::path& archive,
                                                  std::vector<zip::Notice>* notices = nullptr) {
  std::ifstream in(archive, std::ios::binary);
  return ReadForward(in, notices);
}

// Where the two readings of an archive part: entries one reads and the
// other does not, or whose times differ; and the entries both read but not
// alike, which must be none.
struct Comparison {
  std::vector<std::string> differences;
  std::vector<std::string> disagreements;
};

Comparison Compare(const std::vector<EntryRead>& atWill, const std::vector<EntryRead>& forward) {
  Comparison comparison;
  // Entries of one name are paired in their order.
  std::map<std::string, std::vector<const EntryRead*>> streamed;
  for (const EntryRead& e : forward) streamed[e.name].push_back(&e);
  std::map<std::string, size_t> taken;
  for (const EntryRead& a : atWill) {
    std::vector<const EntryRead*>& same = streamed[a.name];
    const size_t k = taken[a.name]++;
    if (k >= same.size()) {
      comparison.differences.push_back(a.name + ": not in the stream");
      continue;
    }
    const EntryRead& b = *same[k];
    if (a.data.has_value() != b.data.has_value()) {
      comparison.differences.push_back(a.name + ": " +
                                       (a.data ? "streamed: " + b.error : "at will: " + a.error));
      continue;
    }
    if (!a.data) continue;
    if (a.data != b.data || a.size != b.size || a.crc32 != b.crc32 || a.method != b.method ||
        a.encryption != b.encryption)
      comparison.disagreements.push_back(a.name);
    // The exact time may come from a field that only the central directory
    // holds, or only the local header.
    if (a.mtime != b.mtime) comparison.differences.push_back(a.name + ": another time");
  }
  for (const auto& [name, same] : streamed)
    if (same.size() > taken[name]) comparison.differences.push_back(name + ": only in the stream");
  return comparison;
}

// --- The streamed fixtures -------------------------------------------------------

class StreamFixtureTest : public ::testing::TestWithParam<fs::path> {};

// Archives that zip, 7-Zip, bsdtar and Python wrote to a pipe read forward
// as a Reader reads them at will: every entry, its data and its fields,
// with nothing to notice where the central directory agrees.
TEST_P(StreamFixtureTest, ReadsAsTheReaderDoes) {
  const std::optional<std::vector<EntryRead>> atWill = ReadAtWill(GetParam());
  std::vector<zip::Notice> notices;
  const std::optional<std::vector<EntryRead>> forward = ReadForward(GetParam(), &notices);
  ASSERT_TRUE(atWill && forward);
  const Comparison comparison = Compare(*atWill, *forward);
  EXPECT_TRUE(comparison.differences.empty()) << comparison.differences.front();
  EXPECT_TRUE(comparison.disagreements.empty()) << comparison.disagreements.front();
  for (const EntryRead& e : *forward) EXPECT_TRUE(e.error.empty()) << e.name << ": " << e.error;
  // zip -fz writing to a pipe leaves the directory's offset at its Zip64
  // sentinel but writes no Zip64 end record.
  const bool brokenEnd = GetParam().filename() == "infozip_zip64.zip";
  EXPECT_EQ(notices.size(), brokenEnd ? 1u : 0u) << (notices.empty() ? "" : notices[0].message);
}

INSTANTIATE_TEST_SUITE_P(Makers, StreamFixtureTest, ::testing::ValuesIn(StreamFixtures()),
                         [](const auto& c) { return c.param.stem().string(); });

// The fixture corpus, read at will and read forward: both read every entry
// they both accept alike. What only one reads is printed: a stream has no
// self-extractor stub, no second volume, and no central directory to
// correct a local header by.
TEST(StreamCorpusTest, BothReadingsAgreeOnEveryEntryTheyBothRead) {
  std::vector<fs::path> corpus = test::RealToolsArchives();
  for (const char* folder : {"ambiguous"})
    for (const auto& entry : fs::directory_iterator(test::TestData() / "fixtures" / folder))
      corpus.push_back(entry.path());
  // The fixtures the build makes: every compression method, volume sets.
  for (const char* folder : {MORVANE_METHOD_FIXTURES, MORVANE_VOLUME_FIXTURES})
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.path().extension() == ".zip" || entry.path().extension() == ".exe")
        corpus.push_back(entry.path());
  std::sort(corpus.begin(), corpus.end());
  int agreeing = 0;
  for (const fs::path& archive : corpus) {
    const std::optional<std::vector<EntryRead>> atWill = ReadAtWill(archive);
    const std::optional<std::vector<EntryRead>> forward = ReadForward(archive);
    const std::string shown = fs::relative(archive, archive.parent_path().parent_path()).string();
    if (!atWill || !forward) {
      std::cout << shown << ": " << (atWill ? "not read forward" : "not read at will") << '\n';
      continue;
    }
    const Comparison comparison = Compare(*atWill, *forward);
    EXPECT_TRUE(comparison.disagreements.empty()) << shown << ": " << comparison.disagreements[0];
    for (const std::string& difference : comparison.differences)
      std::cout << shown << ": " << difference << '\n';
    agreeing += comparison.differences.empty() && comparison.disagreements.empty();
  }
  EXPECT_GT(agreeing, 40);
}

// An istream handing out a few bytes a time, as a pipe does, ends each
// entry where a whole file does, across the buffer's refills: entries of
// several MiB with descriptors of every kind.
TEST(StreamReaderTest, LargeEntriesCrossTheBufferWithEveryKindOfDescriptor) {
  std::string big;
  for (int i = 0; big.size() < (3u << 20); ++i) big += "line " + std::to_string(i * 7919) + '\n';
  ZipEntry unsignedDeflate = Entry("unsigned.txt", big, 8, true);
  unsignedDeflate.descriptorSigned = false;
  const std::string bytes = ZipBuilder()
                                .Add(Entry("stored.txt", big, 0, true))
                                .Add(Entry("deflated.txt", big, 8, true))
                                .Add(unsignedDeflate)
                                .Add(Entry("declared.txt", big, 8, false))
                                .Build()
                                .bytes;
  std::istringstream in(bytes);
  std::vector<zip::Notice> notices;
  const std::optional<std::vector<EntryRead>> forward = ReadForward(in, &notices);
  ASSERT_TRUE(forward);
  ASSERT_EQ(forward->size(), 4u);
  for (const EntryRead& e : *forward) {
    EXPECT_EQ(e.data, big) << e.name << ": " << e.error;
    EXPECT_EQ(e.size, big.size()) << e.name;
    EXPECT_EQ(e.crc32, test::Crc32Of(big)) << e.name;
  }
  EXPECT_TRUE(notices.empty()) << notices[0].message;
}

// --- Stored entries whose size only a descriptor gives ------------------------------

TEST(StreamReaderTest, StoredDataEndsAtTheDescriptorThatFitsItsBytes) {
  // A descriptor signature inside the data whose sizes fit, but not its
  // CRC-32, and one that fits neither.
  const std::string tricky =
      "head PK\x07\x08" + test::Le32(0) + test::Le32(5) + test::Le32(5) + " middle PK\x07\x08 tail";
  std::istringstream in(ZipBuilder()
                            .Add(Entry("tricky.bin", tricky, 0, true))
                            .Add(Entry("next.txt", "n", 0, true))
                            .Build()
                            .bytes);
  zip::StreamReader reader(in);
  ASSERT_NE(reader.next(), nullptr);
  EXPECT_EQ(reader.read(), tricky);
  ASSERT_NE(reader.next(), nullptr);
  EXPECT_EQ(reader.current()->name(), "next.txt");
  EXPECT_EQ(reader.next(), nullptr);
  EXPECT_TRUE(reader.notices().empty());
}

TEST(StreamReaderTest, StoredDataWithoutASignedDescriptorIsRefusedSayingWhy) {
  ZipEntry stored = Entry("stored.bin", "data with no signature after it", 0, true);
  stored.descriptorSigned = false;
  std::istringstream in(ZipBuilder().Add(stored).Add(Entry("b.txt", "b", 0, false)).Build().bytes);
  zip::StreamReader reader(in);
  ASSERT_NE(reader.next(), nullptr);
  try {
    reader.read();
    FAIL() << "read";
  } catch (const zip::Error& error) {
    EXPECT_EQ(error.code(), std::error_code(neInvalidCheckSum, zip::category()));
    EXPECT_NE(std::string(error.what())
                  .find("Its size is given only by a data descriptor after it, and the stream "
                        "holds no descriptor signature whose CRC-32 and sizes match the bytes "
                        "before it"),
              std::string::npos)
        << error.what();
  }
  // The rest of the stream was searched: nothing follows.
  EXPECT_EQ(reader.next(), nullptr);
}

// --- What the central directory confirms or contradicts ---------------------------

struct NoticeCase {
  const char* name;
  std::function<std::string()> archive;
  const char* notice;  // a part of the one notice expected
};

std::string Cut(std::string bytes, size_t at) { return bytes.substr(0, at); }

class StreamNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(StreamNoticeTest, TheStreamReadsAndTheNoticeSaysWhatDiffers) {
  std::istringstream in(GetParam().archive());
  zip::StreamReader reader(in);
  const zip::Report report = reader.test_all();
  EXPECT_EQ(report.failed, 0u);
  ASSERT_FALSE(report.notices.empty());
  EXPECT_TRUE(std::any_of(report.notices.begin(), report.notices.end(), [](const zip::Notice& n) {
    return n.message.find(GetParam().notice) != std::string::npos;
  })) << report.notices[0].message;
  EXPECT_EQ(reader.notices().size(), report.notices.size());
}

const NoticeCase kNoticeCases[] = {
    {"NoDirectory",
     [] {
       const test::BuiltZip built = ZipBuilder().Add(Entry("a.txt", "a", 8, true)).Build();
       return Cut(built.bytes, static_cast<size_t>(built.centralDirOffset));
     },
     "ended without a central directory"},
    {"EntryNotListed",
     [] {
       ZipEntry hidden = Entry("hidden.txt", "h", 0, false);
       const test::BuiltZip listed = ZipBuilder().Add(Entry("a.txt", "a", 0, false)).Build();
       const test::BuiltZip both =
           ZipBuilder().Add(Entry("a.txt", "a", 0, false)).Add(hidden).Build();
       // The second entry's bytes, then the directory of the first alone.
       return both.bytes.substr(0, static_cast<size_t>(both.centralDirOffset)) +
              listed.bytes.substr(static_cast<size_t>(listed.centralDirOffset));
     },
     "does not list it"},
    {"OtherCrc",
     [] {
       ZipEntry e = Entry("a.txt", "abc", 8, true);
       e.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0x12345678)); };
       return ZipBuilder().Add(e).Build().bytes;
     },
     "CRC-32 12345678"},
    {"OtherName",
     [] {
       std::string bytes = ZipBuilder().Add(Entry("a.txt", "abc", 0, false)).Build().bytes;
       // The central directory's copy of the name: "b.txt".
       bytes[bytes.rfind("a.txt")] = 'b';
       return bytes;
     },
     "names its local header \"b.txt\""},
    {"CountOff",
     [] {
       return ZipBuilder()
           .Add(Entry("a.txt", "a", 0, false))
           .PatchEnd([](std::string& end) { test::Poke(end, 10, test::Le16(7)); })
           .Build()
           .bytes;
     },
     "counts 7 entries"},
};

INSTANTIATE_TEST_SUITE_P(Directory, StreamNoticeTest, ::testing::ValuesIn(kNoticeCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Two directory entries at one local header, the overlap a stream can see:
// the stream has one entry, the second listing is a notice.
TEST(StreamReaderTest, TwoDirectoryEntriesAtOneLocalHeaderAreNoticed) {
  const test::BuiltZip one = ZipBuilder().Add(Entry("a.txt", "a", 0, false)).Build();
  ZipEntry again = Entry("a.txt", "a", 0, false);
  again.patchCentral = [](std::string& h) { test::Poke(h, 42, test::Le32(0)); };
  const test::BuiltZip two = ZipBuilder().Add(Entry("a.txt", "a", 0, false)).Add(again).Build();
  // The first entry's bytes, then a directory that lists it twice.
  const std::string bytes = one.bytes.substr(0, static_cast<size_t>(one.centralDirOffset)) +
                            two.bytes.substr(static_cast<size_t>(two.centralDirOffset));
  std::istringstream in(bytes);
  zip::StreamReader reader(in);
  const zip::Report report = reader.test_all();
  EXPECT_EQ(report.extracted, 1u);
  bool twice = false;
  for (const zip::Notice& n : report.notices)
    twice = twice || n.message.find("at the local header of \"a.txt\"") != std::string::npos;
  EXPECT_TRUE(twice);
}

// A directory that contradicts the stream at every entry gives a bounded
// list of notices, the rest counted in the last.
TEST(StreamReaderTest, NoticesAreBounded) {
  ZipBuilder many;
  for (int i = 0; i < 1500; ++i) many.Add(Entry(std::to_string(i) + ".txt", "x", 0, false));
  const test::BuiltZip listed = many.Build();
  const test::BuiltZip one = ZipBuilder().Add(Entry("only", "x", 0, false)).Build();
  std::istringstream in(one.bytes.substr(0, static_cast<size_t>(one.centralDirOffset)) +
                        listed.bytes.substr(static_cast<size_t>(listed.centralDirOffset)));
  zip::StreamReader reader(in);
  const zip::Report report = reader.test_all();
  ASSERT_EQ(report.notices.size(), 1001u);
  EXPECT_NE(report.notices.back().message.find("more notices were left out"), std::string::npos)
      << report.notices.back().message;
}

// --- Extraction ---------------------------------------------------------------------

class StreamExtractionTest : public ::testing::Test {
 protected:
  fs::path Dest() const { return fs::path(folder_.System("dest")); }
  test::TempFolder folder_;
};

// What a Reader extracts of a fixture, a StreamReader does from the pipe's
// bytes: the same files with the same bytes.
TEST_F(StreamExtractionTest, ExtractsWhatTheReaderExtracts) {
  for (const char* name : {"infozip_pipe.zip", "python_unseekable.zip", "sevenzip_aes.zip"}) {
    const fs::path atWill = fs::path(folder_.System("at_will")) / name;
    const fs::path forward = fs::path(folder_.System("forward")) / name;
    zip::Reader(StreamFixture(name)).extract_all(atWill, WithPassword());
    std::ifstream in(StreamFixture(name), std::ios::binary);
    zip::StreamReader reader(in);
    const zip::Report report = reader.extract_all(forward, WithPassword());
    EXPECT_TRUE(report.ok()) << name;
    const std::vector<std::string> files = test::FilesBelow(atWill);
    EXPECT_EQ(test::FilesBelow(forward), files) << name;
    for (const std::string& file : files)
      EXPECT_EQ(ReadFile(forward / file), ReadFile(atWill / file)) << name << ": " << file;
  }
}

// The checks of a Reader, read forward: a name that would leave the
// destination fails, a damaged entry leaves the file it would replace as
// it was, and the rest goes on.
TEST_F(StreamExtractionTest, HostileEntriesFailAndTheRestGoesOn) {
  fs::create_directories(Dest());
  std::ofstream(Dest() / "kept.txt") << "old";
  test::BuiltZip built = ZipBuilder()
                             .Add(Entry("../evil.txt", "evil", 8, true))
                             .Add(Entry("kept.txt", "new content", 8, true))
                             .Add(Entry("good.txt", "good", 0, true))
                             .Build();
  // The damaged entry's descriptor gives another CRC-32.
  const size_t descriptor =
      built.bytes.find("PK\x07\x08", static_cast<size_t>(built.localOffsets[1]));
  test::Poke(built.bytes, descriptor + 4, test::Le32(0xDEADBEEF));
  std::istringstream in(built.bytes);
  zip::StreamReader reader(in);
  zip::Options options;
  options.overwrite = zip::Overwrite::replace;
  const zip::Report report = reader.extract_all(Dest(), options);
  EXPECT_EQ(report.failed, 2u);
  EXPECT_EQ(report.extracted, 1u);
  EXPECT_FALSE(fs::exists(fs::path(folder_.System("evil.txt"))));
  EXPECT_EQ(ReadFile(Dest() / "kept.txt"), "old");
  EXPECT_EQ(ReadFile(Dest() / "good.txt"), "good");
  EXPECT_EQ(test::FilesBelow(Dest()), (std::vector<std::string>{"good.txt", "kept.txt"}));
}

// An entry whose size nothing declares may expand only so far: a few
// hundred KiB of deflate that decode to more than 64 MiB fail, with the
// reason; the next entry still reads.
TEST(StreamReaderTest, AnEntryWithoutADeclaredSizeMayExpandOnlySoFar) {
  const std::string zeros((65u << 20) + 1, '\0');
  std::istringstream in(ZipBuilder()
                            .Add(Entry("bomb.bin", zeros, 8, true))
                            .Add(Entry("next.txt", "next", 0, true))
                            .Build()
                            .bytes);
  zip::StreamOptions bounded;
  bounded.max_ratio = 100;
  zip::StreamReader reader(in, bounded);
  const zip::Report report = reader.test_all();
  ASSERT_EQ(report.failed, 1u);
  EXPECT_NE(report.problems[0].message.find("expands to more than 100 times"), std::string::npos)
      << report.problems[0].message;
  EXPECT_EQ(report.extracted, 1u);
}

// --- Reading once -----------------------------------------------------------------

TEST(StreamReaderTest, EachEntryIsReadOnceAsItPasses) {
  std::istringstream in(ZipBuilder()
                            .Add(Entry("a.txt", "alpha", 8, true))
                            .Add(Entry("b.txt", "beta", 8, true))
                            .Add(Entry("c.txt", "gamma", 0, false))
                            .Build()
                            .bytes);
  zip::StreamReader reader(in);
  EXPECT_EQ(reader.current(), nullptr);
  const zip::Entry* a = reader.next();
  ASSERT_NE(a, nullptr);
  // The local header leaves the size to the descriptor.
  EXPECT_EQ(a->size(), 0u);
  EXPECT_EQ(reader.read(), "alpha");
  EXPECT_EQ(reader.current()->size(), 5u);
  EXPECT_EQ(reader.current()->crc32(), test::Crc32Of("alpha"));
  for (const auto& again :
       std::vector<std::function<void()>>{[&] { reader.read(); }, [&] { reader.test(); }}) {
    try {
      again();
      FAIL() << "read again";
    } catch (const zip::Error& error) {
      EXPECT_EQ(error.code(), std::error_code(neItemIndexOutOfBounds, zip::category()));
    }
  }
  // b.txt is stepped over; c.txt is the rest.
  ASSERT_NE(reader.next(), nullptr);
  const zip::Report rest = reader.test_all();
  EXPECT_EQ(rest.extracted, 2u);
  EXPECT_EQ(reader.next(), nullptr);
}

// Encrypted entries open with the password; without one they are skipped
// for want of it, and the stream goes on past them.
TEST(StreamReaderTest, EncryptedEntriesOpenWithThePasswordOrAreSteppedOver) {
  for (const char* name : {"infozip_classic.zip", "bsdtar_aes.zip", "sevenzip_aes.zip"}) {
    std::ifstream with(StreamFixture(name), std::ios::binary);
    zip::StreamReader opened(with);
    const zip::Report report = opened.test_all(WithPassword());
    EXPECT_TRUE(report.ok()) << name;
    EXPECT_EQ(report.failed, 0u) << name;

    // The reader's own password serves every call.
    std::ifstream again(StreamFixture(name), std::ios::binary);
    zip::StreamOptions withPassword;
    withPassword.password = kPassword;
    zip::StreamReader readerWide(again, withPassword);
    EXPECT_EQ(readerWide.test_all().extracted, report.extracted) << name;

    std::ifstream without(StreamFixture(name), std::ios::binary);
    zip::StreamReader skipped(without);
    const zip::Report none = skipped.test_all();
    EXPECT_EQ(none.failed, 0u) << name;
    EXPECT_EQ(none.skipped, report.extracted - none.extracted) << name;
    EXPECT_TRUE(none.notices.empty()) << name << ": " << none.notices[0].message;
  }
}

// --- Sources ------------------------------------------------------------------------

// Standard input, descriptor 0, the read end of a pipe that another thread
// writes, as a shell's pipe gives it to zaunzip; the writer keeps the pipe
// open after the archive, as a socket's peer waiting for an answer would,
// and the reader goes no further than the archive's end.
TEST(StreamReaderTest, ReadsStandardInputFromAPipe) {
  int ends[2];
#ifdef _WIN32
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
#else
  ASSERT_EQ(pipe(ends), 0);
#endif
  const int input = dup(0);
  ASSERT_EQ(dup2(ends[0], 0), 0);
  close(ends[0]);
  const std::string bytes = ReadFile(StreamFixture("python_unseekable.zip"));
  std::atomic<bool> read{false};
  bool readWhileOpen = false;
  std::thread writer([&] {
    for (size_t done = 0; done < bytes.size();) {
      const auto n = static_cast<size_t>(
          write(ends[1], bytes.data() + done, static_cast<unsigned>(bytes.size() - done)));
      if (n == static_cast<size_t>(-1)) break;
      done += n;
    }
    for (int waited = 0; !read && waited < 1000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    readWhileOpen = read;
    close(ends[1]);
  });
  std::optional<zip::Report> report;
  try {
    zip::StreamReader reader(0);
    report = reader.test_all();
  } catch (const zip::Error&) {
  }
  read = true;
  writer.join();
  EXPECT_TRUE(readWhileOpen);
  dup2(input, 0);
  close(input);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->extracted, 6u);
  EXPECT_TRUE(report->ok());
  EXPECT_TRUE(report->notices.empty());
}

TEST(StreamReaderTest, RefusesWhatIsNoZipStream) {
  for (const std::string& bytes :
       {std::string(), std::string("MZ\x90\0 a program"), std::string("plain text, no archive")}) {
    std::istringstream in(bytes);
    EXPECT_THROW(zip::StreamReader reader(in), zip::Error) << bytes;
  }
  EXPECT_THROW(zip::StreamReader reader(-1), zip::Error);
}

}  // namespace
}  // namespace morvane
