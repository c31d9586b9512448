// The build-time skin check: the updater's own skin and the sample skins pass; each kind of fault
// in a copy of the updater's skin is reported with its file and line.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SkinCheck.h"
#include "test_env.h"
#include "test_pictures.h"

namespace {

// A file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode with truncation writes the text byte for byte over the old content, so no line
// endings are translated and the checker sees exactly the edited bytes.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A copy of res/ in a fresh temporary folder, removed again with the object.
class SkinCopy {
public:
    // Each object gets its own temporary folder holding the four files of res/, so an edit made by
    // one case never reaches another; CopyFileA is told to overwrite.
    SkinCopy() : dir_(testenv::MakeTempDir("skincheck")) {
        for (const char* name : {"skin.xml", "resources.txt", "background.jpg", "progress.png"})
            ::CopyFileA(testenv::SourcePath(std::string("res/") + name).c_str(), Path(name).c_str(), FALSE);
    }
    // Only plain files are deleted, which also skips the "." and ".." entries; RemoveDirectoryA
    // removes only an empty folder, so the files must go first.
    ~SkinCopy() {
        WIN32_FIND_DATAA found;
        HANDLE h = ::FindFirstFileA((dir_ + "\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ::DeleteFileA(Path(found.cFileName).c_str());
            } while (::FindNextFileA(h, &found));
            ::FindClose(h);
        }
        ::RemoveDirectoryA(dir_.c_str());
    }
    // Copying is forbidden so that two objects can never both delete the same folder.
    SkinCopy(const SkinCopy&) = delete;
    SkinCopy& operator=(const SkinCopy&) = delete;

    std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
    const std::string& dir() const { return dir_; }
    // Replaces the first `from` in the file by `to`.
    void Edit(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = ReadAll(Path(file));
        const size_t at = text.find(from);
        // When `from` is absent, the assertion records the failure and returns from Edit before
        // anything is written, so the file stays as copied.
        ASSERT_NE(std::string::npos, at) << from;
        text.replace(at, from.size(), to);
        WriteAll(Path(file), text);
    }

private:
    std::string dir_;
};

// Each line is ended with a newline so that a failing report prints one error per line and a
// single find can search every error at once.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

}  // namespace

// The updater's own res folder is checked along with every subfolder of res/skins; names starting
// with '.' are skipped, which leaves out the "." and ".." entries.
TEST(SkinCheck, TheShippedSkinsPass) {
    std::vector<std::string> dirs = {testenv::SourcePath("res")};
    WIN32_FIND_DATAA found;
    const std::string samples = testenv::SourcePath("res/skins");
    HANDLE h = ::FindFirstFileA((samples + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.')
                dirs.push_back(samples + "\\" + found.cFileName);
        } while (::FindNextFileA(h, &found));
        ::FindClose(h);
    }
    for (const std::string& dir : dirs) {
        std::vector<std::string> errors;
        EXPECT_TRUE(skincheck::CheckSkinFolder(dir, errors)) << dir << "\n" << Joined(errors);
    }
}

