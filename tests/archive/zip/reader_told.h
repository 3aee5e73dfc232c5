// What a Reader tells its caller, as lines a test compares: the listing,
// and everything a test_all or an extract_all tells, in the order it tells
// it, with the files it wrote.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_builder.h"
#include "folder_contents.h"
#include "morvane/zip.h"

namespace morvane::test {

// Every entry with what the directory says of it.
inline std::vector<std::string> ListingAsTold(const zip::Reader& reader) {
  std::vector<std::string> told = {"comment " + reader.comment(),
                                   "rebuilt " + std::to_string(reader.directory_rebuilt()),
                                   "mismatch " + std::to_string(reader.directory_count_mismatch())};
  for (const zip::Entry& e : reader) {
    told.push_back(
        e.name() + " " + std::to_string(e.size()) + " " + std::to_string(e.compressed_size()) +
        " " + std::to_string(e.crc32()) + " " + std::string(zip::method_name(e.method())) + " " +
        std::to_string(static_cast<int>(e.encryption())) + " " + std::to_string(e.is_dir()));
  }
  return told;
}

// How the callbacks answer: passwords from a list, in turn ("wrong" ones
// first), existing files replaced, kept or renamed in turn; progress and
// every question recorded.
struct Script {
  std::vector<std::optional<std::string>> passwords;
  bool askOverwrite = false;
};

// Everything a test_all, or an extract_all to dest, tells its caller, in
// the order it tells it, the report, and the files it wrote.
inline std::vector<std::string> BatchAsTold(zip::Reader& reader, unsigned threads,
                                            const Script& script,
                                            std::optional<std::filesystem::path> dest = {}) {
  std::vector<std::string> told;
  std::size_t passwordsAsked = 0;
  std::size_t overwritesAsked = 0;
  zip::Options options;
  options.threads = threads;
  options.password = [&](const zip::Entry& entry) {
    told.push_back("password " + entry.name());
    if (script.passwords.empty()) return std::optional<std::string>();
    return script.passwords[passwordsAsked++ % script.passwords.size()];
  };
  options.progress = [&](std::uint64_t done, std::uint64_t total) {
    told.push_back("progress " + std::to_string(done) + " " + std::to_string(total));
    return true;
  };
  if (script.askOverwrite) {
    options.ask_overwrite = [&](const zip::Entry& entry, const std::filesystem::path& file) {
      told.push_back("overwrite " + entry.name() + " " + file.filename().string());
      const zip::Overwrite answers[] = {zip::Overwrite::replace, zip::Overwrite::skip,
                                        zip::Overwrite::rename};
      return answers[overwritesAsked++ % 3];
    };
    options.new_name = [&](const zip::Entry& entry, const std::filesystem::path&) {
      return std::optional<std::string>("renamed/" + entry.name());
    };
  }
  options.finished = [&](const zip::Entry& entry, const zip::Problem* problem) {
    std::string line = entry.name();
    if (problem) {
      line.append(" ").append(std::to_string(problem->error.value()));
      line.append(" ").append(problem->message);
      line.append(" ").append(problem->path.filename().string());
    } else {
      line.append(" intact");
    }
    told.push_back(line);
  };
  const zip::Report report = dest ? reader.extract_all(*dest, options) : reader.test_all(options);
  told.push_back("report " + std::to_string(report.matched) + " " +
                 std::to_string(report.extracted) + " " + std::to_string(report.skipped) + " " +
                 std::to_string(report.failed) + (report.cancelled ? " cancelled" : ""));
  for (const zip::Problem& p : report.problems) told.push_back("problem " + p.name);
  if (dest && std::filesystem::exists(*dest)) {
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(*dest)) {
      const std::string name = std::filesystem::relative(entry.path(), *dest).generic_string();
      written.push_back(entry.is_directory() ? "folder " + name
                                             : "file " + name + " " +
                                                   std::to_string(Crc32Of(ReadFile(entry.path()))));
    }
    std::sort(written.begin(), written.end());
    told.insert(told.end(), written.begin(), written.end());
  }
  return told;
}

// The same, with password answering every question for a password
// (nothing: none is given).
inline std::vector<std::string> BatchAsTold(zip::Reader& reader, unsigned threads,
                                            std::optional<std::string> password,
                                            std::optional<std::filesystem::path> dest = {}) {
  Script script;
  if (password) script.passwords = {password};
  return BatchAsTold(reader, threads, script, dest);
}

}  // namespace morvane::test
