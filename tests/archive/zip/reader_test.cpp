/*
 * Runs zip::Reader through listing, opening, reading, extracting, masks, passwords, threads and
 * split sets, and checks what it returns, reports and leaves on disk. Small factories make
 * entries, ZipBuilder turns them into an archive, and Write puts that into the test's own
 * temporary folder, where a Reader opens it; other tests open ready-made fixture archives. Dest()
 * merely names a folder and creates nothing, so a test can check that a call wrote nothing, and a
 * test that needs a file there beforehand makes the folder itself. Failures are compared as error
 * codes of the engine's category or as the std::errc values they map to.
 */
#include "morvane/zip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/decode/method_table.h"
#include "archive/zip/reader_told.h"
#include "archive/zip_builder.h"
#include "folder_contents.h"
#include "morvane/za_const.h"
#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
namespace zip = morvane::zip;
using test::FilesBelow;
using test::ReadFile;
using test::ZipBuilder;
using test::ZipEntry;

// Goes into an entry's version field together with a mode in the upper half of externalAttr. The
// listing test expects unix_mode() and is_symlink() to answer from the two, and no mode for a
// folder made without them.
constexpr uint16_t kMadeOnUnix = 0x0314;
constexpr int32_t kExactTime = 1700000000;

// Sets the name and content and leaves the rest at ZipEntry's defaults. Deflated and Folder build
// on it, and Damaged through Deflated, so a change here reaches nearly all the archives written by
// these tests.
ZipEntry Stored(const std::string& name, const std::string& content) {
  ZipEntry e;
  e.name = name;
  e.content = content;
  return e;
}

ZipEntry Deflated(const std::string& name, const std::string& content) {
  ZipEntry e = Stored(name, content);
  e.method = 8;
  return e;
}

ZipEntry Folder(const std::string& name) {
  ZipEntry e = Stored(name, "");
  // 0x10 is the MS-DOS directory attribute. Callers also end the name with a slash, the ZIP
  // format's own sign of a folder.
  e.externalAttr = 0x10;
  return e;
}

// An entry whose stored CRC-32 does not match its data.
ZipEntry Damaged(const std::string& name, const std::string& content) {
  ZipEntry e = Deflated(name, content);
  // Offset 16 of a central directory header holds the CRC-32. The patch leaves the compressed data
  // alone, so the entry is listed and decodes, and fails when the checksum of the decoded bytes is
  // compared.
  e.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0x12345678)); };
  return e;
}

zip::Options WithPassword(const std::string& password) {
  zip::Options options;
  // Captured by value, because the options outlive the argument, which is a temporary in calls
  // such as WithPassword("wrong"). The answer is the same whichever entry is asked about.
  options.password = [password](const zip::Entry&) { return std::optional<std::string>(password); };
  return options;
}

// Archives written into a fresh folder beside a destination "dest".
class ReaderTest : public ::testing::Test {
 protected:
  // A second archive in the same test needs a name of its own: the same name would truncate a file
  // that an earlier reader may still have open.
  fs::path Write(const ZipBuilder& builder, const std::string& name = "a.zip") {
    const fs::path path = folder_.System(name);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a Reader opens it. Binary mode keeps Windows from expanding newline bytes inside
    // the archive.
    std::ofstream(path, std::ios::binary) << builder.Build().bytes;
    return path;
  }
  fs::path Dest() const { return fs::path(folder_.System("dest")); }

  // GoogleTest constructs the fixture anew for each test, so files left by one test are not in the
  // way of the next.
  test::TempFolder folder_;
};

fs::path EncryptionFixture(const std::string& name) {
  return test::TestData() / "fixtures" / "encryption" / name;
}

// --- Listing ---------------------------------------------------------------------