// Each case copies the skin afresh, replaces one piece of text, and expects the check to fail with
// a report containing `expected` as a substring.
TEST(SkinCheck, EachFaultIsReportedWithItsFileAndLine) {
    struct Case {
        const char* what;
        const char* file;
        const char* from;
        const char* to;
        const char* expected;  // a piece of the one report line
    } cases[] = {
        {"unquoted value", "skin.xml", "min=\"0\"", "\n min=0", "skin.xml:6: error: Expected attribute value near \"0 max="},
        {"unclosed element", "skin.xml", "</VerticalLayout>", "</Vertical>", "skin.xml:9: error: Unmatched closing tag"},
        {"unlisted picture", "skin.xml", "res='2'", "res='3'",
         "skin.xml:5: error: foreimage: picture res='3' restype='png' is not listed"},
        {"listed number of another type", "skin.xml", "res='2' restype='png'", "res='2' restype='gif'",
         "skin.xml:5: error: foreimage: picture res='2' restype='gif' is not listed"},
        {"picture from a file", "skin.xml", "res='113' restype='png'", "file='bg.png'",
         "skin.xml:4: error: bkimage: picture \"bg.png\" would be a file beside the program"},
        {"named picture resource", "skin.xml", "res='2'", "res='bar'", "error: foreimage: resource pictures are numbered"},
        {"bound control missing", "skin.xml", "LABEL_UPDATE_SPEED", "SPEED",
         "skin.xml: error: the updater needs a control named LABEL_UPDATE_SPEED"},
        {"misspelt element", "skin.xml", "<Label name=\"LABEL_UPDATE_SPEED\"", "<Lable name=\"LABEL_UPDATE_SPEED\"",
         "skin.xml:6: error: element <Lable> is no control the engine builds"},
        {"bound control of another class", "skin.xml", "<Progress", "<Control",
         "error: UPDATE_PPROGRESS must be a Progress (it is a ControlUI)"},
        {"malformed list line", "resources.txt", "2 PNG", "two PNG", "resources.txt:4: error: expected"},
        {"listed twice", "resources.txt", "2 PNG progress.png", "113 png progress.png", "resources.txt:4: error: 113 png is listed twice"},
        {"missing picture file", "resources.txt", "progress.png", "gone.png",
         "resources.txt:4: error: picture file \"gone.png\" is missing or empty"},
        {"not a picture", "resources.txt", "progress.png", "skin.xml",
         "resources.txt:4: error: \"skin.xml\" is not a picture the engine can decode"},
        {"the layout's own number", "resources.txt", "2 PNG", "4 XML", "resources.txt:4: error: XML resource 4 is the layout"},
        {"a path out of the folder", "resources.txt", "progress.png", "../res/progress.png", "resources.txt:4: error: expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinCopy skin;
        ASSERT_FALSE(skin.dir().empty());
        skin.Edit(c.file, c.from, c.to);
        std::vector<std::string> errors;
        EXPECT_FALSE(skincheck::CheckSkinFolder(skin.dir(), errors));
        const std::string all = Joined(errors);
        EXPECT_NE(std::string::npos, all.find(c.expected)) << all;
        // The report must also name the copy's folder, so errors carry the full path of the
        // checked skin and not only the file name.
        EXPECT_NE(std::string::npos, all.find(skin.dir())) << all;
    }
}

// A listed picture that the program would refuse is reported by what is wrong with it; a declared
// size past the limit is read from the header, so the check does not decode it.
TEST(SkinCheck, PicturesTheProgramWouldRefuseAreReported) {
    // Builds the bytes of an 8x8 GIF with a pixel and hidden pixels, then appends 0x3B, the GIF
    // trailer byte, to close the stream.
    std::vector<unsigned char> hiding = testpictures::GifScreen(8, 8);
    testpictures::GifPixel(hiding);
    testpictures::GifHiddenPixels(hiding, 1, 2);
    hiding.push_back(0x3B);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* expected;
    } cases[] = {
        {"a 62-byte picture of 11000x11000", testpictures::BmpHeaderOnly(11000, 11000),
         "resources.txt:4: error: \"progress.png\" is 11000x11000 pixels; a picture may have at most 8388608"},
        {"an animation with a graphic control of 1 byte", hiding,
         "resources.txt:4: error: \"progress.png\" is an animation with a malformed block"},
    };
    // The bad bytes replace progress.png under its listed name, so resources.txt stays well formed
    // and only the picture itself is at fault. The 11000x11000 case declares 121,000,000 pixels,
    // past the 8,388,608 limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinCopy skin;
        ASSERT_FALSE(skin.dir().empty());
        WriteAll(skin.Path("progress.png"), std::string(c.bytes.begin(), c.bytes.end()));
        std::vector<std::string> errors;
        EXPECT_FALSE(skincheck::CheckSkinFolder(skin.dir(), errors));
        const std::string all = Joined(errors);
        EXPECT_NE(std::string::npos, all.find(c.expected)) << all;
    }
}
