/*
 * Takes the file name, open mode and options from the reader once, at construction, while platform
 * and name settings are asked of the reader at each call.
 */
#include "archive/reader/archive_handle.h"

#include <utility>

#include "archive/reader/archive_reader.h"

namespace morvane {

TZAArchiveHandle::TZAArchiveHandle(TZAArchiveReader& Reader, std::unique_ptr<TStream> Stream)
    : reader_(Reader), volumes_(Reader.GetPlatform(), Reader.Volumes().Requests()) {
  const TZAVolumeSet& theirs = Reader.Volumes();
  volumes_.SetFileName(theirs.FileName());
  volumes_.SetOpenMode(theirs.OpenMode());
  volumes_.Options() = theirs.Options();
  if (Stream) {
    volumes_.AdoptStream(std::move(Stream), theirs.VolumeFileName());
    // The adopted stream stands for what the reader has open, so the whole volume info is taken
    // over with it.
    volumes_.VolumeNumberInfo() = theirs.VolumeNumberInfo();
    return;
  }
  volumes_.SetSpanningMode(theirs.SpanningMode());
  // No volume open yet: the first request opens one, whichever it names.
  volumes_.VolumeNumberInfo().SetLastVolumeNumber(theirs.VolumeNumberInfo().LastVolumeNumber());
}

Platform& TZAArchiveHandle::GetPlatform() { return reader_.GetPlatform(); }

const TNameSettings& TZAArchiveHandle::NameSettings() const { return reader_.NameSettings(); }

void TZAArchiveHandle::OpenVolume(const TZAVolumeNumberInfo& Volume) {
  volumes_.OpenVolume(Volume);
}

}  // namespace morvane
