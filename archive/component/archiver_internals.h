// For the engine's tests only: the insides of a component, which its
// public face does not show.
#pragma once

#include "archive/component/archiver_impl.h"
#include "morvane/zip_archiver.h"

namespace morvane {

class TZAArchiverInternals {
 public:
  // The open archive's directory; null while closed.
  static TZADirManager* DirManager(const TZABaseArchiver& Archiver) {
    return Archiver.FImpl->Reader.Directory();
  }
};

}  // namespace morvane
