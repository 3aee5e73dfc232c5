/*
 * Puts a call's Options and destination into the extractor's settings, and decodes single entries
 * into a sink. ReadEntryInto drives the extractor's Decode itself with a batch of one item, so it
 * has to start the events, close the password call and turn the result into an Error on its own.
 * The settings functions write into an object the caller passes in, and SetDestination relies on
 * ExtractBelow having set BaseDir.
 */
#include "archive/zip/entry_work.h"

#include "archive/extract/batch.h"
#include "archive/extract/extract_settings.h"
#include "archive/extract/extractor.h"
#include "archive/select/selection.h"
#include "archive/zip/path_text.h"
#include "archive/zip/reader_events.h"
#include "archive/zip/reader_passwords.h"
#include "archive/zip/zip_error.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/platform.h"
#include "morvane/za_const.h"
#include "morvane/za_str_func.h"

namespace morvane::zip {

void ApplyOptions(TZAExtractSettings& Settings, const Options& AOptions) {
  // A callback takes precedence: with ask_overwrite set, AOptions.overwrite is not looked at.
  // Without one, any value but replace, rename included, gives omNever.
  if (AOptions.ask_overwrite)
    Settings.OverwriteMode = omPrompt;
  else
    Settings.OverwriteMode = AOptions.overwrite == Overwrite::replace ? omAlways : omNever;
  Settings.RestoreSymLinks = AOptions.restore_symlinks;
}

void ExtractBelow(TZAExtractSettings& Settings, Platform& APlatform,
                  const std::filesystem::path& Folder) {
  const std::u16string base = ZAToBackslashes(PathText(Folder));
  // Only a level that exists as a file is an error; one that is simply missing is not.
  ZAVisitFolderLevels(aaExcludeTrailingBackslash(base), [&](const std::u16string& level) {
    if (!APlatform.FileExists(level)) return APlatform.DirectoryExists(level);
    const std::error_code notAFolder = std::make_error_code(std::errc::not_a_directory);
    throw Error(notAFolder, "cannot extract to \"" + NameBytes(PathText(Folder)) +
                                "\": " + notAFolder.message());
  });
  // Assigned after the check, so a throw leaves the previous base folder in place.
  Settings.BaseDir = base;
}

void SetDestination(TZAExtractSettings& Settings, Platform& APlatform,
                    const std::filesystem::path& Dest, const Options& AOptions) {
  ExtractBelow(Settings, APlatform, Dest);
  Settings.CreateDirs = !AOptions.junk_paths;
  // Nothing to make here when the extraction creates folders itself, or when there is no base
  // folder to create.
  if (!AOptions.junk_paths || Settings.BaseDir.empty()) return;
  try {
    ZAForceDirectories(APlatform, Settings.BaseDir);
  } catch (const Exception&) {
  }
}

void ReadEntryInto(TZAExtractor& Extractor, TReaderEvents& Events, TReaderPasswords& Passwords,
                   const Entry& AEntry, int32_t ItemNo, TZAOutputSink& Sink,
                   const Options& AOptions) {
  // No Report is passed, because this call's outcome is thrown rather than recorded.
  Events.Start(AOptions, AEntry.size(), nullptr);
  // Each call settles its own passwords, from the reader's.
  TZABatch batch(poExtract, TZASelection::Of(ItemNo), Passwords.InForce());
  batch.SetCancelled(!Events.StartEntry(AEntry, batch.Password()));
  // Starts as cancelled, so that a cancel before decoding, which skips Decode, ends in the same
  // throw as one during it.
  TZAItemResult result = TZAItemResult::irCancelled;
  try {
    if (!batch.Cancelled()) result = Extractor.Decode(batch, ItemNo, Sink, 0, 0);
  } catch (...) {
    RethrowAsError(&AEntry);
  }
  // Comes before the throws below, so a skipped or cancelled entry closes the password call too;
  // an exception from Decode does not get this far.
  Passwords.CallEnded(AOptions, batch.Password());
  if (result == TZAItemResult::irPasswordSkipped)
    throw Error(NativeCode(neInvalidPassword), Events.PasswordSkipText(AEntry));
  if (result == TZAItemResult::irCancelled)
    throw Error(std::make_error_code(std::errc::operation_canceled),
                "reading \"" + AEntry.name() + "\" was cancelled");
}

}  // namespace morvane::zip
