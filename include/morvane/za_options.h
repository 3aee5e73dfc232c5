// TZAOptions: the archiver's options with their defaults.
#pragma once

#include "morvane/export.h"

#include <cstdint>

#include "morvane/component.h"
#include "morvane/za_types.h"

namespace morvane {

class MORVANE_API TZAOptions : public TPersistent {
 public:
  // Copies every option of another TZAOptions except ShareMode, which keeps
  // its own value; any other source defers to the base.
  void Assign(const TPersistent& Source) override;

  TZAStorePathMode StorePath = spRelativePath;
  bool Recurse = true;
  TZAFileShareMode ShareMode = smShareDenyNone;
  TZAOverwriteMode OverwriteMode = omAlways;
  bool CreateDirs = true;
  bool ReplaceReadOnly = true;
  bool SetAttributes = true;
  int32_t SearchAttr = DefaultSearchAttr;
  bool FlushBuffers = true;
  bool OEMFileNames = true;
  // Items made on Unix that are symbolic links become links when their
  // target is relative and stays inside the destination, and fail
  // otherwise; off, such an item is a small file that holds the target.
  // Links are made on POSIX only.
  bool RestoreSymLinks = false;
};

}  // namespace morvane
