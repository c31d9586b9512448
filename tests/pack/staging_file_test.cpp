// A small file written, flushed and renamed over its target through one handle.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "StagingFile.h"
#include "temp_dir.h"
#include "test_files.h"

namespace {

TEST(StagingFile, TakesThePlaceOfItsTargetThroughTheOpenHandle) {
    const testenv::TempDir dir("stage");
    const struct {
        const char* what;
        const char* before;  // the target's bytes, null: no target
    } cases[] = {{"new file", nullptr}, {"over an older copy", "old bytes"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir.Sub("f" + std::to_string(++n) + ".lua");
        const std::string staging = target + ".korvane-new";
        if (c.before) ASSERT_TRUE(testenv::WriteFileBytes(target, c.before));
        StagingFile file;
        ASSERT_TRUE(file.Create(staging));
        const std::string bytes = std::string(300000, 'n') + "end";  // past the gathering room
        ASSERT_TRUE(file.Append(bytes.data(), 1000));
        ASSERT_TRUE(file.Append(bytes.data() + 1000, bytes.size() - 1000));
        EXPECT_EQ(StagingFile::kPlaced, file.PlaceOver(target));
        const std::string now = testenv::ReadFileBytes(target);
        EXPECT_TRUE(bytes == now) << now.size() << " bytes";
        EXPECT_FALSE(testenv::PathExists(staging));
    }
}

TEST(StagingFile, AbandonedOrPlacedElsewhereItLeavesNothing) {
    const testenv::TempDir dir("stage");
    {
        StagingFile file;
        ASSERT_TRUE(file.Create(dir.Sub("a.new")));
        ASSERT_TRUE(file.Append("abc", 3));
    }  // abandoned when it goes
    EXPECT_FALSE(testenv::PathExists(dir.Sub("a.new")));
    ASSERT_TRUE(testenv::MakeFolders(dir.Sub("other")));
    StagingFile file;
    ASSERT_TRUE(file.Create(dir.Sub("b.new")));
    ASSERT_TRUE(file.Append("abc", 3));
    // Another folder: never by the handle; the file stays, whole and closed, for the placing by name.
    EXPECT_EQ(StagingFile::kRenameRefused, file.PlaceOver(dir.Sub("other\\b")));
    EXPECT_FALSE(testenv::PathExists(dir.Sub("other\\b")));
    EXPECT_EQ("abc", testenv::ReadFileBytes(dir.Sub("b.new")));
    file.Abandon();
    EXPECT_FALSE(testenv::PathExists(dir.Sub("b.new")));
}

}  // namespace
