// Uses the installed engine through its public headers alone, as a caller
// outside the tree would. Each command checks one promise and exits 0 when
// it holds:
//   consumer list ARCHIVE ITEM        range-for listing, find, read; the
//                                     component reads the same item
//   consumer extract ARCHIVE DEST BAD extract_all reports BAD alone and
//                                     extracts every other entry
//   consumer password ARCHIVE ITEM    a wrong or missing password is an
//                                     error, and a skip in a report
//   consumer missing PATH             opening a missing file throws Error 12
#include <morvane/za_except.h>
#include <morvane/zip.h>
#include <morvane/zip_archiver.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zip = morvane::zip;

namespace {

// Compared as values in zip::category(), never as bare numbers, since two error codes are equal
// only when both value and category match.
constexpr int kNativeArchiveNotFound = 12;
constexpr int kNativeInvalidPassword = 67;

// Hands its argument back, so that checks chain with && or || and the chain stops at the first
// failure, which is then the only one printed.
bool Check(bool holds, const std::string& what) {
  if (!holds) std::fprintf(stderr, "consumer: %s\n", what.c_str());
  return holds;
}

int List(const char* archive, const std::string& item) {
  // The braces matter: with parentheses this line would declare a function taking a path named
  // archive.
  zip::Reader reader{std::filesystem::path(archive)};
  std::size_t listed = 0;
  for (const zip::Entry& e : reader) {
    std::printf("%10llu  %s\n", static_cast<unsigned long long>(e.size()), e.name().c_str());
    ++listed;
  }
  const zip::Entry* found = reader.find(item);
  // The null test has to come before the dereference of found below; the || chain returns as soon
  // as one check fails.
  if (!Check(listed == reader.size() && listed > 0, "the listing is empty or short") ||
      !Check(found != nullptr, item + " is not found") ||
      !Check(reader.find(item + "-absent") == nullptr, "find invents an entry")) {
    return 1;
  }
  const std::string bytes = reader.read(*found);
  // The component, the full API, reads the same item.
  morvane::TZipArchiver component(nullptr);
  component.SetFileName(morvane::FromUtf8(archive));
  component.OpenArchive(0);
  std::u16string text;
  component.ExtractToString(morvane::FromUtf8(item), text);
  std::printf("%zu entries; %s holds %zu bytes\n", listed, item.c_str(), bytes.size());
  // Compares lengths only. text counts UTF-16 units and bytes counts bytes, so the item must yield
  // one unit per byte, as plain ASCII does.
  return Check(bytes.size() == found->size() && bytes.size() == text.size(),
               "read and the component disagree")
             ? 0
             : 1;
}

// DEST should start without the entries' files: a leftover BAD fails the last check, and leftovers
// of other entries would hide that they were not extracted.
int Extract(const char* archive, const char* dest, const std::string& bad) {
  zip::Reader reader{std::filesystem::path(archive)};
  const zip::Report report = reader.extract_all(dest);
  for (const zip::Problem& p : report.problems)
    std::printf("problem: %s: %d: %s\n", p.name.c_str(), p.error.value(), p.message.c_str());
  std::printf("extracted %zu, skipped %zu, failed %zu\n", report.extracted, report.skipped,
              report.failed);
  // The size test comes first, so problems[0] is read only when it exists. Categories are compared
  // by address, as an error category is identified by its object.
  const bool reported = report.problems.size() == 1 && report.problems[0].name == bad &&
                        &report.problems[0].error.category() == &zip::category();
  bool othersThere = true;
  for (const zip::Entry& e : reader) {
    if (e.name() != bad && !std::filesystem::exists(std::filesystem::path(dest) / e.name()))
      othersThere = false;
  }
  // With five entries and one damaged, extracted must be 4 and failed 1.
  return Check(!report.ok() && report.failed == 1 && reported,
               "the damaged entry is not reported") &&
                 Check(report.extracted + 1 == reader.size() && othersThere,
                       "entries after the damaged one are missing") &&
                 Check(!std::filesystem::exists(std::filesystem::path(dest) / bad),
                       "the damaged entry was written")
             ? 0
             : 1;
}

// The error a read throws, or none.
std::error_code ReadError(zip::Reader& reader, const zip::Entry& entry,
                          const zip::Options& options) {
  // Only zip::Error becomes a code; another standard exception passes through to main, which
  // prints it and exits 1.
  try {
    reader.read(entry, options);
  } catch (const zip::Error& e) {
    std::printf("read: %s\n", e.what());
    return e.code();
  }
  // A default code has value 0 in the system category, so it never equals the invalid-password
  // code, and a read that succeeds fails the caller's check.
  return {};
}

int Password(const char* archive, const std::string& item) {
  zip::Reader reader{std::filesystem::path(archive)};
  const zip::Entry* entry = reader.find(item);
  if (!Check(entry != nullptr && entry->encrypted(), item + " is not an encrypted entry")) return 1;
  const std::error_code invalid(kNativeInvalidPassword, zip::category());
  zip::Options wrong;
  // Answers the same for each entry, so the archive's real password must not be "wrong".
  wrong.password = [](const zip::Entry&) { return std::optional<std::string>("wrong"); };
  // Runs without options, hence without a password. The check below wants every entry skipped and
  // reported, so an archive of three needs all three encrypted.
  const zip::Report skipped = reader.test_all();
  return Check(ReadError(reader, *entry, {}) == invalid, "a missing password is silent") &&
                 Check(ReadError(reader, *entry, wrong) == invalid, "a wrong password is silent") &&
                 Check(!skipped.ok() && skipped.skipped == reader.size() &&
                           skipped.problems.size() == reader.size(),
                       "entries skipped for want of a password are not reported")
             ? 0
             : 1;
}

int Missing(const char* path) {
  try {
    zip::Reader reader{std::filesystem::path(path)};
  } catch (const zip::Error& e) {
    std::printf("missing: %s\n", e.what());
    // The first comparison wants the exact value and category; the second goes through the
    // category's mapping to the portable condition, so callers can test for either.
    return Check(e.code() == std::error_code(kNativeArchiveNotFound, zip::category()) &&
                     e.code() == std::errc::no_such_file_or_directory,
                 "a missing archive gives another code")
               ? 0
               : 1;
  }
  // Reached only when the constructor did not throw; the result is 1.
  return Check(false, "a missing archive opened") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    // argc counts the program name, so two arguments make 4. A known command with the wrong number
    // of arguments, such as list with only an archive, falls through to the usage text and exits
    // 2, apart from the 1 of a failed check.
    if (command == "list" && argc == 4) return List(argv[2], argv[3]);
    if (command == "extract" && argc == 5) return Extract(argv[2], argv[3], argv[4]);
    if (command == "password" && argc == 4) return Password(argv[2], argv[3]);
    if (command == "missing" && argc == 3) return Missing(argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "consumer: %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: consumer list|extract|password|missing ARGUMENTS\n");
  return 2;
}