TEST_F(ReaderTest, ListsEveryEntryInDirectoryOrderWithItsFields) {
  ZipEntry link = Stored("dir/link", "a.txt");
  link.version = kMadeOnUnix;
  // Octal 0120777 is the symbolic link type 0120000 with permissions 0777, and the shift puts it
  // where Unix tools store the mode. The u suffix matters: shifted as a signed int, the value
  // would overflow.
  link.externalAttr = 0120777u << 16;
  ZipEntry exact = Deflated("dir/a.txt", std::string(1000, 'a'));
  exact.version = kMadeOnUnix;
  exact.externalAttr = 0100640u << 16;
  // The MS-DOS time counts in steps of two seconds and has no time zone. This field gives a second
  // of UTC, without which mtime() could not be compared exactly below.
  exact.centralExtra = test::TimestampField(kExactTime);
  zip::Reader reader(Write(ZipBuilder().Add(Folder("dir/")).Add(exact).Add(link).Comment("note")));

  std::vector<std::string> names;
  for (const zip::Entry& e : reader) names.push_back(e.name());
  EXPECT_EQ(names, (std::vector<std::string>{"dir/", "dir/a.txt", "dir/link"}));
  ASSERT_EQ(reader.size(), 3u);
  EXPECT_EQ(reader.comment(), "note");
  EXPECT_FALSE(reader.directory_rebuilt());

  const zip::Entry* a = reader.find("dir/a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->size(), 1000u);
  // A loose bound on purpose of the check: 1000 equal bytes deflate to a handful, but the exact
  // number depends on the deflate library and its level.
  EXPECT_LT(a->compressed_size(), 100u);
  EXPECT_EQ(a->crc32(), test::Crc32Of(std::string(1000, 'a')));
  EXPECT_EQ(a->method(), zip::Method::deflated);
  EXPECT_FALSE(a->is_dir());
  EXPECT_FALSE(a->is_symlink());
  EXPECT_FALSE(a->encrypted());
  EXPECT_EQ(a->mtime(), std::chrono::system_clock::time_point(std::chrono::seconds(kExactTime)));
  // The file type bits stay in the value: 0100640 comes back, not 0640.
  EXPECT_EQ(a->unix_mode(), std::optional<std::uint32_t>(0100640));

  EXPECT_TRUE(reader.find("dir/")->is_dir());
  // An absent mode is nullopt and not 0, which would read as a mode without permissions.
  EXPECT_EQ(reader.find("dir/")->unix_mode(), std::nullopt);
  EXPECT_TRUE(reader.find("dir/link")->is_symlink());
}

// What a listing shows beside the name: the stored MS-DOS time, the
// comment, and the encryption scheme of each entry.
TEST_F(ReaderTest, EntriesGiveTheirDosTimeCommentAndEncryption) {
  ZipEntry noted = Stored("a.txt", "a");
  noted.comment = "first";
  zip::Reader reader(Write(ZipBuilder().Add(noted)));
  const zip::Entry& a = *reader.begin();
  // The date is the upper half: years since 1980 times 512, plus the month times 32, plus the day,
  // so 0x5821 is 44 * 512 + 1 * 32 + 1. The time is the lower half, with the hour times 2048:
  // 0x6000 is 12 * 2048, noon. The test sets neither, so these are the builder's defaults.
  EXPECT_EQ(a.dos_time(), (std::uint32_t{0x5821} << 16) | 0x6000);
  EXPECT_EQ(a.comment(), "first");
  EXPECT_EQ(a.encryption(), zip::Encryption::none);

  const std::pair<const char*, zip::Encryption> schemes[] = {
      {"classic_zip.zip", zip::Encryption::classic},
      {"aes128_7z.zip", zip::Encryption::aes128},
      {"aes192_7z.zip", zip::Encryption::aes192},
      {"aes256_7z.zip", zip::Encryption::aes256}};
  for (const auto& [archive, scheme] : schemes) {
    zip::Reader encrypted(EncryptionFixture(archive));
    const zip::Entry* text = encrypted.find("text.txt");
    ASSERT_NE(text, nullptr) << archive;
    EXPECT_EQ(text->encryption(), scheme) << archive;
    EXPECT_TRUE(text->encrypted()) << archive;
  }
}

// An NTFS time the system clock cannot hold (1601, its zero; the latest it
// can be) is the nearest time the clock holds.
TEST_F(ReaderTest, ATimeBeyondTheClocksReachIsItsNearestEnd) {
  // The body of an NTFS extra field: four reserved bytes, then attribute 1 with a length of 24,
  // which is three 8-byte times for modification, access and creation. The first is the one that
  // varies here, since mtime() is taken from it.
  const auto ntfs = [](uint64_t fileTime) {
    return test::ExtraBlock(0x000A, test::Le32(0) + test::Le16(1) + test::Le16(24) +
                                        test::Le64(fileTime) + test::Le64(0) + test::Le64(0));
  };
  ZipEntry early = Stored("early", "");
  early.centralExtra = ntfs(0);
  ZipEntry late = Stored("late", "");
  late.centralExtra = ntfs(0x7FFFFFFFFFFFFFFFull);
  zip::Reader reader(Write(ZipBuilder().Add(early).Add(late)));
  using Clock = std::chrono::system_clock;
  // The ends are rounded inwards, up for the earliest and down for the latest. A clock that counts
  // nanoseconds ends in the middle of a second, and rounding outwards would give a whole second it
  // cannot represent.
  const auto earliest = std::chrono::ceil<std::chrono::seconds>(Clock::time_point::min());
  const auto latest = std::chrono::floor<std::chrono::seconds>(Clock::time_point::max());
  EXPECT_EQ(reader.find("early")->mtime(), earliest);
  EXPECT_EQ(reader.find("late")->mtime(), latest);
}

TEST_F(ReaderTest, SelectedGivesTheEntriesTheMasksTake) {
  zip::Reader reader(Write(ZipBuilder()
                               .Add(Stored("docs/a.txt", "a"))
                               .Add(Stored("docs/b.log", "b"))
                               .Add(Stored("bin/c.txt", "c"))));
  zip::Options options;
  // The star crosses slashes, so *.txt takes docs/a.txt without naming the folder. It takes
  // bin/c.txt as well, and exclude then removes it: exclusion wins over inclusion.
  options.include = {"*.txt"};
  options.exclude = {"bin/*"};
  std::vector<std::string> names;
  for (const zip::Entry* e : reader.selected(options)) names.push_back(e->name());
  EXPECT_EQ(names, std::vector<std::string>{"docs/a.txt"});
  std::vector<std::string> visited;
  reader.for_each_selected(options, [&](const zip::Entry& e) { visited.push_back(e.name()); });
  // Both ways of selecting must give the same entries in the same order.
  EXPECT_EQ(visited, names);
  EXPECT_EQ(reader.selected().size(), 3u);
  options.include = {"none*"};
  EXPECT_TRUE(reader.selected(options).empty());
}

TEST_F(ReaderTest, FindsOnlyTheExactName) {
  zip::Reader reader(Write(ZipBuilder().Add(Stored("Dir/A.txt", "x"))));
  EXPECT_NE(reader.find("Dir/A.txt"), nullptr);
  // The three names that fail differ in one thing each: letter case, the separator, the missing
  // folder. Masks are more lenient than find(): a backslash in a mask matches a slash in a name.
  EXPECT_EQ(reader.find("dir/a.txt"), nullptr);
  EXPECT_EQ(reader.find("Dir\\A.txt"), nullptr);
  EXPECT_EQ(reader.find("A.txt"), nullptr);
}

TEST_F(ReaderTest, NamesAreUtf8AsTheArchiveMeantThem) {
  ZipEntry utf8 = Stored("caf\xc3\xa9.txt", "x");
  // Bit 11 of the flags (0x0800) declares the stored name to be UTF-8. Without it the reader has
  // to decide for itself what the two bytes of the accented letter mean.
  utf8.flags = 0x0800;
  zip::Reader reader(Write(ZipBuilder().Add(utf8)));
  EXPECT_NE(reader.find("caf\xc3\xa9.txt"), nullptr);
}

fs::path AmbiguousFixture(const std::string& name) {
  return test::TestData() / "fixtures" / "ambiguous" / name;
}

// "ПРИВЕТ.txt" and "привет.txt" in KOI8-R, made on Unix without the UTF-8
// flag: two entries, each found by its own name and read.
TEST_F(ReaderTest, NamesThatAreNotUtf8StayDistinct) {
  zip::Reader reader(AmbiguousFixture("names_koi8r.zip"));
  ASSERT_EQ(reader.size(), 2u);
  const zip::Entry& upper = *reader.begin();
  const zip::Entry& lower = *std::next(reader.begin());
  EXPECT_NE(upper.name(), lower.name());
  // Comparing addresses shows that find() returns the reader's own entry and which of the two it
  // picked, which matters when two names could be decoded to the same text.
  EXPECT_EQ(reader.find(upper.name()), &upper);
  EXPECT_EQ(reader.find(lower.name()), &lower);
  EXPECT_EQ(reader.read(upper), "upper\n");
  EXPECT_EQ(reader.read(lower), "lower\n");
}

#ifndef _WIN32
// On POSIX a name is bytes: an entry's name is the bytes stored, the file
// extracted has them, and an archive whose path is not UTF-8 opens.
TEST_F(ReaderTest, NamesThatAreNotUtf8KeepTheirBytesOnPosix) {
  // The KOI8-R bytes of the two names differ in bit 0x20 of each letter and nowhere else: F0 and
  // D0, F2 and D2, and so on. Folding case byte by byte, or replacing bytes that are not UTF-8,
  // would make one name of them.
  const std::string upper = "\xF0\xF2\xE9\xF7\xE5\xF4.txt";
  const std::string lower = "\xD0\xD2\xC9\xD7\xC5\xD4.txt";
  const fs::path path = folder_.System("\xE1\xF2\xE8\xF7.zip");
  fs::copy_file(AmbiguousFixture("names_koi8r.zip"), path);
  zip::Reader reader(path);
  ASSERT_NE(reader.find(upper), nullptr);
  ASSERT_NE(reader.find(lower), nullptr);
  EXPECT_EQ(reader.read(*reader.find(upper)), "upper\n");
  const fs::path dest = folder_.System("\xE4\xE5\xF3\xF4");
  zip::Options lowerOnly;
  // The mask is compared as bytes too, so it takes the lowercase name and leaves the other.
  lowerOnly.include = {lower};
  EXPECT_EQ(reader.extract_all(dest, lowerOnly).extracted, 1u);
  // The lowercase file is there from the call before and is skipped under the default rule, which
  // leaves ok() true; the uppercase one is written now.
  EXPECT_TRUE(reader.extract_all(dest).ok());
  // FilesBelow gives sorted names, and byte 0xD0 sorts before 0xF0.
  EXPECT_EQ(FilesBelow(dest), (std::vector<std::string>{lower, upper}));
  EXPECT_EQ(ReadFile(dest / upper), "upper\n");
  EXPECT_EQ(ReadFile(dest / lower), "lower\n");
}
#endif

TEST_F(ReaderTest, ADamagedDirectoryIsRebuiltAndSaysSo) {
  zip::Reader reader(test::TestData() / "fixtures" / "directory" / "damaged_no_end.zip");
  EXPECT_TRUE(reader.directory_rebuilt());
  EXPECT_GT(reader.size(), 0u);
}

// An end record counting 1 entry over a directory of 3: the three are
// listed, and the disagreement is told.
TEST_F(ReaderTest, ACountThatDisagreesWithTheDirectorySaysSo) {
  zip::Reader reader(test::TestData() / "fixtures" / "ambiguous" / "count_too_few.zip");
  EXPECT_TRUE(reader.directory_count_mismatch());
  // A wrong count alone does not lead to a rebuild: the directory is read as it stands, and the
  // two flags are told apart.
  EXPECT_FALSE(reader.directory_rebuilt());
  EXPECT_EQ(reader.size(), 3u);
}

// --- Opening ---------------------------------------------------------------------

TEST_F(ReaderTest, AMissingArchiveThrowsNative12) {
  const fs::path missing = folder_.System("missing.zip");
  try {
    zip::Reader reader(missing);
    FAIL() << "opened a missing archive";
  } catch (const zip::Error& e) {
    EXPECT_EQ(e.code(), std::error_code(neArchiveNotFound, zip::category()));
    // Equality with a std::errc goes through the category's mapping to generic conditions, so a
    // caller can test for a missing file without knowing the engine's number 12.
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    // The message has to hold the full path, not just the file's name.
    EXPECT_NE(std::string(e.what()).find(missing.string()), std::string::npos) << e.what();
  }
}

TEST_F(ReaderTest, AFileThatIsNoArchiveThrowsAnEngineError) {
  std::ofstream(folder_.System("text.zip")) << "not an archive at all";
  try {
    zip::Reader reader(fs::path(folder_.System("text.zip")));
    FAIL() << "opened a text file";
  } catch (const zip::Error& e) {
    // The number is left open. What must hold is that the code is the engine's own and not 0,
    // which would read as success.
    EXPECT_EQ(&e.code().category(), &zip::category());
    EXPECT_NE(e.code().value(), 0);
  }
}

// try_open gives the code the constructor throws, for every source.
TEST_F(ReaderTest, TryOpenGivesTheCodeInsteadOfThrowing) {
  std::error_code ec;
  EXPECT_FALSE(zip::Reader::try_open(fs::path(folder_.System("missing.zip")), {}, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  const std::string text = "not an archive at all";
  std::ofstream(folder_.System("text.zip")) << text;
  EXPECT_FALSE(zip::Reader::try_open(fs::path(folder_.System("text.zip")), {}, ec));
  // Kept so that the same text opened from memory can be shown to give the very code it gave from
  // a file.
  const std::error_code notAnArchive = ec;
  EXPECT_EQ(&ec.category(), &zip::category());
  EXPECT_FALSE(zip::Reader::try_open(std::as_bytes(std::span(text.data(), text.size())), {}, ec));
  EXPECT_EQ(ec, notAnArchive);
  // The archive itself is sound and opens below with default options. The unknown charset name
  // alone fails the opening; there is no fallback to another charset.
  zip::OpenOptions unknown;
  unknown.name_charset = "NO-SUCH-CHARSET";
  EXPECT_FALSE(zip::Reader::try_open(EncryptionFixture("classic_zip.zip"), unknown, ec));
  EXPECT_EQ(ec, std::error_code(neUnknownCharset, zip::category()));
  const std::optional<zip::Reader> reader =
      zip::Reader::try_open(EncryptionFixture("classic_zip.zip"), {}, ec);
  ASSERT_TRUE(reader);
  // ec still held neUnknownCharset from the call before, so this also shows that a successful
  // opening clears it.
  EXPECT_FALSE(ec);
  EXPECT_EQ(reader->size(), 2u);
}

TEST(ReaderCategory, NamesTheEngineAndGivesItsTexts) {
  EXPECT_STREQ(zip::category().name(), "morvane.zip");
  // Literal numbers, where other tests use the ne constants, pin the numbering itself, which
  // callers see through error_code::value().
  EXPECT_EQ(zip::category().message(8),
            "Invalid size or check sum of file or unsupported compression format");
  EXPECT_EQ(zip::category().message(12), "File \"...\" not found");
  EXPECT_EQ(std::error_code(65, zip::category()), std::errc::no_space_on_device);
}

// --- Reading one entry -----------------------------------------------------------

TEST_F(ReaderTest, ReadsStoredAndDeflatedEntries) {
  const std::string big(300000, 'z');
  zip::Reader reader(
      Write(ZipBuilder().Add(Stored("s.txt", "stored")).Add(Deflated("d.txt", big))));
  EXPECT_EQ(reader.read(*reader.find("s.txt")), "stored");
  std::ostringstream out;
  reader.read_to(*reader.find("d.txt"), out);
  EXPECT_EQ(out.str(), big);
}

// A destination that takes fewer bytes than written: native 65.
TEST_F(ReaderTest, AnOstreamThatFailsThrowsNative65) {
  zip::Reader reader(Write(ZipBuilder().Add(Stored("s.txt", "stored"))));
  std::ostringstream out;
  // With badbit set beforehand, nothing written reaches the stream and nothing is thrown by it, so
  // the reader must look at the stream's state to notice the loss.
  out.setstate(std::ios::badbit);
  try {
    reader.read_to(*reader.find("s.txt"), out);
    FAIL() << "wrote to a failed ostream";
  } catch (const zip::Error& e) {
    EXPECT_EQ(e.code(), std::error_code(neDiskFull, zip::category()));
  }
}

TEST_F(ReaderTest, ADamagedEntryThrowsNative8) {
  zip::Reader reader(Write(ZipBuilder().Add(Damaged("bad.txt", "content"))));
  try {
    reader.read(*reader.find("bad.txt"));
    FAIL() << "read a damaged entry";
  } catch (const zip::Error& e) {
    EXPECT_EQ(e.code(), std::error_code(neInvalidCheckSum, zip::category()));
  }
}

// The error_code forms set what the throwing ones throw, and clear it on
// success.
TEST_F(ReaderTest, ReadingWithAnErrorCodeSetsItInsteadOfThrowing) {
  zip::Reader reader(Write(ZipBuilder().Add(Damaged("bad.txt", "content")).Add(Stored("ok", "1"))));
  // Starts out as an error, so that the EXPECT_FALSE after the successful read proves the
  // clearing.
  std::error_code ec = std::make_error_code(std::errc::io_error);
  EXPECT_EQ(reader.read(*reader.find("ok"), {}, ec), "1");
  EXPECT_FALSE(ec);
  // A failed read gives an empty string, not the bytes decoded before the checksum was compared.
  // An entry of no bytes also reads as an empty string, so a caller must look at ec.
  EXPECT_EQ(reader.read(*reader.find("bad.txt"), {}, ec), "");
  EXPECT_EQ(ec, std::error_code(neInvalidCheckSum, zip::category()));
  std::ostringstream out;
  reader.read_to(*reader.find("bad.txt"), out, {}, ec);
  EXPECT_EQ(ec, std::error_code(neInvalidCheckSum, zip::category()));
  // Both archives hold two entries, so b's position exists in reader as well. The refusals below
  // therefore show that an entry is checked for belonging to the reader, and not just for a
  // position in range. The name other.zip keeps a.zip intact while reader has it open.
  zip::Reader other(Write(ZipBuilder().Add(Stored("a", "1")).Add(Stored("b", "2")), "other.zip"));
  EXPECT_FALSE(reader.open(*other.find("b"), {}, ec));
  EXPECT_EQ(ec, std::error_code(neItemIndexOutOfBounds, zip::category()));
  EXPECT_FALSE(reader.extract(*other.find("b"), Dest() / "b", {}, ec));
  EXPECT_EQ(ec, std::error_code(neItemIndexOutOfBounds, zip::category()));
  // The foreign entry is refused before the destination folder is made.
  EXPECT_FALSE(fs::exists(Dest()));
}

// An entry of a method the engine does not decode fails naming the method,
// by name and number, wherever it is read.
TEST_F(ReaderTest, AnUnsupportedMethodIsNamedInTheMessage) {
  // Deflate64 has a native code of its own, while the others share the code of a bad checksum, so
  // the text is what tells a caller the real reason. Method 77 has no name and is told by its
  // number alone.
  const struct {
    uint16_t method;
    int native;
    const char* says;
  } cases[] = {{98, neInvalidCheckSum, "The compression method PPMd (98) is not supported"},
               {9, neDeflate64, "The compression method Deflate64 (9) is not supported"},
               {6, neInvalidCheckSum, "The compression method Imploded (6) is not supported"},
               {77, neInvalidCheckSum, "The compression method 77 is not supported"}};
  for (const auto& c : cases) {
    ZipEntry e = Stored("x.bin", "data");
    // The method is at offset 8 of a local header and at 10 of a central one, which has one more
    // two-byte version field in front. Both are patched so that the headers agree and the failure
    // cannot come from a mismatch between them.
    e.patchLocal = [&](std::string& h) { test::Poke(h, 8, test::Le16(c.method)); };
    e.patchCentral = [&](std::string& h) { test::Poke(h, 10, test::Le16(c.method)); };
    zip::Reader reader(Write(ZipBuilder().Add(e)));
    const zip::Entry& entry = *reader.begin();
    EXPECT_EQ(static_cast<uint16_t>(entry.method()), c.method);
    EXPECT_FALSE(zip::decodes(entry.method()));
    std::vector<std::string> messages;
    try {
      reader.read(entry);
    } catch (const zip::Error& failure) {
      EXPECT_EQ(failure.code().value(), c.native);
      messages.push_back(failure.what());
    }
    try {
      // Whether open() or the first read() refuses the method is left open: both stand in the try
      // block, and one byte is enough to force the decoding.
      zip::EntryStream stream = reader.open(entry);
      std::byte byte;
      stream.read(std::span(&byte, 1));
    } catch (const zip::Error& failure) {
      EXPECT_EQ(failure.code().value(), c.native);
      messages.push_back(failure.what());
    }
    const zip::Report report = reader.test_all();
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].error.value(), c.native);
    messages.push_back(report.problems[0].message);
    // The try blocks have no FAIL() of their own. A read or a stream that returned normally would
    // have added no message, and the count would fall short of three here.
    ASSERT_EQ(messages.size(), 3u) << c.method;
    for (const std::string& message : messages)
      EXPECT_NE(message.find(c.says), std::string::npos) << message;
  }
}

TEST_F(ReaderTest, AnEntryOfAnotherReaderIsRefused) {
  zip::Reader small(Write(ZipBuilder().Add(Stored("a", "1")), "small.zip"));
  zip::Reader large(Write(ZipBuilder().Add(Stored("a", "1")).Add(Stored("b", "2")), "large.zip"));
  // b is second in its archive and small has one entry, so here the position is out of range too.
  // ReadingWithAnErrorCodeSetsItInsteadOfThrowing covers a position that exists in both readers.
  EXPECT_THROW(small.read(*large.find("b")), zip::Error);
}

struct PasswordCase {
  const char* archive;
  std::optional<std::string> password;  // nullopt: no callback
  const char* says;                     // what the error message tells
};

class ReaderPasswordTest : public ::testing::TestWithParam<PasswordCase> {};

// A wrong or missing password never passes for an empty entry.
TEST_P(ReaderPasswordTest, AWrongOrMissingPasswordThrowsNative67) {
  zip::Reader reader(EncryptionFixture(GetParam().archive));
  const zip::Entry* text = reader.find("text.txt");
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->encrypted());
  // A case without a password passes options with no callback at all, so the reader has nobody to
  // ask, which is told differently from an answer that does not open the entry.
  const zip::Options options =
      GetParam().password ? WithPassword(*GetParam().password) : zip::Options{};
  try {
    reader.read(*text, options);
    FAIL() << "read an encrypted entry without its password";
  } catch (const zip::Error& e) {
    EXPECT_EQ(e.code(), std::error_code(neInvalidPassword, zip::category()));
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
}

// Classic encryption and AES check a password by different means, so each gets a missing and a
// wrong one. The code is the same for both faults, and the text must tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderPasswordTest,
    ::testing::Values(PasswordCase{"classic_zip.zip", std::nullopt, "no password was given"},
                      PasswordCase{"classic_zip.zip", "wrong", "does not open"},
                      PasswordCase{"aes256_7z.zip", std::nullopt, "no password was given"},
                      PasswordCase{"aes256_7z.zip", "wrong", "does not open"}));

