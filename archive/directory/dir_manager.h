// TZADirManager: loads the directory of one open archive. It finds the end
// of central directory record, follows the Zip64 records, reads the central
// directory into the item list, works out a self-extractor stub, and
// rebuilds the list from the local headers when the directory is damaged.
//
// What it loaded, TZADirectory, is what the archive says and nothing else:
// everyone else sees it as a const view, which nothing writes once loaded,
// so that the threads of a batch may share it.
#pragma once

#include <cstdint>
#include <string>

#include "archive/directory/dir_array.h"
#include "archive/directory/zip_records.h"

namespace morvane {

class TStream;
class TZAArchiveSource;
class TZAVolumeNumberInfo;

struct TZADirectory {
  TZADirArray CDir;
  std::string ArchiveComment;
  TZAZip64CentralDirEndLocator Zip64CentralDirEndLocator;
  TZAZip64CentralDirEnd Zip64CentralDirEnd;
  TZAZipCentralDirEnd CentralDirEnd;
  int64_t StubSize = 0;
  bool FZip64 = false;
  int64_t CentralDirOffset = 0;
  // Our addition: the list was rebuilt from local headers, so items may be
  // missing.
  bool Rebuilt = false;
  // Our addition: the entries the end records count (the Zip64 count when
  // there is one), and whether that differs from the entries the
  // directory's bytes held, which are the ones read.
  int64_t DeclaredCount = 0;
  bool CountMismatch = false;

  bool IsSFXArchive() const;
  bool IsEncrypted() const;
};

class TZADirManager {
 public:
  // Stream is not owned; Source gives the settings and, unless
  // IsCustomStream, the other volumes.
  TZADirManager(TStream* Stream, TZAArchiveSource& Source, bool IsCustomStream);
  ~TZADirManager();
  TZADirManager(const TZADirManager&) = delete;
  TZADirManager& operator=(const TZADirManager&) = delete;

  const TZADirectory& View() const { return dir_; }

  // Searches the end record backwards through the stream's tail; on success
  // fills DirEnd, Position and the archive comment.
  bool GetCentralDirEnd(TZAZipCentralDirEnd& DirEnd, int64_t& Position, uint32_t Signature);
  // The search into the directory's end record; true when it was found.
  bool FindCentralDirEnd();
  // The same, and always true when the archiver opens damaged archives.
  bool HasCentralDirEnd();
  // Fills the item list from the central directory, or by the rebuild.
  void LoadDir();
  // Writes the empty directory of a new archive at the stream's end.
  void SaveDir();

  // Searches Signature forward from Offset; the stream position is kept.
  bool FindSignature(TStream& Stream, int64_t& Offset, int SignatureLen,
                     const unsigned char* Signature);
  int64_t FindLocalFileHeader(int64_t StartPosition);
  bool FindDataDescriptor(TZAZipDataDescriptor& ZipDataDescriptor, int64_t filePos);

 private:
  // Empties the list and resets the end record to an empty one.
  void InitCentralDirEnd();
  void CalculateStubSize(int64_t DirEndPos);
  void ApplyStubOffset();
  // The volume that holds the directory's start, with the last volume; the
  // last volume's number.
  int32_t SelectDisks(TZAVolumeNumberInfo& Volume);
  // Reads the entries while the directory's bytes last.
  void ReadCentralDir(TZAVolumeNumberInfo& Volume, int64_t Pos);
  // Switches to a volume through the source (not for a caller's stream).
  void OpenVolume(const TZAVolumeNumberInfo& VolumeNumberInfo);
  // Rebuild from local headers.
  void TryToBuildCentralDir();
  void BuildCentralDirByLocalHeaders();

  TStream* stream_;
  bool customStream_;
  TZAArchiveSource& source_;
  TZADirectory dir_;
};

}  // namespace morvane
