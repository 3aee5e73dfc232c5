// Answers the archiver's requests for the disks of a spanned archive on the
// terminal, with the engine's own texts, so that the tool asks on its
// console on every platform and never through a dialog box. The user
// presses Enter once the disk is in, types the path of the volume's file
// instead, or cancels; without a terminal every request is cancelled at
// once, so scripts never wait. The volumes of a split archive are files
// beside it: a missing one is no question for the user, and its request
// fails.
#pragma once

#include <string>

#include "morvane/zip_archiver.h"

namespace morvane::zaunzip {

class VolumePrompts {
 public:
  // Wires itself into archiver, which must not outlive it. Wire it before
  // the archive opens: loading a spanned directory asks for disks.
  explicit VolumePrompts(TZABaseArchiver& archiver);
  ~VolumePrompts();
  VolumePrompts(const VolumePrompts&) = delete;
  VolumePrompts& operator=(const VolumePrompts&) = delete;

 private:
  // lastDisk: the disk must hold volumeFileName before the answer counts.
  void OnRequest(std::u16string question, bool lastDisk, std::u16string& volumeFileName,
                 bool& cancel);

  TZABaseArchiver& archiver_;
};

}  // namespace morvane::zaunzip
