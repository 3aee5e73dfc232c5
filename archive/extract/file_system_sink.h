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
// thread; it keeps the confined folders open meanwhile (a cache of its
// own), and what it made in the batch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/extract/output_sink.h"
#include "morvane/platform.h"
#include "morvane/za_const.h"

namespace morvane {

class TFileStream;
class TZABatch;
struct TZAExtractSettings;

// An item's output written before the batch has decided where it goes: a
// temporary in the base folder, which only its adoption (on the batch's
// thread, at the item's turn) places. Destroyed unadopted, it leaves
// nothing. One thread at a time uses it.
class TZAStagedOutput {
 public:
  TZAStagedOutput(std::u16string Base, const TDirItem& Item, std::unique_ptr<TFileStream> Output);
  ~TZAStagedOutput();
  TZAStagedOutput(const TZAStagedOutput&) = delete;
  TZAStagedOutput& operator=(const TZAStagedOutput&) = delete;

  TStream& Bytes();
  // Every byte is in: gives the file the item's time and, when given,
  // Attributes, and closes it where the system lets a closed file be
  // renamed, so that its commit costs only the rename (a close that loses
  // data then fails the commit). Called only when nothing the batch decides
  // later changes them (FinishesStaged); otherwise the commit does it all.
  void Finish(Platform& APlatform, const uint32_t* Attributes);

 private:
  friend class TZAFileSystemSink;
  const std::u16string base_;
  const TDirItem& item_;
  std::unique_ptr<TFileStream> output_;
  bool finished_ = false;
  // Closing it reported written data lost.
  bool lost_ = false;
};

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

  // --- Outputs written ahead (decode-ahead) ---
  // A new staged output for Item in the folder Base, which exists; nothing
  // when it cannot be made (the item is then written at its turn). Any
  // thread may call it while the batch runs.
  std::unique_ptr<TZAStagedOutput> Stage(const std::u16string& Base, const TDirItem& Item);
  // Whether staged outputs in Base are finished (given their time and
  // attributes, closed) by the thread that writes them.
  bool FinishesStaged(const std::u16string& Base) const;
  // Gives Staged the place Plan describes, as Prepare places a new output:
  // its folders made, native 19 or 20 when they cannot be. False when the
  // staged file cannot reach that folder (another base, or another file
  // system mounted on the way): the output is to be prepared anew. On the batch's thread,
  // while the thread that writes Staged may still do so.
  bool Place(TZAStagedOutput& Staged, const TZAOutputPlan& Plan);
  // The output of Staged, once every byte is in and Place placed it.
  std::unique_ptr<TZAItemOutput> Adopt(std::unique_ptr<TZAStagedOutput> Staged, TZAOutputPlan Plan);
  // Commits Staged, finished, as a new file at Plan's place, when nothing
  // stands there; false when the name is taken (or Staged cannot go there),
  // and Staged is left to be placed as the policy decides. Raises the
  // failures of Place and of a commit.
  bool CommitNew(TZAStagedOutput& Staged, const TZAOutputPlan& Plan);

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
  // The batch's own: nothing else opens folders through it.
  const std::unique_ptr<ConfinedFolders> folders_;
};

// Raises the item failure NativeErr about Path, the file or folder of Place
// that could not be made. A name refused as unsafe (a link on the way, a
// name the system cannot hold) is shown as stored, with the reason, and
// concerns no path; any other failure shows Path, with the system's error.
[[noreturn]] void ThrowConfinedFailure(TZANativeError NativeErr, const TOutputPlace& Place,
                                       const std::u16string& Path, const TConfinedError& Error);

}  // namespace morvane
