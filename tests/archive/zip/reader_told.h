// What a Reader tells its caller, as lines a test compares: the listing,
// and everything a test_all or an extract_all tells, in the order it tells
// it, with the files it wrote.
#pragma once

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

// A test_all, or an extract_all to dest, on threads; password answers every
// question for a password (nothing: none is given).
inline std::vector<std::string> BatchAsTold(zip::Reader& reader, unsigned threads,
                                            std::optional<std::string> password,
                                            std::optional<std::filesystem::path> dest = {}) {
  std::vector<std::string> told;
  zip::Options options;
  options.threads = threads;
  options.password = [&](const zip::Entry& entry) {
    told.push_back("password " + entry.name());
    return password;
  };
  options.finished = [&](const zip::Entry& entry, const zip::Problem* problem) {
    std::string line = entry.name();
    if (problem) {
      line.append(" ").append(std::to_string(problem->error.value()));
      line.append(" ").append(problem->message);
    } else {
      line.append(" intact");
    }
    told.push_back(line);
  };
  const zip::Report report = dest ? reader.extract_all(*dest, options) : reader.test_all(options);
  told.push_back("report " + std::to_string(report.matched) + " " +
                 std::to_string(report.extracted) + " " + std::to_string(report.skipped) + " " +
                 std::to_string(report.failed));
  for (const zip::Problem& p : report.problems) told.push_back("problem " + p.name);
  if (dest) {
    for (const std::string& file : FilesBelow(*dest))
      told.push_back("file " + file + " " + std::to_string(Crc32Of(ReadFile(*dest / file))));
  }
  return told;
}

}  // namespace morvane::test
