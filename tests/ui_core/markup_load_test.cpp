/*
 * Tests how CMarkup gets its bytes: from memory as UTF-8, UTF-16 or code-page text, from files on
 * disk, and through an installed resource-access object that points at a directory or a zip
 * archive. Each successful path must end in the same code-page tree, which Describe writes out for
 * comparison with kTree. Failing loads are checked for their error message, an empty error
 * location and the absence of a root. FakeResources stands in for the engine's resource settings
 * and records which archive was opened and how often archives were closed. The MarkupFiles fixture
 * uninstalls it after each test so that no stack object stays registered.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/Markup.h"
#include "core/ResourceAccess.h"
#include "markup_helpers.h"
#include "test_env.h"

using SkinUI::CMarkup;
using SkinUI::CUIString;
using markuptest::Describe;
using markuptest::ErrorLocation;
using markuptest::ErrorMessage;

namespace {

const char kTree[] = "Window[text=中文](Label)";  // the GBK form every encoding must arrive at

std::string Utf8Document() { return u8"<Window text=\"中文\"><Label/></Window>"; }

// Writes the document as UTF-16 with a leading byte order mark, splitting each wide unit into two
// bytes in the chosen order. The mark therefore becomes FF FE for little-endian and FE FF for
// big-endian.
std::string Utf16Document(bool bigEndian) {
    std::wstring wide = L"\uFEFF<Window text=\"\u4E2D\u6587\"><Label/></Window>";
    std::string bytes;
    for (wchar_t unit : wide) {
        char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Passes the string's bytes with their explicit length, so every byte is seen and no terminator is
// counted.
bool LoadBytes(CMarkup& markup, const std::string& bytes, int encoding) {
    return markup.LoadFromMem(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), encoding);
}

TEST(MarkupLoad, EveryEncodingArrivesAsTheSameCodePageText) {
    struct Case {
        const char* what;
        std::string bytes;
        int encoding;
    };
    // The odd-length case adds one stray byte after the last whole UTF-16 unit, and the load must
    // still succeed with the same tree. The ansi bytes are already code-page text and must parse
    // to the same tree as they are.
    const Case cases[] = {
        {"utf-8", Utf8Document(), SkinUI::XmlEncodingUtf8},
        {"utf-8 with bom", "\xEF\xBB\xBF" + Utf8Document(), SkinUI::XmlEncodingUtf8},
        {"utf-16 le", Utf16Document(false), SkinUI::XmlEncodingUtf16},
        {"utf-16 be", Utf16Document(true), SkinUI::XmlEncodingUtf16},
        {"utf-16 le, odd length", Utf16Document(false) + "\x41", SkinUI::XmlEncodingUtf16},
        {"ansi", "<Window text=\"中文\"><Label/></Window>", SkinUI::XmlEncodingAnsi},
    };
    for (const Case& c : cases) {
        CMarkup markup;
        ASSERT_TRUE(LoadBytes(markup, c.bytes, c.encoding)) << c.what << ": " << ErrorMessage(markup);
        EXPECT_EQ(kTree, Describe(markup.GetRoot())) << c.what;
    }
}

TEST(MarkupLoad, Utf16NeedsAByteOrderMarkAndEmptyDocumentsLoad) {
    struct Case {
        const char* what;
        std::string bytes;
        int encoding;
        bool loads;
    };
    // UTF-16 needs its byte order mark: loading fails without it, or with fewer than two bytes. A
    // mark with nothing after it, empty UTF-8 or ansi input, and a lone UTF-8 mark all load as an
    // empty document. Two of the three UTF-8 mark bytes do not load.
    const Case cases[] = {
        {"utf-16 without mark", Utf16Document(false).substr(2), SkinUI::XmlEncodingUtf16, false},
        {"one byte of utf-16", "\xFF", SkinUI::XmlEncodingUtf16, false},
        {"nothing as utf-16", "", SkinUI::XmlEncodingUtf16, false},
        {"utf-16 mark alone", "\xFE\xFF", SkinUI::XmlEncodingUtf16, true},
        {"nothing as utf-8", "", SkinUI::XmlEncodingUtf8, true},
        {"utf-8 mark alone", "\xEF\xBB\xBF", SkinUI::XmlEncodingUtf8, true},
        {"two bytes of a utf-8 mark", "\xEF\xBB", SkinUI::XmlEncodingUtf8, false},
        {"nothing as ansi", "", SkinUI::XmlEncodingAnsi, true},
    };
    for (const Case& c : cases) {
        CMarkup markup;
        EXPECT_EQ(c.loads, LoadBytes(markup, c.bytes, c.encoding)) << c.what;
        EXPECT_EQ(c.loads, markup.IsValid()) << c.what;
        // Whether or not the load succeeds, none of these inputs yields a root element.
        EXPECT_FALSE(markup.GetRoot().IsValid()) << c.what;
    }
}

TEST(MarkupLoad, LeavesTheCallersBytesUntouched) {
    // Resources are mapped read-only: converting must not write into them.
    std::string bytes = Utf16Document(true);
    // One committed page holds the document. It is made read-only afterwards, so any write by the
    // loader raises an access violation instead of passing unnoticed.
    BYTE* page = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(nullptr, page);
    memcpy(page, bytes.data(), bytes.size());
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_READONLY, &old));
    CMarkup markup;
    // UTF-16 bytes read as ansi or UTF-8 may fail to parse. Only the absence of writes matters
    // here, so the results are ignored.
    for (int encoding : {SkinUI::XmlEncodingUtf16, SkinUI::XmlEncodingAnsi, SkinUI::XmlEncodingUtf8}) {
        markup.LoadFromMem(page, static_cast<DWORD>(bytes.size()), encoding);
    }
    // A proper UTF-16 load must still work straight from the read-only page.
    ASSERT_TRUE(markup.LoadFromMem(page, static_cast<DWORD>(bytes.size()), SkinUI::XmlEncodingUtf16));
    EXPECT_EQ(kTree, Describe(markup.GetRoot()));
    EXPECT_EQ(0, memcmp(page, bytes.data(), bytes.size()));
    VirtualFree(page, 0, MEM_RELEASE);
}

class MarkupFiles : public ::testing::Test {
protected:
    // Every path is built on the temporary directory, so a test cannot run without one.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }
    // Tests install FakeResources objects that live on their stack. Clearing the global hook keeps
    // a dangling pointer from reaching later tests.
    void TearDown() override { SkinUI::SetResourceAccess(nullptr); }

    // Returns the full path even if writing failed, so the case still runs and reports against
    // that path.
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = temp_.Sub(name);
        EXPECT_TRUE(testenv::WriteFileBytes(path, bytes)) << path;
        return path;
    }

    testenv::TempDir temp_{"markup"};
    // Declared after temp_ so that temp_ is constructed first; member order decides initialization
    // order.
    std::string dir_ = temp_.Path();
};

TEST_F(MarkupFiles, FileFailuresHaveTheirOwnMessages) {
    // One byte over the limit. The largest accepted size is checked in
    // LargestFileAndEncodingsLoad.
    std::string tooLarge(CMarkup::MAX_FILE_SIZE + 1, ' ');
    struct Case {
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {dir_ + "\\missing.xml", "Error opening file"},
        {Write("empty.xml", ""), "File is empty"},
        {Write("large.xml", tooLarge), "File too large"},
    };
    for (const Case& c : cases) {
        // Each markup starts with a parsed document, so each case also shows that a failed load
        // drops the old root.
        CMarkup markup("<stale/>");
        EXPECT_FALSE(markup.LoadFromFile(c.path.c_str())) << c.path;
        EXPECT_EQ(c.message, ErrorMessage(markup)) << c.path;
        EXPECT_EQ("", ErrorLocation(markup)) << c.path;
        EXPECT_FALSE(markup.GetRoot().IsValid());
    }

    // A pipe opens like a file but its bytes cannot be read as one.
    const char* pipeName = "\\\\.\\pipe\\korvane-markup-test";
    // Creating the server end first gives LoadFromFile a name it can open.
    HANDLE pipe = CreateNamedPipeA(pipeName, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
    CMarkup markup;
    EXPECT_FALSE(markup.LoadFromFile(pipeName));
    EXPECT_EQ("Could not read file", ErrorMessage(markup));
    CloseHandle(pipe);
}

TEST_F(MarkupFiles, LargestFileAndEncodingsLoad) {
    // The tags "<a>" and "</a>" take 7 bytes, so MAX_FILE_SIZE - 7 spaces makes the file exactly
    // MAX_FILE_SIZE long, the largest size that loads.
    std::string largest = "<a>" + std::string(CMarkup::MAX_FILE_SIZE - 7, ' ') + "</a>";
    ASSERT_EQ(static_cast<size_t>(CMarkup::MAX_FILE_SIZE), largest.size());
    CMarkup markup;
    EXPECT_TRUE(markup.LoadFromFile(Write("largest.xml", largest).c_str())) << ErrorMessage(markup);
    // A file load takes an encoding too. Here big-endian UTF-16 must reach the same tree as the
    // in-memory form.
    EXPECT_TRUE(markup.LoadFromFile(Write("be.xml", Utf16Document(true)).c_str(), SkinUI::XmlEncodingUtf16));
    EXPECT_EQ(kTree, Describe(markup.GetRoot()));
}

// Resource settings and an in-memory archive, as the engine layer installs them.
class FakeResources : public SkinUI::IResourceAccessUI {
public:
    // Resource directory and archive name handed to the loader. With an empty archive name, the
    // loader reads plain files from the directory, as SkinsComeFromTheResourcePathOrArchive shows.
    std::string path, zip;
    // When set, the loader must use cachedHandle from GetResourceZipHandle instead of opening the
    // archive itself.
    bool cached = false;
    bool openFails = false, unzipFails = false;
    // Archive contents. An item's index is its position in the map's key order, and UnzipItem
    // walks to the same position again.
    std::map<std::string, std::string> items;
    std::map<std::string, DWORD> claimedSizes;  // sizes an item claims without holding the bytes
    std::string openedPath;
    int opens = 0, closes = 0;
    // Distinct dummy values that are never dereferenced, only compared to see which archive the
    // loader passes back.
    HANDLE cachedHandle = reinterpret_cast<HANDLE>(0x1234);
    HANDLE openHandle = reinterpret_cast<HANDLE>(0x5678);

    CUIString GetResourcePath() override { return path.c_str(); }
    CUIString GetResourceZip() override { return zip.c_str(); }
    bool IsCachedResourceZip() override { return cached; }
    HANDLE GetResourceZipHandle() override { return cachedHandle; }
    // Records the requested path even when failing. The opens count rises only on success, so it
    // can be matched against closes.
    HANDLE OpenZip(const char* archive) override {
        openedPath = archive;
        if (openFails) return nullptr;
        ++opens;
        return openHandle;
    }
    bool FindZipItem(HANDLE handle, const char* name, int* index, DWORD* size) override {
        // The loader must search the archive it is meant to use: the engine's cached handle, or
        // the one it has just opened.
        EXPECT_EQ(cached ? cachedHandle : openHandle, handle);
        auto claimed = claimedSizes.find(name);
        // A claimed size is reported without any bytes behind it, so the size limit can be checked
        // without building a huge item.
        if (claimed != claimedSizes.end()) {
            *index = 99;
            *size = claimed->second;
            return true;
        }
        auto item = items.find(name);
        if (item == items.end()) return false;
        *index = static_cast<int>(std::distance(items.begin(), item));
        *size = static_cast<DWORD>(item->second.size());
        return true;
    }
    bool UnzipItem(HANDLE, int index, void* buffer, DWORD size) override {
        if (unzipFails) return false;
        auto item = std::next(items.begin(), index);
        // The loader must ask for exactly the size that FindZipItem reported.
        EXPECT_EQ(item->second.size(), size);
        memcpy(buffer, item->second.data(), size);
        return true;
    }
    void CloseZip(HANDLE handle) override {
        // Only an archive the loader opened itself may be closed.
        EXPECT_EQ(openHandle, handle);
        ++closes;
    }
};

TEST_F(MarkupFiles, ArchiveFailuresHaveTheirOwnMessages) {
    struct Case {
        const char* what;
        void (*setUp)(FakeResources&);
        const char* message;
    };
    // Each case starts from an archive holding a valid skin.xml and breaks one step: opening,
    // finding, the size checks or unpacking.
    const Case cases[] = {
        {"archive missing", [](FakeResources& r) { r.openFails = true; }, "Error opening zip file"},
        {"item missing", [](FakeResources& r) { r.items.erase("skin.xml"); }, "Could not find ziped file"},
        {"item empty", [](FakeResources& r) { r.items["skin.xml"] = ""; }, "File is empty"},
        {"item too large", [](FakeResources& r) { r.claimedSizes["skin.xml"] = CMarkup::MAX_FILE_SIZE + 1; },
         "File too large"},
        {"unpacking fails", [](FakeResources& r) { r.unzipFails = true; }, "Could not unzip file"},
    };
    for (const Case& c : cases) {
        FakeResources resources;
        resources.path = "Z:\\skins\\";
        resources.zip = "skin.zip";
        resources.items["skin.xml"] = Utf8Document();
        c.setUp(resources);
        SkinUI::SetResourceAccess(&resources);
        CMarkup markup;
        EXPECT_FALSE(markup.LoadFromFile("skin.xml")) << c.what;
        EXPECT_EQ(c.message, ErrorMessage(markup)) << c.what;
        EXPECT_EQ("", ErrorLocation(markup)) << c.what;
        // When opening fails, opens stays 0, so this also checks that nothing is closed that was
        // never opened.
        EXPECT_EQ(resources.opens, resources.closes) << c.what << ": an opened archive is closed again";
    }
}

TEST_F(MarkupFiles, SkinsComeFromTheResourcePathOrArchive) {
    FakeResources resources;
    // The path keeps its trailing separator. The loader joins it directly with the archive name,
    // which gives dir_\skin.zip below.
    resources.path = dir_ + "\\";
    Write("skin.xml", Utf8Document());
    SkinUI::SetResourceAccess(&resources);
    CMarkup markup;
    ASSERT_TRUE(markup.LoadFromFile("skin.xml")) << ErrorMessage(markup);
    EXPECT_EQ(kTree, Describe(markup.GetRoot()));

    // Naming an archive switches the same call from the directory to the archive at the path plus
    // that name.
    resources.zip = "skin.zip";
    // A UTF-8 mark at the start of an archived item is accepted, just as it is in memory.
    resources.items["skin.xml"] = "\xEF\xBB\xBF<Packed/>";
    ASSERT_TRUE(markup.LoadFromFile("skin.xml"));
    EXPECT_EQ("Packed", Describe(markup.GetRoot()));
    EXPECT_EQ(dir_ + "\\skin.zip", resources.openedPath);
    EXPECT_EQ(1, resources.closes);

    // With a cached archive the item is read through the engine's handle. There is no new open,
    // and the count of one close from before stays.
    resources.cached = true;
    resources.items["skin.xml"] = "<Cached/>";
    ASSERT_TRUE(markup.LoadFromFile("skin.xml"));
    EXPECT_EQ("Cached", Describe(markup.GetRoot()));
    EXPECT_EQ(1, resources.opens);
    EXPECT_EQ(1, resources.closes);  // the engine's cached archive stays open
}

}  // namespace
