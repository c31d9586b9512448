#include <windows.h>
#include <gtest/gtest.h>

#include "FileUtils.h"
#include "Md5OfFile.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

// Several read chunks and an odd tail, so a lost or repeated chunk changes the digest.
std::string MultiChunkContent() {
    std::string bytes(3 * 1024 * 1024 + 12345, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + (i >> 11)) & 0xff);
    return bytes;
}

TEST(Md5OfFile, MatchesKnownDigests) {
    ASSERT_TRUE(LoadMd5Provider());
    testenv::TempDir temp{"md5"};
    std::string dir = temp.Path();
    const struct {
        const char* name;
        std::string content;
        const char* digest;
    } cases[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {u8"存档.dat", "hello", "5d41402abc4b2a76b9719d911017c592"},
        {"chunks", MultiChunkContent(), "1c6c9126b48ffa2d0cdf357791d8f44b"},
    };
    for (const auto& c : cases) {
        std::string path = dir + "\\" + c.name;
        WriteFileBytes(path, c.content);
        EXPECT_EQ(Md5OfFile(path), c.digest) << c.name;
    }
    // Forward slashes name the same file.
    EXPECT_EQ(Md5OfFile(ReplaceAll(dir, "\\", "/") + "/abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5OfFile(dir + "\\missing"), "");
    EXPECT_EQ(Md5OfFile(dir), "");
}

TEST(Md5OfFile, ReadsAFileAnotherProgramKeepsOpenForWriting) {
    ASSERT_TRUE(LoadMd5Provider());
    // A running game may hold a listed file open for writing while letting others read it.
    testenv::TempDir dir{"md5open"};
    std::string path = dir.Sub("game.log");
    WriteFileBytes(path, "abc");
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Md5OfFile(path), "900150983cd24fb0d6963f7d28e17f72");
    CloseHandle(writer);
}

TEST(Md5OfFile, StreamsFilesBeyond4GiB) {
    ASSERT_TRUE(LoadMd5Provider());
    // 4 GiB + 3 zero bytes: a 32-bit size would see 3 bytes; a whole-file buffer cannot be had.
    testenv::TempDir dir{"md5big"};
    std::string path = dir.Sub("big");
    MakeSizedFile(path, (4LL << 30) + 3);
    EXPECT_EQ(Md5OfFile(path), "4ca27e0aa2e7592739ca3de160d1c3a6");
    DeleteFileA(path.c_str());
}

TEST(LoadMd5Provider, TakesCryptdllFromTheSystemFolder) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string planted = std::string(exe).substr(0, std::string(exe).rfind('\\')) + "\\cryptdll.dll";
    ASSERT_EQ(GetFileAttributesA(planted.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << "the planted copy is missing";
    ASSERT_TRUE(LoadMd5Provider());
    Md5Provider& p = GetMd5Provider();
    ASSERT_NE(p.module, nullptr);
    EXPECT_NE(p.md5Init, nullptr);
    EXPECT_NE(p.md5Update, nullptr);
    EXPECT_NE(p.md5Final, nullptr);
    char system[MAX_PATH], loaded[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    GetModuleFileNameA(static_cast<HMODULE>(p.module), loaded, MAX_PATH);
    EXPECT_EQ(lstrcmpiA((std::string(system) + "\\cryptdll.dll").c_str(), loaded), 0) << loaded;
    EXPECT_TRUE(LoadMd5Provider());  // a second call keeps what it has
    EXPECT_EQ(GetMd5Provider().module, p.module);
}

}  // namespace
