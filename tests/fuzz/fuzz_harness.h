// What the archive fuzz targets share: a platform that never waits for a
// user, and an archiver over the fuzzer's bytes held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "morvane/exception.h"
#include "morvane/platform.h"
#include "morvane/prompts.h"
#include "morvane/streams.h"
#include "morvane/zip_archiver.h"

namespace morvane::fuzz {

// Every prompt answers at once with the choice that changes nothing.
class SilentPrompts : public Prompts {
 public:
  TModalResult AskFailure(const std::u16string&, bool) override { return TModalResult::mrAbort; }
  TModalResult AskOverwrite(const std::u16string&) override { return TModalResult::mrNo; }
  bool AskPassword(const std::u16string&, const std::u16string&, std::u16string&) override {
    return false;
  }
  bool AskDiskFull(const std::u16string&) override { return false; }
  bool AskVolume(const std::u16string&) override { return false; }
};

// Opens a copy of data as an archive and hands the archiver to work. The
// errors hostile input may rightly cause (the engine's and the platform's
// exceptions, running out of memory) end the run quietly; anything else
// escapes and is a finding. Damaged items are refused rather than
// extracted, so a run does not spend its time on garbage output.
template <typename Work>
void WithMemoryArchive(Platform& platform, const uint8_t* data, size_t size, Work&& work) {
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  SilentPrompts prompts;
  TZipArchiver arc(nullptr, platform, prompts);
  arc.SetExtractCorruptedFiles(false);
  try {
    arc.OpenArchive(&stream, false);
    work(arc);
  } catch (const Exception&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace morvane::fuzz
