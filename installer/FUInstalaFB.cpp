#include "installer/FUInstalaFB.h"

#include "installer/os_name.h"
#include "installer/service_start.h"
#include "morvane/za_str_func.h"
#include "morvane/za_types.h"
#include "morvane/zip_archiver.h"

namespace morvane::installer {

TFInstalaFB* FInstalaFB = nullptr;

namespace {

constexpr char16_t kWindowsXP[] = u"Windows XP";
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
constexpr const char16_t* kClientLibraryNames[] = {u"fbclient.dll", u"gds32.dll"};
constexpr char16_t kSystem32Folder[] = u"C:\\Windows\\System32\\";
constexpr char16_t kSysWOW64Folder[] = u"C:\\Windows\\SysWOW64\\";

constexpr char16_t kServiceMachine[] = u"\\\\127.0.0.1";
constexpr char16_t kServiceName[] = u"FirebirdServerDefaultInstance";

}  // namespace

TFInstalaFB::TFInstalaFB(TApplication& Application, InstallSystem& System, Platform& EnginePlatform)
    : TComponent(nullptr),
      FApplication(Application),
      FSystem(System),
      FEnginePlatform(EnginePlatform) {}

void TFInstalaFB::FormCreate(TComponent& /*Sender*/) {
  const std::u16string sRuta = ChooseProgramFolder();
  if (!FSystem.DirectoryExists(sRuta)) FSystem.ForceDirectories(sRuta);
  UnpackKit(sRuta);
  LaunchTool(sRuta, kRegistrationTool);
  LaunchTool(sRuta, kServiceTool);
  const std::u16string sRuta32 = kSystem32Folder;
  const std::u16string sRuta64 = kSysWOW64Folder;
  CopyClientLibrary(sRuta, sRuta32);
  CopyClientLibrary(sRuta, sRuta64);
  ServiceStart(FSystem, kServiceMachine, kServiceName);
  FApplication.Terminate();
}

void TFInstalaFB::FormClose(TComponent& /*Sender*/, TCloseAction& Action) {
  FInstalaFB = nullptr;
  Action = TCloseAction::caFree;
}

std::u16string TFInstalaFB::ChooseProgramFolder() {
  TOsVersion version;
  FSystem.GetVersionExW(version);
  if (OperatingSystemName(version, FSystem.GetNativeSystemInfo()) == kWindowsXP) {
    return kXPProgramFolder;
  }
  if (FSystem.DirectoryExists(kX86ProgramFiles)) return kX86ProgramFolder;
  return kProgramFolder;
}

void TFInstalaFB::UnpackKit(const std::u16string& sRuta) {
  // Every error is discarded, not only the engine's: an allocation failure
  // or a fault of the file layer must not end the installer before the
  // later steps have run. The installer has no dialogue to report it in,
  // and a kit that could not be unpacked only makes those steps fail on
  // their own.
  try {
    TZipArchiver archiver(nullptr, FEnginePlatform);
    archiver.SetFileName(ExtractFilePath(FSystem.GetModuleFileNameW()) + kKitArchive);
    archiver.OpenArchive(kOpenForReading);
    archiver.SetBaseDir(sRuta);
    archiver.ExtractFiles(kKitMask, DefaultSearchAttr, u"");
    archiver.CloseArchive();
  } catch (...) {
  }
}

void TFInstalaFB::LaunchTool(const std::u16string& sRuta, const std::u16string& Tool) {
  // The tool is named by its full path: a bare name would be searched for
  // in the installer's own folder and along PATH as well, so a stray
  // program of that name could run in its place, above all when the kit
  // was not unpacked.
  const std::u16string toolsFolder = sRuta + kToolsFolder;
  FSystem.ShellExecuteW(FHandle, toolsFolder + Tool, kToolParameters, toolsFolder, kSwShow);
  FSystem.Sleep(kToolPauseMs);
}

void TFInstalaFB::CopyClientLibrary(const std::u16string& sRuta,
                                    const std::u16string& SystemFolder) {
  if (!FSystem.DirectoryExists(SystemFolder)) return;
  for (const char16_t* name : kClientLibraryNames) {
    FSystem.CopyFileW(sRuta + kClientLibrary, SystemFolder + name, false);
  }
}

}  // namespace morvane::installer
