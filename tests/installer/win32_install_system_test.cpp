// The real Windows system of the install sequence: what it reads of the
// Windows it runs on, also as on Windows 2000, without the calls that later
// versions added.
#include <windows.h>

#include <gtest/gtest.h>

#include "installer/install_system.h"

namespace morvane::installer {
namespace {

TEST(Win32InstallSystemTest, VersionComesWithItsBuild) {
  TOsVersion version;
  ASSERT_TRUE(CreatePlatformInstallSystem()->GetVersionExW(version));
  EXPECT_GE(version.dwMajorVersion, 5u);
  EXPECT_NE(version.dwBuildNumber, 0u);
  EXPECT_NE(version.wProductType, 0);
}

TEST(Win32InstallSystemTest, WithoutGetNativeSystemInfoTheArchitectureIsThisProgramsView) {
  SYSTEM_INFO own{};
  ::GetSystemInfo(&own);
  const std::unique_ptr<InstallSystem> oldest = CreatePlatformInstallSystem(TLaterCalls::lcNone);
  EXPECT_FALSE(oldest->KnowsNativeSystemInfo());
  EXPECT_EQ(oldest->GetNativeSystemInfo(), own.wProcessorArchitecture);

  const std::unique_ptr<InstallSystem> system = CreatePlatformInstallSystem();
  ASSERT_TRUE(system->KnowsNativeSystemInfo()) << "this system has GetNativeSystemInfo";
  // Only a 32-bit program on 64-bit Windows sees another processor.
  if (sizeof(void*) == 8) {
    EXPECT_EQ(system->GetNativeSystemInfo(), own.wProcessorArchitecture);
  }
}

}  // namespace
}  // namespace morvane::installer
