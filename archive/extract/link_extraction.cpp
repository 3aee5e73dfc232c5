// Symbolic links from Unix archives recreated as links: only those whose
// target stays inside the destination, so that a later item or a user who
// follows the link never lands outside it.
#include <string>

#include "archive/directory/dir_manager.h"
#include "archive/extract/file_helpers.h"
#include "archive/extract/link_target.h"
#include "archive/extract/output_place.h"
#include "archive/reader/open_archive.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"

namespace morvane {

namespace {

// Longer targets exceed what a POSIX path can hold.
constexpr int64_t kLongestTarget = 4095;

}  // namespace

void TZABaseArchiver::WriteOutputLink(int32_t ItemNo, const TOutputPlace& Place, bool MayExist) {
  if (FArchive->DMHandle->CDir.GetItemPtr(ItemNo).UncompressedSize() > kLongestTarget)
    throw EZAException(neCannotCreateFile, {Place.Path()}, u"The link's target is too long", this);
  TStringStream decoded;
  ExtractItem(ItemNo, decoded, 0, 0);
  if (FSkipFile || FProgressCancel) return;
  const std::string bytes = decoded.DataString();
  const std::u16string target = ZAToBackslashes(FPlatform.Utf8ToUtf16(bytes));
  if (bytes.find('\0') != std::string::npos || !IsLinkTargetInside(Place.Name, target))
    throw EZAException(neCannotCreateFile, {Place.Path()},
                       u"The link's target \"" + FPlatform.Utf8ToUtf16(bytes) +
                           u"\" is not inside the destination",
                       this);
  TConfinedError error;
  if (!FPlatform.CreateConfinedLink(Place.Base, Place.Name, target, MayExist, error))
    ThrowConfinedFailure(neCannotCreateFile, Place.Path(), error, this);
}

}  // namespace morvane
