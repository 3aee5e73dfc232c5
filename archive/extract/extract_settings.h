// TZAExtractSettings: how the engine's core extracts and tests, in its own
// terms. Each face fills it from its own options (the component from its
// Options and properties, morvane::zip from the call's Options).
#pragma once

#include <string>

#include "morvane/za_types.h"

namespace morvane {

struct TZAExtractSettings {
  // The folder outputs go below, as the platform takes it ("\\" between
  // folders); empty: the process's current folder, taken when the first item
  // of the extractor's life is written.
  std::u16string BaseDir;
  // What an existing file does; omPrompt asks the events.
  TZAOverwriteMode OverwriteMode = omAlways;
  // Items keep their folders, which are made; off, every item lands in the
  // base folder under its file-name part.
  bool CreateDirs = true;
  // A read-only file is replaced like any other; off, it is left alone.
  bool ReplaceReadOnly = true;
  // Outputs get the items' attributes (or, from Unix, permissions).
  bool SetAttributes = true;
  // An output on a removable drive is flushed before it is closed.
  bool FlushBuffers = true;
  // Symbolic links from Unix archives become links when their target stays
  // inside the destination; off, small files that hold the target.
  bool RestoreSymLinks = false;
  // Items that fail their checks stay on disk (and raise nothing).
  bool ExtractCorruptedFiles = false;
  // An item whose archive data cannot be read (a stream error: a truncated
  // local header, a volume that cannot be opened) fails like an item that
  // does not decode intact (native 8, with the stream's message), and the
  // batch goes on. Off: the stream error ends the batch.
  bool StreamErrorsFailItems = false;
};

}  // namespace morvane
