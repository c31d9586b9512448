#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "PathSafety.h"
#include "test_env.h"

namespace {

struct PathCase {
    bool safe;
    std::string path;
};

// %XX stands for one byte: the zero byte and bytes that are not UTF-8 cannot stand in a text line.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

// The table the publisher's tests read too, so both sides agree on every name.
std::vector<PathCase> SharedPathCases() {
    std::vector<PathCase> cases;
    std::ifstream table(testenv::SourcePath("tests/publish/fixtures/path_cases.tsv"), std::ios::binary);
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        cases.push_back({line.substr(0, tab) == "accept", PercentDecoded(line.substr(tab + 1))});
    }
    return cases;
}

TEST(IsSafeRelativePath, AgreesWithThePublishersTable) {
    const std::vector<PathCase> cases = SharedPathCases();
    ASSERT_GT(cases.size(), 70u);
    for (const PathCase& c : cases) EXPECT_EQ(IsSafeRelativePath(c.path), c.safe) << '"' << c.path << '"';
}

TEST(FitsPlainPathLimits, MeasuresAsWindowsDoes) {
    const std::string install = "C:\\Program Files (x86)\\QELO\\";  // 28 characters
    const std::string cjk = u8"数";                                   // three bytes, one character
    const std::string game = u8"\U0001F3AE";                           // four bytes, two characters
    auto times = [](const std::string& s, size_t n) {
        std::string out;
        while (n--) out += s;
        return out;
    };
    const struct {
        std::string path;
        bool fits;
    } cases[] = {
        {install + std::string(231, 'a'), true},  // 259 characters
        {install + std::string(232, 'a'), false},
        {install + times(cjk, 231), true},  // 693 bytes, yet 259 characters
        {install + times(cjk, 232), false},
        {install + times(game, 115) + "a", true},  // every emoji counts twice
        {install + times(game, 116), false},
        {install + std::string(219, 'd') + "\\f", true},  // a folder of 247 characters
        {install + std::string(220, 'd') + "\\f", false},
        {install + std::string(219, 'd') + "/f", true},
        {install + std::string(220, 'd') + "/f", false},
        {install + times(cjk, 100) + "\\" + std::string(118, 'e') + "\\f", true},
        {install + times(cjk, 100) + "\\" + std::string(119, 'e') + "\\f", false},
        {"C:\\" + std::string(255, 'n'), true},  // the longest name
        {"C:\\" + std::string(256, 'n'), false},
        {"\\\\server\\share\\" + std::string(244, 'u'), true},
        {install + "\xFF", false},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(FitsPlainPathLimits(c.path), c.fits) << c.path.size() << " bytes: " << c.path;
}

}  // namespace
