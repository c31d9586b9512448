// The packed-skin reader against archives written by another zip implementation (fixtures/make-zips.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/ZipArchive.h"
#include "ui_window_support.h"

using SkinUI::CZipArchive;
using uitest::FixturePath;

namespace {

std::vector<unsigned char> ReadFixture(const char* name) {
    std::string bytes = uitest::ReadFileBytes(FixturePath(name));
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The item's text, or "<missing>" / "<refused>".
std::string ReadItem(const CZipArchive& zip, const char* name) {
    unsigned size = 0;
    int index = zip.FindItem(name, &size);
    if (index < 0) return "<missing>";
    std::string text(size, '\0');
    if (!zip.UnzipItem(index, size ? &text[0] : nullptr, size)) return "<refused>";
    return text;
}

TEST(ZipArchive, ReadsStoredDeflatedAndNamedItems) {
    CZipArchive zip;
    ASSERT_TRUE(zip.Open(FixturePath("skin.zip").c_str()));
    const std::string inner = "<Window><Label name=\"inner\" text=\"from the sub-folder\"/></Window>\n";
    struct Case {
        const char* query;
        std::string expected;
    } cases[] = {
        {"stored.txt", "hello, stored item"},
        {"sub/inner.xml", inner},
        {"sub\\inner.xml", inner},  // skins name sub-folders with backslashes
        {"SUB/Inner.XML", inner},
        {"empty.txt", ""},
        {"皮肤.xml", inner},      // UTF-8 flagged name, asked for in the ANSI code page
        {"乗号.txt", "raw gbk name"},  // ANSI name whose trail byte is a backslash
        {"sub", "<missing>"},
        {"inner.xml", "<missing>"},
        {"", "<missing>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, ReadItem(zip, c.query)) << c.query;

    std::string skin = ReadItem(zip, "skin.xml");
    EXPECT_EQ(745u, skin.size());
    EXPECT_EQ(0u, skin.find("<?xml"));
    EXPECT_NE(std::string::npos, skin.find("packed line 5"));
}

TEST(ZipArchive, MemoryAndFileGiveTheSameItemsAndBuffersAreChecked) {
    std::vector<unsigned char> bytes = ReadFixture("skin.zip");
    ASSERT_FALSE(bytes.empty());
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size())));
    bytes.assign(bytes.size(), 0);  // the archive keeps its own copy
    EXPECT_EQ(6, zip.GetItemCount());
    EXPECT_EQ("hello, stored item", ReadItem(zip, "stored.txt"));

    unsigned size = 0;
    int index = zip.FindItem("skin.xml", &size);
    ASSERT_GE(index, 0);
    std::vector<char> small(size - 1);
    EXPECT_FALSE(zip.UnzipItem(index, small.data(), size - 1));
    EXPECT_FALSE(zip.UnzipItem(-1, small.data(), size - 1));
    EXPECT_FALSE(zip.UnzipItem(zip.GetItemCount(), small.data(), size - 1));

    CZipArchive none;
    EXPECT_FALSE(none.Open(FixturePath("absent.zip").c_str()));
    EXPECT_FALSE(none.OpenFromMemory(nullptr, 10));
    EXPECT_FALSE(none.OpenFromMemory("PK", 2));
    EXPECT_EQ(-1, none.FindItem("stored.txt", &size));
}

TEST(ZipArchive, RefusesEncryptedAndUnknownMethods) {
    std::vector<unsigned char> bytes = ReadFixture("odd.zip");
    CZipArchive zip;
    ASSERT_TRUE(zip.OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size())));
    EXPECT_EQ("<refused>", ReadItem(zip, "locked.txt"));
    EXPECT_EQ("<refused>", ReadItem(zip, "strange.txt"));
    EXPECT_EQ("readable", ReadItem(zip, "plain.txt"));
}

// A comment may hold bytes shaped like an end record (here a whole zip, end record and all): the
// archive is the one whose directory holds together, from the file and from memory alike.
TEST(ZipArchive, EndRecordsInsideTheCommentArePassedOver) {
    const std::vector<unsigned char> bytes = ReadFixture("commented.zip");
    CZipArchive fromFile, fromMemory;
    ASSERT_TRUE(fromFile.Open(FixturePath("commented.zip").c_str()));
    ASSERT_TRUE(fromMemory.OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size())));
    for (const CZipArchive* zip : {&fromFile, &fromMemory}) {
        EXPECT_EQ(1, zip->GetItemCount());
        EXPECT_EQ("under a comment that holds a zip", ReadItem(*zip, "plain.txt"));
        EXPECT_EQ("<missing>", ReadItem(*zip, "carried.txt"));
    }
}

// Every truncation and every single damaged byte: the reader either refuses or unpacks
// exactly what the intact archive holds, and never reads outside its block.
TEST(ZipArchive, DamagedArchivesFailCleanly) {
    const std::vector<unsigned char> good = ReadFixture("skin.zip");
    CZipArchive intact;
    ASSERT_TRUE(intact.OpenFromMemory(good.data(), static_cast<unsigned>(good.size())));
    const char* names[] = {"stored.txt", "skin.xml", "sub/inner.xml", "empty.txt"};
    std::vector<std::string> expected;
    for (const char* n : names) expected.push_back(ReadItem(intact, n));

    int refusedOpens = 0, refusedItems = 0;
    auto check = [&](const std::vector<unsigned char>& bytes) {
        CZipArchive zip;
        if (!zip.OpenFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()))) {
            ++refusedOpens;
            return;
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            std::string got = ReadItem(zip, names[i]);
            if (got == "<refused>" || got == "<missing>") {
                ++refusedItems;
            } else if (got != expected[i]) {
                // Damage to sizes, offsets, data or checksums must end in a refusal.
                ADD_FAILURE() << names[i] << " read back different content";
            }
        }
    };
    for (size_t cut = 0; cut < good.size(); ++cut) {
        check(std::vector<unsigned char>(good.begin(), good.begin() + cut));
    }
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<unsigned char> bad = good;
        bad[at] ^= 0xA5;
        check(bad);
    }
    EXPECT_GT(refusedOpens, 0);
    EXPECT_GT(refusedItems, 0);
}

}  // namespace
