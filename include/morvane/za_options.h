// TZAOptions: the archiver's options with their defaults.
#pragma once

#include "morvane/export.h"

#include <cstdint>
#include <string>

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
  // Our addition: the character set of the item names that lack the UTF-8
  // flag, whatever system made them ("CP866", "KOI8-R", "CP1251", "CP932",
  // "GBK": the names iconv knows; on Windows those of the system's code
  // pages, or "CPnnn"). Empty: the OEM or the ANSI code page, as
  // OEMFileNames and the item's system say. Opening an archive with a set
  // the platform does not know raises native 71.
  std::u16string NameCharset;
  // Items made on Unix that are symbolic links become links when their
  // target is relative and stays inside the destination, and fail
  // otherwise; off, such an item is a small file that holds the target.
  // Links are made on POSIX only.
  bool RestoreSymLinks = false;
};

}  // namespace morvane
