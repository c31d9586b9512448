// A transfer's destination keeps every byte in order, whether a piece was gathered or written at once,
// and forgets them all when the transfer starts its file over.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DestinationFile.h"
#include "Utf8Path.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

// Each byte is first plus its position mod 7, so Piece(9, 'a') is "abcdefgab"; with first
// advancing per piece, a piece lost, doubled or written out of order changes the file's bytes.
std::string Piece(size_t size, char first) {
    std::string s(size, first);
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(first + i % 7);
    return s;
}

// The room of 1000 bytes sits between the case sizes: 10, 200 and 300 fit together, 1500 and 2500
// exceed it alone, 1000 fills it exactly, and 600 then 401 overflow it by one byte.
TEST(DestinationFile, KeepsThePiecesInOrderGatheredOrWrittenAtOnce) {
    const size_t room = 1000;
    const struct Case {
        const char* name;
        // At a 0 the loop calls Empty() and clears expected, so no byte appended before that point
        // may remain in the file.
        std::vector<size_t> pieces;  // 0: start the file over here
    } cases[] = {
        {"all gathered", {10, 200, 300}},
        {"gathered, then one too large to gather", {10, 1500, 20}},
        {"exactly the room", {1000, 1000}},
        {"room overflows by one", {600, 401, 5}},
        {"over again after gathered bytes", {300, 0, 40, 50}},
        {"over again after written bytes", {2500, 0, 7}},
        {"nothing", {}},
    };
    // Every case reuses the same path, so the "nothing" case passes only if Create leaves none of
    // the previous case's bytes behind.
    testenv::TempDir dir("dest");
    for (const Case& c : cases) {
        const std::string path = dir.Sub("file.bin");
        std::wstring wide;
        ASSERT_TRUE(Utf8ToWidePath(path, wide));
        DestinationFile file(room);
        ASSERT_TRUE(file.Create(wide)) << c.name;
        std::string expected;
        char first = 'a';
        for (size_t size : c.pieces) {
            if (size == 0) {
                ASSERT_TRUE(file.Empty()) << c.name;
                expected.clear();
                continue;
            }
            const std::string piece = Piece(size, first++);
            ASSERT_TRUE(file.Append(piece.data(), piece.size())) << c.name;
            expected += piece;
        }
        // The file is read only after Close, so any bytes still held back from the disk must be on
        // it once Close returns true.
        ASSERT_TRUE(file.Close()) << c.name;
        EXPECT_TRUE(expected == ReadFileBytes(path)) << c.name;
    }
}

// OpenExisting fails when there is no file; otherwise Size reports the kept length (11 for "kept
// bytes|"), Read returns those bytes from the start, and Append writes after them rather than over
// them.
TEST(DestinationFile, AnExistingFileIsReadThenContinued) {
    testenv::TempDir dir("dest");
    const std::string path = dir.Sub("kept.bin");
    std::wstring wide;
    ASSERT_TRUE(Utf8ToWidePath(path, wide));
    {
        // The failed object goes out of scope before the file is written, so nothing of it remains
        // open for the successful one.
        DestinationFile none(100);
        EXPECT_FALSE(none.OpenExisting(wide));  // nothing to continue
    }
    ASSERT_TRUE(WriteFileBytes(path, "kept bytes|"));
    DestinationFile file(100);
    ASSERT_TRUE(file.OpenExisting(wide));
    EXPECT_EQ(11, file.Size());
    char read[64];
    // The 64-byte buffer takes all 11 bytes in one call, and the next call returns 0 at the end of
    // the file.
    ASSERT_EQ(11, file.Read(read, sizeof read));
    EXPECT_EQ(0, file.Read(read, sizeof read));
    ASSERT_TRUE(file.Append("new", 3));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ("kept bytes|new", ReadFileBytes(path));
}

// Digests come from the bytes as they pass: while the file is open nobody may change it on the disk,
// and a file another program already holds for writing is not used at all.
TEST(DestinationFile, NobodyElseWritesWhileItIsOpen) {
    testenv::TempDir dir("dest");
    const std::string path = dir.Sub("staged.bin");
    std::wstring wide;
    ASSERT_TRUE(Utf8ToWidePath(path, wide));
    // The other handles share everything, so any refusal they meet comes from the share mode
    // DestinationFile itself asked for.
    const DWORD anyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    auto openOther = [&](DWORD access) {
        return CreateFileW(wide.c_str(), access, anyShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const struct Case {
        const char* name;
        bool existing;
    } cases[] = {{"created", false}, {"continued", true}};
    for (const Case& c : cases) {
        // Rewritten each round so that both Create and OpenExisting find a file, and the writes of
        // the previous round are gone.
        ASSERT_TRUE(WriteFileBytes(path, "kept"));
        DestinationFile file(100);
        ASSERT_TRUE(c.existing ? file.OpenExisting(wide) : file.Create(wide)) << c.name;
        HANDLE writer = openOther(GENERIC_WRITE);
        EXPECT_EQ(INVALID_HANDLE_VALUE, writer) << c.name;
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError()) << c.name;
        if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
        HANDLE reader = openOther(GENERIC_READ);  // looking stays allowed
        EXPECT_NE(INVALID_HANDLE_VALUE, reader) << c.name;
        if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
        ASSERT_TRUE(file.Close()) << c.name;

        // A write handle held elsewhere collides with an open that denies write sharing, which is
        // why both Create and OpenExisting must fail here even though this handle shares
        // everything.
        HANDLE held = openOther(GENERIC_WRITE);
        ASSERT_NE(INVALID_HANDLE_VALUE, held) << c.name;
        DestinationFile taken(100);
        EXPECT_FALSE(c.existing ? taken.OpenExisting(wide) : taken.Create(wide)) << c.name;
        CloseHandle(held);
    }
}

}  // namespace
