// TZAOpenArchive: the state of one open archive, owned by its archiver:
// the stream of the volume open now, which volume that is, and the
// directory read from it, and the AES keys derived for its items.
#pragma once

#include <memory>
#include <string>

#include "archive/crypto/aes_keys.h"
#include "archive/directory/dir_manager.h"
#include "morvane/streams.h"
#include "morvane/volume_info.h"

namespace morvane {

struct TZAOpenArchive {
  // Replaces the volume stream by one the archive owns.
  void AdoptStream(std::unique_ptr<TStream> Stream, const std::u16string& Name) {
    FOwnedStream = std::move(Stream);
    FCompressedStream = FOwnedStream.get();
    VolumeFileName = Name;
  }
  // Closes the volume stream unless it is the caller's.
  void FreeStream() {
    FOwnedStream.reset();
    FCompressedStream = nullptr;
  }

  // The open volume's stream: FOwnedStream, or a caller's stream when
  // IsCustomStream (never freed here).
  TStream* FCompressedStream = nullptr;
  std::unique_ptr<TStream> FOwnedStream;
  bool IsCustomStream = false;
  std::u16string VolumeFileName;
  TZAVolumeNumberInfo FVolumeNumberInfo;
  std::unique_ptr<TZADirManager> DMHandle;
  // AES keys derived for this archive's items; a password shared by many
  // items with one salt costs one derivation.
  TAesKeyCache AesKeyCache;
};

}  // namespace morvane
