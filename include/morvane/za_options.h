// TZAOptions: the archiver's options with their defaults.
#pragma once

#include <cstdint>

#include "morvane/component.h"
#include "morvane/za_types.h"

namespace morvane {

class TZAOptions : public TPersistent {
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
};

}  // namespace morvane
