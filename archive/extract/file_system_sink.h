// TZAFileSystemSink: the outputs of an extraction as files below the base
// folder, made through the platform's confined calls, so that nothing is
// written outside the base, through a link or otherwise. An item's file is
// made under a temporary name in its folder and takes its own name only
// when committed, with its time and attributes: whatever stood there stays
// as it was until the item decoded intact. A symbolic link from a Unix
// archive is made as a link (committed only when its target stays inside).
//
// It also answers what the policy asks of the destination and makes the
// folders the policy decides on. One sink serves one batch, on the batch's
// thread; it keeps the confined folders open meanwhile, and what it made
// in the batch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/extract/output_sink.h"
#include "morvane/platform.h"
#include "morvane/za_const.h"

namespace morvane {

class TZABatch;
struct TZAExtractSettings;

class TZAFileSystemSink final : public TZAOutputSink {
 public:
  // Everything given must outlive the sink; Settings are read as they
  // stand when needed.
  TZAFileSystemSink(Platform& APlatform, const TZAExtractSettings& Settings, TZABatch& Batch);
  ~TZAFileSystemSink();
  TZAFileSystemSink(const TZAFileSystemSink&) = delete;
  TZAFileSystemSink& operator=(const TZAFileSystemSink&) = delete;

  // --- What the policy asks before it decides (paths as the platform
  // takes them) ---
  bool Exists(const std::u16string& Path) const;
  bool IsReadOnly(const std::u16string& Path) const;
  // The file age (MS-DOS date and time) of the file's last write; -1 when
  // it cannot be read.
  int32_t FileAge(const std::u16string& Path) const;
  // Raises native 19 for a name the system cannot hold below Place.Base.
  void CheckName(const TOutputPlace& Place) const;

  // --- Folders ---
  // Makes the base folder, the caller's, links and all: once per batch, as
  // the confined calls take it as it stands then. Native 20 when it cannot.
  void MakeBase(const std::u16string& Base);
  // Makes, below the base without following links, the folder the item
  // needs (the path part of its name, or the whole name of a folder item);
  // a folder item's folder gets the item's time once the batch has
  // written every item. Native 20 when it cannot.
  void MakeFolderOfItem(const TDirItem& Item, const TOutputPlace& Place);
  // Sets the folder items' times: after the batch's last item.
  void ApplyFolderTimes();

  // --- TZAOutputSink ---
  // The file (or link) Plan.Place, under a temporary name until its
  // commit, which records it in the batch's outputs. Native 19 or 20 when
  // it cannot be made.
  std::unique_ptr<TZAItemOutput> Prepare(TZAOutputPlan Plan) override;

 private:
  class TPlacedOutput;
  class TFileOutput;
  class TLinkOutput;

  // The failure of a confined creation: a folder on the way (native 20,
  // when folders are made) or the file itself (native 19).
  [[noreturn]] void ThrowCreationFailure(const TOutputPlace& Place,
                                         const TConfinedError& Error) const;

  Platform& platform_;
  const TZAExtractSettings& settings_;
  TZABatch& batch_;
};

// Raises the item failure NativeErr about Path, the file or folder of Place
// that could not be made. A name refused as unsafe (a link on the way, a
// name the system cannot hold) is shown as stored, with the reason, and
// concerns no path; any other failure shows Path, with the system's error.
[[noreturn]] void ThrowConfinedFailure(TZANativeError NativeErr, const TOutputPlace& Place,
                                       const std::u16string& Path, const TConfinedError& Error);

}  // namespace morvane
