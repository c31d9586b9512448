/*
 * Checks DebugTrace's printf-style formatting through a TraceRecorder, and its cutting of overlong
 * lines.
 */
#include <gtest/gtest.h>

#include "DebugTrace.h"
#include "update_test_util.h"

namespace {

TEST(DebugTrace, FormatsAndCutsLongLines) {
    updtest::TraceRecorder trace;
    DebugTrace("path: %s len: %lld\n", "a/b", 1LL << 40);
    std::string longPath(5000, 'p');
    DebugTrace("path: %s\n", longPath.c_str());
    std::vector<std::string> lines = trace.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "path: a/b len: 1099511627776\n");
    // The cut line holds 1023 characters in all, the 6 of the prefix included, and loses its
    // newline.
    EXPECT_EQ(lines[1], "path: " + std::string(1023 - 6, 'p'));
}

}  // namespace