TEST_F(ReaderTest, TheRightPasswordReadsAnEncryptedEntry) {
  for (const char* archive : {"classic_zip.zip", "aes256_7z.zip"}) {
    zip::Reader reader(EncryptionFixture(archive));
    std::vector<std::string> asked;
    zip::Options options;
    options.password = [&asked](const zip::Entry& e) {
      asked.push_back(e.name());
      return std::optional<std::string>("secret");
    };
    EXPECT_EQ(reader.read(*reader.find("text.txt"), options),
              ReadFile(EncryptionFixture("text.txt")))
        << archive;
    // A right answer is asked for once. A wrong one brings a second question in the same call, as
    // TheReadersCallbackAnswersOnceForEveryCall shows.
    EXPECT_EQ(asked, std::vector<std::string>{"text.txt"}) << archive;
  }
}

TEST_F(ReaderTest, ACancelledReadThrowsOperationCanceled) {
  zip::Reader reader(Write(ZipBuilder().Add(Deflated("d.txt", std::string(3000000, 'd')))));
  zip::Options options;
  // Agrees while nothing is done and refuses as soon as bytes have been decoded, so the read stops
  // in its middle and not before its start. The 3000000 bytes leave room for such a call before
  // the end.
  options.progress = [](std::uint64_t done, std::uint64_t) { return done == 0; };
  try {
    reader.read(*reader.find("d.txt"), options);
    FAIL() << "a cancelled read returned";
  } catch (const zip::Error& e) {
    EXPECT_EQ(e.code(), std::errc::operation_canceled);
  }
}

