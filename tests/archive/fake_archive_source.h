// A stand-alone archive source for tests of the directory manager on a
// caller's stream: default settings, one volume, nothing to switch to.
#pragma once

#include "archive/reader/archive_source.h"
#include "morvane/platform.h"

namespace morvane::test {

class FakeArchiveSource : public TZAArchiveSource {
 public:
  Platform& GetPlatform() override { return Platform::Default(); }
  const TNameSettings& NameSettings() const override { return names; }
  bool OpenCorruptedArchives() const override { return true; }
  TZASpanningMode SpanningMode() const override { return spanningMode; }
  TStream* CurrentVolume() override { return nullptr; }
  void OpenVolume(const TZAVolumeNumberInfo&) override {}

  TZASpanningMode spanningMode = smNone;
  TNameSettings names;
};

}  // namespace morvane::test
