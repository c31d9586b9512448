// The command lines the updater starts the installer and the game with.
#include <gtest/gtest.h>
#include <string>
#include "ProgramLaunch.h"

namespace {

TEST(ProgramLaunch, ProgramPathsAreQuoted) {
    const std::string dir = u8"C:\\Program Files\\QELO\\";
    EXPECT_EQ(L"\"C:\\Program Files\\QELO\\vostInstall.exe\" /SILENT /DIR=\"C:\\Program Files\\QELO\\\"",
              BuildInstallerCommandLine(dir));
    EXPECT_EQ(L"\"C:\\Program Files\\QELO\\Game.exe\" {k:1}", BuildGameCommandLine(dir, "{k:1}"));
    EXPECT_EQ(L"\"C:\\Program Files\\QELO\\Game.exe\" ", BuildGameCommandLine(dir, ""));
    // The installer's line has a 1024-byte buffer: a longer one is not built at all.
    EXPECT_TRUE(BuildInstallerCommandLine("C:\\" + std::string(500, 'd') + "\\").empty());
}

}  // namespace
