// The file wrappers tell a size the one way transfers do: the bytes on disk, -1 when it cannot be told.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "ByteFile.h"
#include "ReadOnlyFile.h"
#include "WinByteFile.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

TEST(FileSize, KnownOrMinusOne) {
    testenv::TempDir temp{"size"};
    const std::string present = temp.Sub("eleven.dat"), empty = temp.Sub("empty.dat"), missing = temp.Sub("none.dat");
    WriteFileBytes(present, "hello world");
    WriteFileBytes(empty, "");
    const struct {
        const char* wrapper;
        std::function<int64_t(const std::string&)> size;
    } wrappers[] = {
        {"ReadOnlyFile", [](const std::string& path) { return ReadOnlyFile(path).Size(); }},
        {"WinByteFile", [](const std::string& path) { return WinByteFile(path, WinByteFile::ReadExisting).Size(); }},
    };
    for (const auto& w : wrappers) {
        EXPECT_EQ(11, w.size(present)) << w.wrapper;
        EXPECT_EQ(0, w.size(empty)) << w.wrapper;
        EXPECT_EQ(-1, w.size(missing)) << w.wrapper;
    }
}

// Searches and indexes read a file whose size cannot be told as an empty one.
TEST(FileSize, UnknownReadsAsEmptyWhereSizesAreCounted) {
    testenv::TempDir temp{"size"};
    const std::string present = temp.Sub("eleven.dat");
    WriteFileBytes(present, "hello world");
    EXPECT_EQ(11u, SizeOrEmpty(WinByteFile(present, WinByteFile::ReadExisting)));
    EXPECT_EQ(0u, SizeOrEmpty(WinByteFile(temp.Sub("none.dat"), WinByteFile::ReadExisting)));
}

}  // namespace
