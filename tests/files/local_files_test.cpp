// Folder and file calls on UTF-8 paths, names outside the ANSI code page included.
#include <gtest/gtest.h>

#include <string>

#include "LocalFiles.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

TEST(LocalFiles, FoldersAndFilesByUtf8Name) {
    testenv::TempDir temp{"local"};
    for (const std::string name : {std::string("plain"), std::string(u8"存档 ü")}) {
        const std::string folder = temp.Sub(name);
        EXPECT_FALSE(FolderExists(folder)) << name;
        ASSERT_TRUE(MakeDirectory(folder)) << name;
        EXPECT_TRUE(FolderExists(folder) && PathPresent(folder)) << name;

        const std::string file = folder + "\\a.dat", moved = folder + "\\b.dat";
        WriteFileBytes(file, "abc");
        EXPECT_FALSE(FolderExists(file)) << name;
        EXPECT_NE(0u, LastWriteTime(file)) << name;
        EXPECT_TRUE(FlushToDisk(file)) << name;
        ASSERT_TRUE(MoveDurably(file, moved)) << name;
        EXPECT_FALSE(PathPresent(file)) << name;
        WriteFileBytes(file, "new");
        EXPECT_FALSE(MoveDurably(file, moved)) << name << ": a move never replaces";
        RemoveFile(file);
        RemoveFile(moved);
        EXPECT_FALSE(PathPresent(file) || PathPresent(moved)) << name;
        EXPECT_EQ(0u, LastWriteTime(moved)) << name;
    }
}

// The folders a file of the manifest needs, made below the installation folder whichever separator
// the name uses; a path longer than any the file calls take makes nothing.
TEST(LocalFiles, ParentFoldersOfAFileAreMade) {
    testenv::TempDir temp{"parents"};
    EXPECT_TRUE(CreateParentDirectories(temp.Sub(u8"data/存档\\maps/a.dat")));
    EXPECT_TRUE(FolderExists(temp.Sub(u8"data\\存档\\maps")));
    EXPECT_FALSE(PathPresent(temp.Sub(u8"data\\存档\\maps\\a.dat")));
    EXPECT_TRUE(CreateParentDirectories(temp.Sub(u8"data/存档/maps/b.dat")));  // already there
    EXPECT_TRUE(CreateParentDirectories(temp.Sub("top.dat")));

    const std::string tooLong = temp.Sub("deep/" + std::string(4096, 'x') + "/c.dat");
    EXPECT_FALSE(CreateParentDirectories(tooLong));
    EXPECT_FALSE(PathPresent(temp.Sub("deep")));
}

}  // namespace
