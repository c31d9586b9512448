// The texts of the update procedure: byte sizes, remote names, trimmed lines and bounded copies.
#include <gtest/gtest.h>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include "UpdateText.h"

namespace {

TEST(UpdateText, FormatByteSizeUnits) {
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {{0, "0.0 B"},          {1023, "1023.0 B"},  {1024, "1.0 KB"}, {1536, "1.5 KB"},
                 {524288, "512.0 KB"},  {2097152, "2.0 MB"}, {1572864, "1.5 MB"},
                 {1125899906842624LL, "1024.0 TB"}};
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatByteSize(c.bytes)) << c.bytes;
}

TEST(UpdateText, TrimSpaceLeavesGbkBytesAlone) {
    setlocale(LC_CTYPE, "");  // as the window selects it
    const struct {
        std::string text, trimmed;
    } cases[] = {
        {" 1.2.3\r\n", "1.2.3"},
        {"\t\n\v ", ""},
        {"", ""},
        {"\xA1\xA1" "1.0\xA0", "\xA1\xA1" "1.0\xA0"},  // GBK full-width blank, a lone high byte
        {"\xB0\xA1 \n", "\xB0\xA1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.trimmed, TrimSpace(c.text));
    setlocale(LC_CTYPE, "C");
}

TEST(UpdateText, CopyBoundedKeepsTheBufferSize) {
    char buffer[260];
    EXPECT_TRUE(CopyBounded(buffer, sizeof buffer, std::string(259, 'a')));
    EXPECT_EQ(259u, strlen(buffer));
    EXPECT_FALSE(CopyBounded(buffer, sizeof buffer, std::string(260, 'a')));
    EXPECT_STREQ("", buffer);
}

}  // namespace
