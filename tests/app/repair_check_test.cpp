// The switch that has every file digested afresh.
#include <gtest/gtest.h>

#include "RepairCheck.h"

namespace {

// The repair switch counts only as a whole word, in any letter case, outside the quoted program
// path and outside the launch parameter; even a switch standing between two brace groups is taken
// as part of it. The variable turns repair on with "1", but not with "0" or an empty value.
TEST(RepairCheck, SwitchBesideTheLaunchParameterOrVariable) {
    const struct {
        const char* line;
        const char* variable;
        bool repair;
    } cases[] = {
        {"\"C:\\Program Files\\QELO\\Korvane.exe\" {k:1}", nullptr, false},
        {"\"C:\\Program Files\\QELO\\Korvane.exe\" /repair {k:1}", nullptr, true},
        {"\"C:\\Program Files\\QELO\\Korvane.exe\" {k:1} /REPAIR", nullptr, true},
        {"C:\\QELO\\Korvane.exe /repair", nullptr, true},
        // Inside the braces it belongs to the launch parameter.
        {"\"C:\\QELO\\Korvane.exe\" {k:1 /repair}", nullptr, false},
        {"\"C:\\QELO\\Korvane.exe\" {a} /repair {b}", nullptr, false},
        {"\"C:\\QELO\\Korvane.exe\" /repairs", nullptr, false},
        {"\"C:\\QELO\\/repair\\Korvane.exe\"", nullptr, false},
        {"\"C:\\QELO\\Korvane.exe\"", "1", true},
        {"\"C:\\QELO\\Korvane.exe\"", "0", false},
        {"\"C:\\QELO\\Korvane.exe\"", "", false},
    };
    // Each failing case prints its own command line, so the message names the input that broke.
    for (const auto& c : cases) EXPECT_EQ(c.repair, RepairRequested(c.line, c.variable)) << c.line;
}

}  // namespace
