// Checks the ground every other test stands on: the ANSI code page, GBK literals and the loopback server.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include "test_env.h"

TEST(Rig, AnsiCodePageIsGbk) { EXPECT_EQ(936u, GetACP()); }

TEST(Rig, NarrowLiteralsAreGbk) {
    const char* text = "提示";  // U+63D0 U+793A
    ASSERT_EQ(4u, std::strlen(text));
    EXPECT_EQ('\xCC', text[0]);
    EXPECT_EQ('\xE1', text[1]);
    EXPECT_EQ('\xCA', text[2]);
    EXPECT_EQ('\xBE', text[3]);
}

TEST(Rig, ServerIsAnnounced) {
    EXPECT_EQ(0u, testenv::ServerUrl().rfind("http://127.0.0.1:", 0));
    DWORD attrs = GetFileAttributesA(testenv::ServedDir().c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attrs);
    EXPECT_TRUE(attrs & FILE_ATTRIBUTE_DIRECTORY);
}