// --- Extracting and testing many ---------------------------------------------------

TEST_F(ReaderTest, ADamagedEntryIsReportedAndTheOthersAreExtracted) {
  zip::Reader reader(Write(ZipBuilder()
                               .Add(Stored("first.txt", "1"))
                               .Add(Damaged("dir/bad.txt", "broken"))
                               .Add(Deflated("dir/last.txt", "3"))));
  const zip::Report report = reader.extract_all(Dest());
  EXPECT_EQ(report.extracted, 2u);
  EXPECT_EQ(report.failed, 1u);
  EXPECT_EQ(report.skipped, 0u);
  EXPECT_FALSE(report.ok());
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].name, "dir/bad.txt");
  EXPECT_EQ(report.problems[0].error, std::error_code(neInvalidCheckSum, zip::category()));
  EXPECT_FALSE(report.problems[0].message.empty());
  // dir/bad.txt is missing: its data decoded, but a failed checksum leaves no file behind.
  // dir/last.txt, which follows it in the archive, shows that the extraction went on.
  EXPECT_EQ(FilesBelow(Dest()), (std::vector<std::string>{"dir/last.txt", "first.txt"}));
  EXPECT_EQ(ReadFile(Dest() / "dir" / "last.txt"), "3");
}

// The local header lies past the end: the stream layer's read error fails
// that entry alone.
TEST_F(ReaderTest, AnEntryWhoseHeaderCannotBeReadFailsAlone) {
  ZipEntry cut = Stored("cut.txt", "x");
  // Offset 42 of a central header holds the position of the local header. 0x00FFFFF0 is just under
  // 16 MiB, in an archive of a few hundred bytes. The directory itself stays readable, so the
  // archive opens and the fault shows when the entry is read.
  cut.patchCentral = [](std::string& h) { test::Poke(h, 42, test::Le32(0x00FFFFF0)); };
  zip::Reader reader(Write(ZipBuilder().Add(cut).Add(Stored("fine.txt", "ok"))));
  const zip::Report report = reader.test_all();
  EXPECT_EQ(report.extracted, 1u);
  EXPECT_EQ(report.failed, 1u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].name, "cut.txt");
  EXPECT_EQ(report.problems[0].error, std::error_code(neInvalidCheckSum, zip::category()));
}

TEST_F(ReaderTest, TestAllChecksEveryEntryAndWritesNothing) {
  zip::Reader reader(Write(ZipBuilder().Add(Stored("a", "1")).Add(Damaged("b", "2"))));
  const zip::Report report = reader.test_all();
  // In a test, extracted counts the entries that decoded intact, although no file is written.
  EXPECT_EQ(report.extracted, 1u);
  EXPECT_EQ(report.failed, 1u);
  EXPECT_FALSE(fs::exists(Dest()));
}

TEST_F(ReaderTest, OverwriteSkipLeavesAFileAndStaysOk) {
  const fs::path archive =
      Write(ZipBuilder().Add(Stored("a.txt", "new")).Add(Stored("b.txt", "b")));
  fs::create_directory(Dest());
  std::ofstream(Dest() / "a.txt") << "old";
  zip::Reader reader(archive);

  // No options are given: keeping the existing file is the default rule.
  const zip::Report kept = reader.extract_all(Dest());
  EXPECT_EQ(kept.extracted, 1u);
  EXPECT_EQ(kept.skipped, 1u);
  // A file kept under the rule is listed in problems but does not spoil ok(). An entry skipped for
  // want of its password does, so skipped alone does not tell whether the work succeeded.
  EXPECT_TRUE(kept.ok());
  ASSERT_EQ(kept.problems.size(), 1u);
  EXPECT_EQ(kept.problems[0].name, "a.txt");
  EXPECT_EQ(kept.problems[0].error, std::errc::file_exists);
  EXPECT_EQ(ReadFile(Dest() / "a.txt"), "old");

  zip::Options replace;
  replace.overwrite = zip::Overwrite::replace;
  const zip::Report replaced = reader.extract_all(Dest(), replace);
  EXPECT_EQ(replaced.extracted, 2u);
  EXPECT_TRUE(replaced.problems.empty());
  EXPECT_EQ(ReadFile(Dest() / "a.txt"), "new");
}

// ask_overwrite decides each existing file in place of the rule, and
// finished hears how every entry ended, in directory order.
TEST_F(ReaderTest, AskOverwriteDecidesEachFileAndFinishedHearsEveryEntry) {
  const fs::path archive = Write(ZipBuilder()
                                     .Add(Stored("a.txt", "new a"))
                                     .Add(Stored("b.txt", "new b"))
                                     .Add(Damaged("c.txt", "c"))
                                     .Add(Stored("d.txt", "d")));
  fs::create_directory(Dest());
  std::ofstream(Dest() / "a.txt") << "old a";
  std::ofstream(Dest() / "b.txt") << "old b";
  zip::Reader reader(archive);
  std::vector<std::string> asked;
  std::vector<std::string> heard;
  zip::Options options;
  options.ask_overwrite = [&](const zip::Entry& entry, const fs::path& file) {
    asked.push_back(entry.name() + " " + file.filename().string());
    return entry.name() == "a.txt" ? zip::Overwrite::replace : zip::Overwrite::skip;
  };
  options.finished = [&](const zip::Entry& entry, const zip::Problem* problem) {
    // finished gets a null problem for an entry that ended well. Otherwise the problem's skipped
    // flag separates an entry passed over from one that failed.
    heard.push_back(entry.name() + (problem ? problem->skipped ? " skipped" : " failed" : " done"));
  };

  const zip::Report report = reader.extract_all(Dest(), options);
  // c.txt and d.txt have no file in the way, so no question is asked about them, although c.txt
  // goes on to fail.
  EXPECT_EQ(asked, (std::vector<std::string>{"a.txt a.txt", "b.txt b.txt"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"a.txt done", "b.txt skipped", "c.txt failed",
                                             "d.txt done"}));
  EXPECT_EQ(ReadFile(Dest() / "a.txt"), "new a");
  EXPECT_EQ(ReadFile(Dest() / "b.txt"), "old b");
  EXPECT_EQ(report.extracted, 2u);
  EXPECT_EQ(report.skipped, 1u);
  EXPECT_EQ(report.failed, 1u);
  // b.txt comes first and c.txt second: entries that ended well have no place in the list, and the
  // rest keep the directory's order.
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_TRUE(report.problems[0].skipped);
  EXPECT_FALSE(report.problems[1].skipped);
}

