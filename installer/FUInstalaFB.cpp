#include "FUInstalaFB.h"

#include <exception>
#include <string>

#include "logged_archiver.h"
#include "morvane/exception.h"
#include "morvane/utf.h"
#include "morvane/za_str_func.h"
#include "morvane/za_types.h"
#include "morvane/zip_archiver.h"
#include "os_name.h"
#include "service_start.h"
#include "service_start_log.h"

namespace morvane::installer {

TFInstalaFB* FInstalaFB = nullptr;

namespace {

constexpr char16_t kWindowsXP[] = u"Windows XP";
// The folder constants end in a backslash because names are appended directly: kProgramFolder +
// kToolsFolder + kServiceTool gives C:\Program Files\Firebird\Firebird_1_5\bin\instsvc.exe.
constexpr char16_t kXPProgramFolder[] = u"C:\\Archivos de programa\\Firebird\\Firebird_1_5\\";
constexpr char16_t kX86ProgramFiles[] = u"C:\\Program Files (x86)\\";
constexpr char16_t kX86ProgramFolder[] = u"C:\\Program Files (x86)\\Firebird\\Firebird_1_5\\";
constexpr char16_t kProgramFolder[] = u"C:\\Program Files\\Firebird\\Firebird_1_5\\";

constexpr char16_t kKitArchive[] = u"Firebird-1.5.6.5026-0_win32.zip";
constexpr char16_t kKitMask[] = u"*.*";
constexpr uint16_t kOpenForReading = 0;

constexpr char16_t kToolsFolder[] = u"bin\\";
constexpr char16_t kRegistrationTool[] = u"instreg.exe";
constexpr char16_t kServiceTool[] = u"instsvc.exe";
constexpr char16_t kToolParameters[] = u"install";
constexpr uint32_t kToolPauseMs = 1000;

constexpr char16_t kClientLibrary[] = u"bin\\fbclient.dll";
// Both names receive the same bin\fbclient.dll, so programs that load gds32.dll get this library
// too.
constexpr const char16_t* kClientLibraryNames[] = {u"fbclient.dll", u"gds32.dll"};
constexpr char16_t kSystem32Folder[] = u"C:\\Windows\\System32\\";
constexpr char16_t kSysWOW64Folder[] = u"C:\\Windows\\SysWOW64\\";

constexpr char16_t kServiceMachine[] = u"\\\\127.0.0.1";
constexpr char16_t kServiceName[] = u"FirebirdServerDefaultInstance";

// Steps of the install log.
constexpr char kWindowsStep[] = "Windows";
// Steps of the install log.
constexpr char kFolderStep[] = "Program folder";
constexpr char kLibraryStep[] = "Client library";

// The kit's summary, after the items' own lines.
void LogUnpacked(const TLoggedArchiver& Archiver, TInstallLog& Log) {
  const std::string failed = std::to_string(Archiver.FailedItems()) + " item(s) failed";
  // Tested before the count, because an aborted run can have failed items as well and must not be
  // logged as "unpacked into".
  if (Archiver.Aborted()) {
    Log.Failed(kKitStep, "unpacking aborted, " + failed);
  } else if (Archiver.FailedItems() > 0) {
    Log.Failed(kKitStep, "unpacked into " + ToUtf8(Archiver.BaseDir()) + ", " + failed);
  } else {
    Log.Done(kKitStep, "unpacked into " + ToUtf8(Archiver.BaseDir()));
  }
}

}  // namespace

TFInstalaFB::TFInstalaFB(TApplication& Application, InstallSystem& System, Platform& EnginePlatform,
                         Prompts& EnginePrompts)
    : TComponent(nullptr),
      FApplication(Application),
      FSystem(System),
      FEnginePlatform(EnginePlatform),
      FEnginePrompts(EnginePrompts) {}

// Unpacking must come before the tools and the library copies, which take their files from the
// unpacked folder, and the service tool is launched before the service is started.
void TFInstalaFB::FormCreate(TComponent& /*Sender*/) {
  TInstallLog log(FSystem, FEnginePlatform);
  const std::u16string sRuta = ChooseProgramFolder(log);
  MakeProgramFolder(sRuta, log);
  UnpackKit(sRuta, log);
  LaunchTool(sRuta, kRegistrationTool, "Registration tool", log);
  LaunchTool(sRuta, kServiceTool, "Service tool", log);
  const std::u16string sRuta32 = kSystem32Folder;
  const std::u16string sRuta64 = kSysWOW64Folder;
  CopyClientLibrary(sRuta, sRuta32, log);
  CopyClientLibrary(sRuta, sRuta64, log);
  StartServerService(log);
  log.Finish();
  // CreateForm runs this handler before main calls Run, so the request to end is already pending
  // when the message loop starts.
  FApplication.Terminate();
}

void TFInstalaFB::FormClose(TComponent& /*Sender*/, TCloseAction& Action) {
  FInstalaFB = nullptr;
  Action = TCloseAction::caFree;
}

std::u16string TFInstalaFB::ChooseProgramFolder(TInstallLog& Log) {
  TOsVersion version;
  const bool known = FSystem.GetVersionExW(version);
  const uint32_t error = known ? 0 : FSystem.GetLastError();
  const uint16_t architecture = FSystem.GetNativeSystemInfo();
  if (known) {
    Log.Done(kWindowsStep, DescribeWindows(version, architecture, FSystem.KnowsNativeSystemInfo()));
  } else {
    Log.Failed(kWindowsStep, "the version cannot be read, " + Log.SystemError(error));
  }
  const std::u16string osName = OperatingSystemName(version, architecture);
  std::u16string sRuta;
  if (osName == kWindowsXP) {
    sRuta = kXPProgramFolder;
  } else if (FSystem.DirectoryExists(kX86ProgramFiles)) {
    sRuta = kX86ProgramFolder;
  } else {
    sRuta = kProgramFolder;
  }
  Log.Done(kFolderStep, ToUtf8(sRuta) + " (" + ToUtf8(osName) + ")");
  return sRuta;
}

void TFInstalaFB::MakeProgramFolder(const std::u16string& sRuta, TInstallLog& Log) {
  // An existing folder counts as success, so the installer can run again over an earlier
  // installation.
  if (FSystem.DirectoryExists(sRuta)) {
    Log.Done(kFolderStep, "exists");
  } else if (FSystem.ForceDirectories(sRuta)) {
    Log.Done(kFolderStep, "created");
  } else {
    Log.Failed(kFolderStep, "cannot be created");
  }
}

void TFInstalaFB::UnpackKit(const std::u16string& sRuta, TInstallLog& Log) {
  // Every error is discarded, not only the engine's: an allocation failure
  // or a fault of the file layer must not end the installer before the
  // later steps have run. The installer has no dialogue to report it in,
  // and a kit that could not be unpacked only makes those steps fail on
  // their own. The log tells the administrator.
  try {
    // Local to the try block: when a call below throws, the archiver is destroyed, which closes
    // the archive, before the handler logs the error.
    TLoggedArchiver archiver(Log, FEnginePlatform, FEnginePrompts);
    // The kit is looked for beside the installer's executable, whatever the current directory is.
    archiver.SetFileName(ExtractFilePath(FSystem.GetModuleFileNameW()) + kKitArchive);
    Log.Done(kKitStep, "opening " + ToUtf8(archiver.FileName()));
    archiver.OpenArchive(kOpenForReading);
    // Extraction still goes ahead with the items that were found, but the step stays listed as
    // failed even if LogUnpacked then reports success.
    if (archiver.DirectoryRebuilt()) {
      Log.Failed(kKitStep, "its directory is damaged and was rebuilt: items may be missing");
    }
    archiver.SetBaseDir(sRuta);
    archiver.ExtractFiles(kKitMask, DefaultSearchAttr, u"");
    archiver.CloseArchive();
    LogUnpacked(archiver, Log);
  } catch (const Exception& e) {
    Log.Failed(kKitStep, "not unpacked: " + ToUtf8(e.Message()));
  } catch (const std::exception& e) {
    Log.Failed(kKitStep, std::string("not unpacked: ") + e.what());
  } catch (...) {
    Log.Failed(kKitStep, "not unpacked: unknown error");
  }
}

void TFInstalaFB::LaunchTool(const std::u16string& sRuta, const char16_t* Tool, const char* Step,
                             TInstallLog& Log) {
  // The tool is named by its full path: a bare name would be searched for
  // in the installer's own folder and along PATH as well, so a stray
  // program of that name could run in its place, above all when the kit
  // was not unpacked.
  const std::u16string toolsFolder = sRuta + kToolsFolder;
  const std::u16string file = toolsFolder + Tool;
  const bool launched = FSystem.ShellExecuteW(FHandle, file, kToolParameters, toolsFolder, kSwShow);
  // Read straight after the launch, since the conversions and log writes below could make system
  // calls that replace the last error.
  const uint32_t error = launched ? 0 : FSystem.GetLastError();
  const std::string shown = ToUtf8(file) + " " + ToUtf8(kToolParameters);
  if (launched) {
    Log.Done(Step, "launched " + shown);
  } else {
    Log.Failed(Step, "cannot launch " + shown + ", " + Log.SystemError(error));
  }
  // The pause is fixed and follows a failed launch too; it does not depend on the tool having
  // ended.
  FSystem.Sleep(kToolPauseMs);
}

void TFInstalaFB::CopyClientLibrary(const std::u16string& sRuta, const std::u16string& SystemFolder,
                                    TInstallLog& Log) {
  if (!FSystem.DirectoryExists(SystemFolder)) {
    // Logged as done, not failed, because 32-bit Windows has no SysWOW64 folder.
    Log.Done(kLibraryStep, ToUtf8(SystemFolder) + " does not exist, nothing copied there");
    return;
  }
  for (const char16_t* name : kClientLibraryNames) {
    const std::u16string target = SystemFolder + name;
    // As in the Windows function, false lets the copy replace an existing file. A failure with one
    // name does not keep the other from being tried.
    if (FSystem.CopyFileW(sRuta + kClientLibrary, target, false)) {
      Log.Done(kLibraryStep, "copied to " + ToUtf8(target));
    } else {
      const uint32_t error = FSystem.GetLastError();
      Log.Failed(kLibraryStep, "cannot copy to " + ToUtf8(target) + ", " + Log.SystemError(error));
    }
  }
}

void TFInstalaFB::StartServerService(TInstallLog& Log) {
  TServiceStartLog events(Log, kServiceMachine, kServiceName);
  const uint32_t started = FSystem.GetTickCount();
  const bool running = ServiceStart(FSystem, kServiceMachine, kServiceName, &events);
  // The unsigned difference stays right when the tick counter wraps once: started at 4294967290
  // and read again at 10, it gives 16 ms.
  events.Finish(running, FSystem.GetTickCount() - started);
}

}  // namespace morvane::installer
