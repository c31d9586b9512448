// The crash dump's file name; the dump itself is written in the end-to-end run.
#include <gtest/gtest.h>
#include <windows.h>
#include "CrashDump.h"

namespace {

TEST(CrashDump, NameCarriesLocalTimeAndProcess) {
    SYSTEMTIME t = {};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = 5;
    t.wHour = 7;
    t.wMinute = 8;
    t.wSecond = 9;
    EXPECT_EQ("Dump-2024-03-05-07-08-09-1234.dmp", CrashDumpName(t, 1234));
    t.wMonth = 12;
    t.wHour = 23;
    EXPECT_EQ("Dump-2024-12-05-23-08-09-42.dmp", CrashDumpName(t, 42));
}

}  // namespace