// With Overwrite::replace, an entry that does not decode intact leaves the
// file it would replace exactly as it was (content, mode, time) and no
// temporary beside it.
struct KeptFileCase {
  const char* testName;
  const char* fixture;  // an encryption fixture, or nullptr for built()
  // A function and not a finished archive, so the large case is built when its test runs. Lambdas
  // convert to this pointer as long as they capture nothing.
  ZipBuilder (*built)();
  zip::Options options;
};

class ReaderKeepsFileTest : public ReaderTest, public testing::WithParamInterface<KeptFileCase> {};

TEST_P(ReaderKeepsFileTest, AnEntryNotIntactLeavesTheFileAsItWas) {
  const KeptFileCase& c = GetParam();
  // A case sets either fixture or built and leaves the other null; with a null fixture, built is
  // called without a check.
  zip::Reader reader(c.fixture ? EncryptionFixture(c.fixture) : Write(c.built()));
  fs::create_directory(Dest());
  const fs::path old = Dest() / "text.txt";
  std::ofstream(old) << "old";
  // Permissions and a time that a newly created file would hardly have by itself. They are set
  // after the writing, which would otherwise renew the time, and they would differ if the file
  // were replaced by another with the same content.
  fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto oldTime = fs::last_write_time(old) - std::chrono::hours(50);
  fs::last_write_time(old, oldTime);
  // Read back from the file instead of repeating the values set, because a system such as Windows
  // keeps just a part of them.
  const fs::perms oldPermissions = fs::status(old).permissions();

  zip::Options options = c.options;
  // Without replace the existing file would be skipped before any decoding, and the checks below
  // would pass without having tried the failure.
  options.overwrite = zip::Overwrite::replace;
  // The encryption fixture holds a second entry. It is left out so that the file list and the
  // counts speak of text.txt alone.
  options.include = {"text.txt"};
  const zip::Report report = reader.extract_all(Dest(), options);
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(report.extracted, 0u);
  // A temporary file left beside the old one would show up as a second name.
  EXPECT_EQ(FilesBelow(Dest()), std::vector<std::string>{"text.txt"});
  EXPECT_EQ(ReadFile(old), "old");
  EXPECT_EQ(fs::status(old).permissions(), oldPermissions);
  EXPECT_EQ(fs::last_write_time(old), oldTime);
}

zip::Options CancelledPartWay() {
  zip::Options options;
  options.progress = [](std::uint64_t done, std::uint64_t) { return done == 0; };
  return options;
}

