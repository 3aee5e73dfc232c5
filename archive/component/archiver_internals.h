// For the engine's tests only: the insides of a component, which its
// public face does not show.
#pragma once

#include "archive/component/archiver_impl.h"
#include "archive/directory/dir_manager.h"
#include "morvane/zip_archiver.h"

namespace morvane {

class TZAArchiverInternals {
 public:
  // The open archive's directory; null while closed.
  static const TZADirectory* Directory(const TZABaseArchiver& Archiver) {
    return Archiver.FImpl->Reader.Directory();
  }
  // The items TagFiles tagged.
  static const TZASelection& Tags(const TZABaseArchiver& Archiver) { return Archiver.FImpl->FTags; }
};

}  // namespace morvane
