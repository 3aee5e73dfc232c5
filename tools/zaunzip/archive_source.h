// The archive a command works on, whichever way it is read: a file read at
// will (zip::Reader), or standard input read forward, "-" on the command
// line (zip::StreamReader). Commands and listings see only this.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "morvane/zip.h"

namespace morvane::zaunzip {

class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;

  // Whether the entries are known before the work (a Reader): otherwise
  // what is known of the whole (the comment, which masks matched nothing,
  // the notices) is known only once the work has gone through them.
  virtual bool EntriesKnownAhead() const = 0;
  // Calls visit with each entry that options select, in order, as it
  // stands once its data is behind (an entry read forward then has the
  // sizes of its data descriptor).
  virtual void ForEachSelected(const zip::Options& options,
                               const std::function<void(const zip::Entry&)>& visit) = 0;
  // Calls visit with each entry that options select, in order, and a way
  // to read its data to an ostream during the call.
  virtual void ReadSelected(
      const zip::Options& options,
      const std::function<void(const zip::Entry&, const std::function<void(std::ostream&)>& read)>&
          visit) = 0;
  virtual zip::Report ExtractAll(const std::filesystem::path& dest,
                                 const zip::Options& options) = 0;
  virtual zip::Report TestAll(const zip::Options& options) = 0;
  // The masks of options that select no entry (asked after the work when
  // the entries are not known ahead).
  virtual std::vector<std::string> UnmatchedMasks(const zip::Options& options) = 0;

  virtual std::string Comment() const = 0;
  virtual bool DirectoryRebuilt() const = 0;
  virtual bool DirectoryCountMismatch() const = 0;
  // What the reading accepted but could not confirm, so far.
  virtual std::vector<zip::Notice> Notices() const = 0;
};

// The archive the command line names, or nothing when it could not be
// opened (reported on stderr): standard input for "-"; a file that cannot
// be read at will (a pipe) is refused with the advice to use "-".
std::unique_ptr<ArchiveSource> OpenArchive(const CommandLine& commandLine);

}  // namespace morvane::zaunzip