// The lambda at the end turns testName into the suffix of the test's name. GoogleTest takes
// letters, digits and underscores there, and the names in a suite must differ.
INSTANTIATE_TEST_SUITE_P(
    EachWayToFail, ReaderKeepsFileTest,
    testing::Values(
        KeptFileCase{
            "Damaged", nullptr, [] { return ZipBuilder().Add(Damaged("text.txt", "new")); }, {}},
        KeptFileCase{"WithoutPassword", "classic_zip.zip", nullptr, {}},
        KeptFileCase{"WrongPassword", "classic_zip.zip", nullptr, WithPassword("wrong")},
        KeptFileCase{
            "CancelledPartWay", nullptr,
            [] { return ZipBuilder().Add(Deflated("text.txt", std::string(3000000, 'n'))); },
            CancelledPartWay()}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

TEST_F(ReaderTest, EncryptedEntriesWithoutTheirPasswordAreSkippedAndNamed) {
  zip::Reader reader(EncryptionFixture("classic_zip.zip"));
  const zip::Report without = reader.extract_all(Dest());
  EXPECT_EQ(without.extracted, 0u);
  EXPECT_EQ(without.skipped, reader.size());
  EXPECT_FALSE(without.ok());
  ASSERT_EQ(without.problems.size(), reader.size());
  EXPECT_EQ(without.problems[0].error, std::error_code(neInvalidPassword, zip::category()));
  EXPECT_TRUE(FilesBelow(Dest()).empty());

  // The same reader succeeds once the call brings a password: the refusals before it left nothing
  // in force.
  const zip::Report with = reader.extract_all(Dest(), WithPassword("secret"));
  EXPECT_EQ(with.extracted, reader.size());
  EXPECT_TRUE(with.ok());
  EXPECT_EQ(ReadFile(Dest() / "text.txt"), ReadFile(EncryptionFixture("text.txt")));
}

// The report counts the entries taken; masks that take none leave the work
// done and ok, with nothing matched.
TEST_F(ReaderTest, TheReportCountsTheEntriesMatched) {
  zip::Reader reader(Write(ZipBuilder()
                               .Add(Stored("docs/a.txt", "a"))
                               .Add(Stored("docs/b.log", "b"))
                               .Add(Stored("bin/c.txt", "c"))));
  const struct {
    std::vector<std::string> include;
    std::size_t matched;
  } cases[] = {{{}, 3}, {{"*.txt"}, 2}, {{"*.pdf"}, 0}, {{"*.pdf", "docs/*"}, 2}};
  for (const auto& c : cases) {
    zip::Options options;
    options.include = c.include;
    const zip::Report tested = reader.test_all(options);
    EXPECT_EQ(tested.matched, c.matched);
    EXPECT_EQ(tested.extracted, c.matched);
    EXPECT_TRUE(tested.ok());
    const zip::Report extracted = reader.extract_all(Dest(), options);
    EXPECT_EQ(extracted.matched, c.matched);
    EXPECT_TRUE(extracted.ok());
    // The next case extracts names that this one has written; without the removal its entries
    // would meet existing files and be skipped.
    fs::remove_all(Dest());
  }
}

// A destination that is a file, or below one, fails at once: one error,
// and no entry is tried.
TEST_F(ReaderTest, ADestinationBelowAFileFailsAtOnce) {
  zip::Reader reader(test::TestData() / "fixtures" / "extraction" / "infozip.zip");
  std::ofstream(Dest()) << "a file";
  std::size_t told = 0;
  zip::Options options;
  options.finished = [&](const zip::Entry&, const zip::Problem*) { ++told; };
  for (const fs::path& dest : {Dest(), Dest() / "below"}) {
    try {
      reader.extract_all(dest, options);
      FAIL() << "extracted into a file";
    } catch (const zip::Error& e) {
      EXPECT_EQ(e.code(), std::errc::not_a_directory);
      EXPECT_NE(std::string(e.what()).find("cannot extract to"), std::string::npos) << e.what();
    }
    std::error_code ec;
    const zip::Report report = reader.extract_all(dest, options, ec);
    EXPECT_EQ(ec, std::errc::not_a_directory);
    // The error_code form returns a report as well, and its matched stays 0 because the
    // destination is checked before entries are taken.
    EXPECT_EQ(report.matched, 0u);
  }
  // Counted over four calls: two destinations, each through the throwing form and the error_code
  // form.
  EXPECT_EQ(told, 0u);
  EXPECT_EQ(ReadFile(Dest()), "a file");
}

TEST_F(ReaderTest, MasksSelectAsZaunzipsDo) {
  zip::Reader reader(Write(ZipBuilder()
                               .Add(Stored("docs/a.txt", "a"))
                               .Add(Stored("docs/b.log", "b"))
                               .Add(Stored("bin/c.txt", "c"))));
  zip::Options options;
  // docs/a.txt matches both masks and is still extracted once. bin/c.txt matches the first and is
  // taken out by exclude, whose backslash stands for the slash in the name.
  options.include = {"*.txt", "docs/*"};
  options.exclude = {"bin\\*"};
  const zip::Report report = reader.extract_all(Dest(), options);
  EXPECT_TRUE(report.ok());
  EXPECT_EQ(FilesBelow(Dest()), (std::vector<std::string>{"docs/a.txt", "docs/b.log"}));
}

// Masks keep the letters' case where file names do, take unzip's classes,
// and ignore case when asked (or on Windows, as its file names do).
TEST_F(ReaderTest, MasksTakeClassesAndKeepTheCaseOfLetters) {
  ZipEntry cyrillic = Stored("\xD0\x9F\xD0\xA0\xD0\x98.txt", "upper");  // "ПРИ.txt"
  cyrillic.flags = 0x0800;
  zip::Reader reader(Write(ZipBuilder()
                               .Add(Stored("A.txt", "A"))
                               .Add(Stored("a.txt", "a"))
                               .Add(Stored("b.txt", "b"))
                               .Add(Stored("c.log", "c"))
                               .Add(Stored("d.txt", "d"))
                               .Add(Stored("dir/[x].txt", "x"))
                               .Add(cyrillic)));
  const auto names = [&reader](std::vector<std::string> include, bool ignoreCase) {
    zip::Options options;
    options.include = std::move(include);
    options.ignore_case = ignoreCase;
    std::vector<std::string> result;
    for (const zip::Entry* e : reader.selected(options)) result.push_back(e->name());
    return result;
  };
  using Names = std::vector<std::string>;
  const Names bothA = {"A.txt", "a.txt"};
#ifdef _WIN32
  EXPECT_EQ(names({"A.txt"}, false), bothA);
  EXPECT_EQ(names({"[a-c]*"}, false), (Names{"A.txt", "a.txt", "b.txt", "c.log"}));
#else
  EXPECT_EQ(names({"A.txt"}, false), Names{"A.txt"});
  // The range a-c holds no uppercase A where case counts, so A.txt is left out here, while the
  // Windows branch expects it.
  EXPECT_EQ(names({"[a-c]*"}, false), (Names{"a.txt", "b.txt", "c.log"}));
  EXPECT_TRUE(names({"\xD0\xBF\xD1\x80\xD0\xB8.txt"}, false).empty());
#endif
  EXPECT_EQ(names({"A.txt"}, true), bothA);
  // Ignoring case reaches beyond ASCII: the lowercase Cyrillic mask takes the uppercase name.
  EXPECT_EQ(names({"\xD0\xBF\xD1\x80\xD0\xB8.txt"}, true), Names{cyrillic.name});
  // [!abc] wants a first letter that is none of the three, and with case ignored that rules out
  // A.txt as well. c.log would fail at .txt too, and dir/[x].txt passes by its d.
  EXPECT_EQ(names({"[!abc]*.txt"}, true), (Names{"d.txt", "dir/[x].txt", cyrillic.name}));
  // The mask reads as dir, a backslash for the slash, the class [[] for one opening bracket, then
  // x] as plain text, and the star for .txt. The backslash separates folders and does not escape
  // the bracket after it.
  EXPECT_EQ(names({"dir\\[[]x]*"}, false), Names{"dir/[x].txt"});
}

TEST_F(ReaderTest, FilterLeavesEntriesOut) {
  zip::Reader reader(Write(
      ZipBuilder().Add(Stored("a.txt", "a")).Add(Stored("b.txt", "b")).Add(Stored("c.txt", "c"))));
  zip::Options options;
  options.include = {"*.txt"};
  options.filter = [](const zip::Entry& e) { return e.name() != "b.txt"; };
  const zip::Report report = reader.extract_all(Dest(), options);
  EXPECT_EQ(report.extracted, 2u);
  // An entry turned down by the filter was never taken, so it is neither skipped nor a problem.
  EXPECT_TRUE(report.problems.empty());
  EXPECT_EQ(FilesBelow(Dest()), (std::vector<std::string>{"a.txt", "c.txt"}));
  // selected() applies the filter too, so what it lists is what extract_all takes with the same
  // options.
  EXPECT_EQ(reader.selected(options).size(), 2u);
}

// Each entry lands in the destination by its last name; a second entry of
// that name comes to the file of the first and fails, as any two do.
TEST_F(ReaderTest, JunkPathsWritesEntriesByTheirLastNameOnly) {
  zip::Reader reader(Write(ZipBuilder()
                               .Add(Folder("docs/"))
                               .Add(Stored("docs/a.txt", "first"))
                               .Add(Stored("bin\\b.txt", "b"))
                               .Add(Stored("other/a.txt", "second"))));
  zip::Options options;
  options.junk_paths = true;
  // Even replace does not let other/a.txt take the place of docs/a.txt: the rule is for files that
  // were there before the call, and two entries of one call that meet in a file are a collision.
  options.overwrite = zip::Overwrite::replace;
  const zip::Report report = reader.extract_all(Dest(), options);
  // The folder entry docs/ leaves no folder behind, and a backslash in a stored name separates
  // folders as a slash does, so bin\b.txt becomes b.txt.
  EXPECT_EQ(FilesBelow(Dest()), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(ReadFile(Dest() / "a.txt"), "first");
  EXPECT_EQ(report.failed, 1u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].name, "other/a.txt");
  EXPECT_EQ(report.problems[0].error, std::error_code(neOutputCollision, zip::category()));
}

// A new name for an entry whose file exists is placed and checked as an
// entry's name: below the destination, without "..", absolute paths or
// links on the way; a file there already is asked about in turn.
struct RenameCase {
  const char* testName;
  std::optional<std::string> newName;
  const char* written;  // the file that gets the entry, below dest; "" for none
  int32_t native;       // the failure's native number, 0 for none
};

class ReaderRenameTest : public ReaderTest, public testing::WithParamInterface<RenameCase> {};

TEST_P(ReaderRenameTest, ANewNameIsCheckedAsAnEntrysName) {
  const RenameCase& c = GetParam();
  zip::Reader reader(Write(ZipBuilder().Add(Stored("a.txt", "new"))));
  fs::create_directories(Dest() / "sub");
  std::ofstream(Dest() / "a.txt") << "mine";
  std::ofstream(Dest() / "b.txt") << "other";
  fs::create_directory(folder_.System("elsewhere"));
#ifndef _WIN32
  // A link inside the destination that leads out of it. An entry written through it would land in
  // elsewhere, which must still be empty at the end.
  fs::create_directory_symlink(folder_.System("elsewhere"), Dest() / "ln");
#endif
  std::vector<std::string> asked;
  zip::Options options;
  options.ask_overwrite = [&](const zip::Entry&, const fs::path& file) {
    asked.push_back(file.filename().string());
    // The first question, about a.txt, is answered with rename. A second one comes when the new
    // name is taken as well, as b.txt is, and skip then ends the matter.
    return asked.size() == 1 ? zip::Overwrite::rename : zip::Overwrite::skip;
  };
  options.new_name = [&](const zip::Entry& e, const fs::path& file) {
    EXPECT_EQ(e.name(), "a.txt");
    // new_name is told the file that was in the way, not a suggestion for another.
    EXPECT_EQ(file.filename(), "a.txt");
    return c.newName;
  };
  const zip::Report report = reader.extract_all(Dest(), options);
  EXPECT_EQ(ReadFile(Dest() / "a.txt"), "mine");
  EXPECT_EQ(ReadFile(Dest() / "b.txt"), "other");
  // A case ends in one of three ways: written names the new file, native names the failure, or
  // with neither the entry is skipped. The last covers a new name that exists too, no name, and an
  // empty name.
  if (*c.written != '\0') {
    EXPECT_EQ(ReadFile(Dest() / c.written), "new");
    EXPECT_EQ(report.extracted, 1u);
  } else if (c.native != 0) {
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].error, std::error_code(c.native, zip::category()))
        << report.problems[0].message;
  } else {
    EXPECT_EQ(report.skipped, 1u);
  }
  EXPECT_TRUE(fs::is_empty(folder_.System("elsewhere")));
  // This is where both climbing names would land: from dest, sub/../../out.txt and ../out.txt lead
  // to the same place beside it.
  EXPECT_FALSE(fs::exists(folder_.System("out.txt")));
}

// ClimbingInside starts in a folder that exists, so looking at the first part of the name is not
// enough to refuse it. ThroughALink has neCannotCreateDir, for the folder on the way, where the
// other refusals have neCannotCreateFile.
const RenameCase kRenameCases[] = {
    {"Plain", "a2.txt", "a2.txt", 0},
    {"IntoANewFolder", "new/dir/a2.txt", "new/dir/a2.txt", 0},
    {"BackslashesSeparate", "sub\\a2.txt", "sub/a2.txt", 0},
    {"Climbing", "../out.txt", "", neCannotCreateFile},
    {"ClimbingInside", "sub/../../out.txt", "", neCannotCreateFile},
    {"Absolute", "/tmp/out.txt", "", neCannotCreateFile},
#ifndef _WIN32
    {"ThroughALink", "ln/out.txt", "", neCannotCreateDir},
#endif
    // b.txt exists: asked about, and kept.
    {"AnExistingFile", "b.txt", "", 0},
    {"None", std::nullopt, "", 0},
    {"Empty", "", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Names, ReaderRenameTest, testing::ValuesIn(kRenameCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

TEST_F(ReaderTest, ProgressCountsBytesAndCanCancel) {
  zip::Reader reader(Write(ZipBuilder()
                               .Add(Deflated("a", std::string(2000000, 'a')))
                               .Add(Deflated("b", std::string(1000000, 'b')))));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  zip::Options watch;
  watch.progress = [&calls](std::uint64_t done, std::uint64_t total) {
    calls.emplace_back(done, total);
    return true;
  };
  ASSERT_TRUE(reader.test_all(watch).ok());
  ASSERT_FALSE(calls.empty());
  // The total covers the uncompressed sizes of both entries, 2000000 + 1000000. The first call
  // comes before a byte is done, and the last one when the total is reached.
  EXPECT_EQ(calls.front(), std::make_pair(std::uint64_t{0}, std::uint64_t{3000000}));
  EXPECT_EQ(calls.back(), std::make_pair(std::uint64_t{3000000}, std::uint64_t{3000000}));

  zip::Options stop;
  // Refuses from the first call, so not even the first entry is completed. extract_all tells of
  // the cancelling in its report, where read() throws operation_canceled.
  stop.progress = [](std::uint64_t, std::uint64_t) { return false; };
  const zip::Report cancelled = reader.extract_all(Dest(), stop);
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.extracted, 0u);
  EXPECT_FALSE(fs::exists(Dest() / "a"));
}

// --- Passwords for the reader ----------------------------------------------------

// The reader's password is in force from the start of every call: read,
// open, extract, test_all and extract_all on threads open each encrypted
// entry with it, and nobody is asked.
TEST_F(ReaderTest, TheReadersPasswordOpensEveryEntryInEveryCall) {
  for (const char* archive : {"classic_zip.zip", "classic_7z.zip", "classic_bsdtar.zip",
                              "aes128_7z.zip", "aes256_bsdtar.zip"}) {
    zip::OpenOptions open;
    open.password = "secret";
    int asked = 0;
    // Would answer that there is no password. It is set beside password to show that the password
    // given comes first and leaves nothing to ask.
    open.ask_password = [&](const zip::Entry&) {
      ++asked;
      return std::optional<std::string>();
    };
    zip::Reader reader(EncryptionFixture(archive), open);
    const zip::Entry& text = *reader.find("text.txt");
    const std::string expected = ReadFile(EncryptionFixture("text.txt"));
    EXPECT_EQ(reader.read(text), expected) << archive;
    zip::EntryIStream in(reader.open(text));
    // istreambuf_iterator takes the bytes as they are; istream_iterator would skip white space and
    // the texts would differ.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected) << archive;
    // Nothing has made Dest() at this point, so extract() must create the folder for its file.
    EXPECT_TRUE(reader.extract(text, Dest() / "one.txt")) << archive;
    EXPECT_EQ(ReadFile(Dest() / "one.txt"), expected) << archive;
    zip::Options threads;
    // With four threads the password has to be in force for entries decoded off the calling thread
    // too.
    threads.threads = 4;
    EXPECT_EQ(reader.test_all(threads).extracted, 2u) << archive;
    EXPECT_EQ(reader.extract_all(Dest() / "all", threads).extracted, 2u) << archive;
    EXPECT_EQ(ReadFile(Dest() / "all" / "random.bin"), ReadFile(EncryptionFixture("random.bin")));
    EXPECT_EQ(asked, 0) << archive;
    // The next archive extracts files of the same names, which would otherwise be met and kept.
    fs::remove_all(Dest());
  }
}

// The reader's callback is asked once: its answer stays in force for the
// reader's later calls. A call's own callback is asked in its place, and
// its answers stay the call's.
TEST_F(ReaderTest, TheReadersCallbackAnswersOnceForEveryCall) {
  std::vector<std::string> asked;
  zip::OpenOptions open;
  open.ask_password = [&](const zip::Entry& e) {
    asked.push_back("reader " + e.name());
    return std::optional<std::string>("secret");
  };
  zip::Reader reader(EncryptionFixture("aes256_7z.zip"), open);
  zip::Options wrong;
  wrong.password = [&](const zip::Entry& e) {
    asked.push_back("call " + e.name());
    return std::optional<std::string>("wrong");
  };
  // The reader's callback knows the right answer, yet the read fails: a call's own callback
  // replaces it and is not a first try before it.
  EXPECT_THROW(reader.read(*reader.find("text.txt"), wrong), zip::Error);
  EXPECT_EQ(reader.read(*reader.find("text.txt")), ReadFile(EncryptionFixture("text.txt")));
  EXPECT_EQ(reader.read(*reader.find("random.bin")), ReadFile(EncryptionFixture("random.bin")));
  EXPECT_TRUE(reader.test_all().ok());
  // The call's callback is asked twice, as its wrong answer brings one more question before the
  // call gives up. The reader's is asked for text.txt alone; random.bin and the whole test that
  // follow use the answer it gave.
  EXPECT_EQ(asked, (std::vector<std::string>{"call text.txt", "call text.txt", "reader text.txt"}));
}

// A reader's password that opens nothing skips the entries as a wrong one
// does, and says that one was given.
TEST_F(ReaderTest, AWrongReadersPasswordSaysOneWasGiven) {
  zip::OpenOptions open;
  open.password = "wrong";
  zip::Reader reader(EncryptionFixture("classic_7z.zip"), open);
  const zip::Report report = reader.test_all();
  EXPECT_EQ(report.skipped, 2u);
  EXPECT_FALSE(report.ok());
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_NE(report.problems[0].message.find("does not open"), std::string::npos)
      << report.problems[0].message;
}

// --- Methods ---------------------------------------------------------------------

// The enumeration and its names are the method table's, row for row.
TEST(ReaderMethods, TheEnumerationNamesEveryMethodOfTheTable) {
  const zip::Method named[] = {zip::Method::stored,   zip::Method::shrunk,    zip::Method::imploded,
                               zip::Method::deflated, zip::Method::deflate64, zip::Method::bzip2,
                               zip::Method::lzma,     zip::Method::zstd,      zip::Method::xz,
                               zip::Method::ppmd};
  std::size_t rows = 0;
  // A 32-bit counter, because a uint16_t is never above 0xFFFF and the loop would not end.
  for (uint32_t number = 0; number <= 0xFFFF; ++number) {
    const TZAMethodRow* row = ZAMethodRow(static_cast<uint16_t>(number));
    const zip::Method method = static_cast<zip::Method>(number);
    if (!row) {
      EXPECT_TRUE(zip::method_name(method).empty()) << number;
      continue;
    }
    ++rows;
    // Finds rows the enumeration lacks. The opposite, a name without a row, comes out in the
    // comparison of counts after the loop.
    EXPECT_NE(std::find(std::begin(named), std::end(named), method), std::end(named)) << number;
    EXPECT_EQ(zip::method_name(method), row->Name);
    EXPECT_EQ(zip::decodes(method), row->Decoded);
  }
  // Each row was found in named, which lists no method twice, so equal counts leave no name
  // without a row.
  EXPECT_EQ(rows, std::size(named));
  // The table's own count would be higher if two rows shared a number, since the lookup gives one
  // row for each number.
  EXPECT_EQ(rows, ZAMethodRowCount());
}

// --- Threads ---------------------------------------------------------------------

// Many small entries, some damaged and some of a method that is refused.
ZipBuilder ManyEntriesSomeBad() {
  ZipBuilder builder;
  // Of the 300 entries 8 are damaged (7, 48, 89 and so on), 6 have method 9 (from 11 in steps of
  // 53) and 5 have a name that leads out of the destination (from 13 in steps of 67). Those 5
  // decode well, so a test and an extraction end differently for them. Sizes run up to 5000 bytes,
  // with an empty f0.txt.
  for (int i = 0; i < 300; ++i) {
    std::string name = "f";
    name.append(std::to_string(i)).append(".txt");
    const std::string content(static_cast<size_t>(i * 37 % 5000), static_cast<char>('a' + i % 26));
    if (i % 41 == 7) {
      builder.Add(Damaged(name, content));
    } else if (i % 53 == 11) {
      ZipEntry unsupported = Stored(name, content);
      unsupported.method = 9;
      builder.Add(unsupported);
    } else if (i % 67 == 13) {
      builder.Add(Stored("../" + name, content));
    } else {
      builder.Add(i % 2 ? Deflated(name, content) : Stored(name, content));
    }
  }
  return builder;
}

// A test or an extraction on 2 or 8 threads tells what one thread tells, in
// the same order (its questions and progress among it), reports the same
// and writes the same files: over the fixture corpus (damaged, refused,
// encrypted, overlapping and self-extracting archives among them), without
// a password, with a wrong one before the right one, and extracting again
// over the files, asked about each.
TEST_F(ReaderTest, EveryThreadCountTellsAndWritesWhatOneThreadDoes) {
  std::vector<fs::path> archives = test::RealToolsArchives();
  archives.push_back(Write(ManyEntriesSomeBad()));
  for (const auto& entry : fs::directory_iterator(test::TestData() / "fixtures" / "ambiguous"))
    archives.push_back(entry.path());
  const std::vector<test::Script> scripts = {
      {.passwords = {}},
      {.passwords = {"wrong", "secret"}},
  };
  int moved = 0;
  for (const fs::path& archive : archives) {
    try {
      zip::Reader opens(archive);
    } catch (const zip::Error&) {
      continue;  // nothing to decode
    }
    for (const test::Script& script : scripts) {
      std::vector<std::string> one;
      // One thread must come first: its lines are what the runs on 2 and 8 threads are compared
      // with.
      for (const unsigned threads : {1u, 2u, 8u}) {
        // Moved away, not removed: Windows removes no read-only file.
        if (fs::exists(Dest())) fs::rename(Dest(), folder_.System("old" + std::to_string(++moved)));
        // A new reader for each thread count, so that nothing kept from one run, such as a
        // password in force, changes what the next one tells.
        zip::Reader reader(archive);
        std::vector<std::string> told = test::BatchAsTold(reader, threads, script);
        // The second round extracts over the files of the first, so the destination must not be
        // moved away between them.
        for (const test::Script& extraction : {script, test::Script{script.passwords, true}}) {
          const std::vector<std::string> extracted =
              test::BatchAsTold(reader, threads, extraction, Dest());
          told.insert(told.end(), extracted.begin(), extracted.end());
        }
        if (threads == 1) {
          one = told;
          continue;
        }
        // With both ends given, mismatch stops at the end of the shorter list. Either iterator can
        // then be at its end, which is why both are checked before they are printed.
        const auto differs = std::mismatch(told.begin(), told.end(), one.begin(), one.end());
        EXPECT_EQ(told, one) << archive.filename() << " on " << threads << " threads, with "
                             << script.passwords.size() << " passwords: at line "
                             << (differs.first - told.begin()) << ": \""
                             << (differs.first != told.end() ? *differs.first : "") << "\" for \""
                             << (differs.second != one.end() ? *differs.second : "") << "\"";
      }
    }
  }
}

// A large entry alone is written by a thread beside its decoding: the same
// file, progress and report as on one thread.
TEST_F(ReaderTest, ALargeEntryWrittenBesideItsDecodingIsTheSame) {
  std::string big;
  // 9437184 bytes. The term i / 1031 shifts the pattern after every 1031 bytes; without it the
  // text would repeat after 26 letters, and a block written in the wrong place could go unnoticed.
  // i * 7 stays near 66 million, well within an int.
  for (int i = 0; i < (9 << 20); ++i) big += static_cast<char>('a' + (i * 7 + i / 1031) % 26);
  const fs::path archive = Write(ZipBuilder().Add(Deflated("big.txt", big)));
  std::vector<std::string> one;
  for (const unsigned threads : {1u, 2u}) {
    // A folder for each thread count, so that the second run writes its file anew and does not
    // meet the one from the first.
    const fs::path dest = Dest() / std::to_string(threads);
    zip::Reader reader(archive);
    const std::vector<std::string> told = test::BatchAsTold(reader, threads, test::Script{}, dest);
    if (threads == 1) one = told;
    EXPECT_EQ(told, one);
    // EXPECT_TRUE over ==, because EXPECT_EQ would print both 9 MiB strings when they differ.
    EXPECT_TRUE(ReadFile(dest / "big.txt") == big);
  }
}

// --- Volumes ---------------------------------------------------------------------

// spanned.bin runs from split.z01 into split.zip; its bytes follow a formula.
std::string SpannedBytes() {
  std::string bytes;
  // The fixture holds exactly these 70000 bytes, so the formula and the archive can change only
  // together. For example, byte 251 is (1757 + 1) & 0xFF, which is 222.
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST_F(ReaderTest, ASplitArchiveFindsItsVolumesByName) {
  zip::Reader reader(test::TestData() / "fixtures" / "extraction" / "split.zip");
  EXPECT_EQ(reader.read(*reader.find("spanned.bin")), SpannedBytes());
}

// Nobody is asked for the volume that is not there: the entry on it fails
// (native 45) and the call returns.
TEST_F(ReaderTest, AMissingVolumeFailsTheEntriesOnIt) {
  const fs::path alone = folder_.System("split.zip");
  fs::copy_file(test::TestData() / "fixtures" / "extraction" / "split.zip", alone);
  // The opening succeeds because the directory lies in split.zip itself; what is missing shows
  // when the entry's data is read.
  zip::Reader reader(alone);
  const zip::Report report = reader.test_all();
  EXPECT_EQ(report.failed, 1u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].error, std::error_code(neVolumeRequestCancelled, zip::category()));
  EXPECT_THROW(reader.read(*reader.find("spanned.bin")), zip::Error);
}

// The last volume of a split set alone is a spanned set's last disk, whose
// directory starts on a disk before it: the reader asks for that disk, and
// without an answer the opening fails.
TEST_F(ReaderTest, ASpannedSetAsksInsertDiskForEachDisk) {
  const fs::path alone = folder_.System("kit.zip");
  fs::copy_file(fs::path(MORVANE_VOLUME_FIXTURES) / "split" / "kit.zip", alone);
  // The braces matter: as a statement, zip::Reader(alone) would declare a variable named alone and
  // open nothing. With the second argument further down, parentheses are unambiguous.
  EXPECT_THROW(zip::Reader{alone}, zip::Error);

  std::vector<zip::DiskRequest> requests;
  zip::OpenOptions open;
  open.insert_disk = [&requests](zip::DiskRequest& request) {
    // Copied, since the request is a reference handed in for the length of the callback and is
    // examined after the constructor has thrown.
    requests.push_back(request);
    return false;
  };
  EXPECT_THROW(zip::Reader(alone, open), zip::Error);
  // One question: a refusal ends the opening and is not followed by another for the same disk.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].which, zip::DiskRequest::Which::middle);
  EXPECT_EQ(requests[0].number, 4);
  EXPECT_EQ(requests[0].file.filename(), "kit.zip");
}

TEST_F(ReaderTest, NothingIsWrittenOutsideTheDestination) {
  zip::Reader reader(
      Write(ZipBuilder().Add(Stored("../evil.txt", "x")).Add(Stored("ok.txt", "y"))));
  const zip::Report report = reader.extract_all(Dest());
  EXPECT_EQ(report.failed, 1u);
  EXPECT_EQ(report.problems[0].name, "../evil.txt");
  // dest/../evil.txt is a file directly in the temporary folder, so that is the place to look.
  EXPECT_FALSE(fs::exists(fs::path(folder_.System("evil.txt"))));
  EXPECT_EQ(FilesBelow(Dest()), std::vector<std::string>{"ok.txt"});
}

// A failure names the file or folder it concerns and the system's error; a
// stored name that would leave the destination concerns none.
TEST_F(ReaderTest, AProblemGivesThePathAndTheSystemsError) {
  zip::Reader reader(Write(ZipBuilder()
                               .Add(Stored("a.txt", "a"))
                               .Add(Stored("docs/b.txt", "b"))
                               .Add(Stored("../up.txt", "c"))));
  // Each obstacle is of the wrong kind: a folder where the file a.txt goes and, below, a file
  // where the folder docs goes. Neither can be settled by the overwrite rule, so both entries
  // fail.
  fs::create_directories(Dest() / "a.txt");
  std::ofstream(Dest() / "docs") << "a file where a folder goes";
  const zip::Report report = reader.extract_all(Dest());
  ASSERT_EQ(report.problems.size(), 3u);
  const zip::Problem& file = report.problems[0];
  EXPECT_EQ(file.error, std::error_code(neCannotCreateFile, zip::category()));
  EXPECT_EQ(fs::path(file.path).lexically_normal(), (Dest() / "a.txt").lexically_normal());
  EXPECT_TRUE(file.system_error) << file.message;
  const zip::Problem& folder = report.problems[1];
  EXPECT_EQ(folder.error, std::error_code(neCannotCreateDir, zip::category()));
  // The empty last part gives the expected path a trailing separator, which lexically_normal()
  // keeps. The reader gives a folder's path with one, and without it the two would compare
  // unequal.
  EXPECT_EQ(fs::path(folder.path).lexically_normal(), (Dest() / "docs" / "").lexically_normal());
  EXPECT_TRUE(folder.system_error) << folder.message;
  const zip::Problem& unsafe = report.problems[2];
  EXPECT_EQ(unsafe.name, "../up.txt");
  EXPECT_TRUE(unsafe.path.empty());
  EXPECT_FALSE(unsafe.system_error);
}

TEST_F(ReaderTest, ReadersOnSeparateThreadsWorkAtOnce) {
  ZipBuilder builder;
  for (int i = 0; i < 20; ++i)
    builder.Add(Deflated(std::to_string(i) + ".txt", std::string(50000, 'x')));
  const fs::path archive = Write(builder);
  // Sized before the threads start and not resized after, so each thread can assign its own
  // element without a lock.
  std::vector<zip::Report> reports(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < reports.size(); ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs; reports
    // and archive outlive the threads and are taken by reference.
    threads.emplace_back([&, t] {
      // Each thread has its own reader and its own destination; the archive file is all that they
      // share.
      zip::Reader reader(archive);
      reports[t] = reader.extract_all(Dest() / std::to_string(t));
    });
  }
  // Joining comes before the reports are read, so that they are complete, and before the vector is
  // destroyed, since a std::thread still joinable at its destruction ends the program.
  for (std::thread& thread : threads) thread.join();
  for (const zip::Report& report : reports) {
    EXPECT_TRUE(report.ok());
    EXPECT_EQ(report.extracted, 20u);
  }
}

}  // namespace
}  // namespace morvane
