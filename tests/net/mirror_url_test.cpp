// Addresses of manifest files on a mirror (every name requests exactly its file), the manifest's
// query and the mirror list.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "MirrorList.h"
#include "MirrorUrl.h"

// Backslashes become slashes; space, %, #, ?, &, + and = become uppercase %XX escapes; each UTF-8
// byte of a non-ASCII character gets its own escape, so a three-byte character gives three;
// letters, digits, '-', '_', '.', '~' and '/' stay as they are.
TEST(MirrorUrl, RemoteNamesRequestExactlyTheFile) {
    const struct {
        std::string name, remote;
    } cases[] = {
        {"data\\maps\\a b.pak", "data/maps/a%20b.pak"},
        {"new/sub/x.dat", "new/sub/x.dat"},
        {"100%#?&+=.txt", "100%25%23%3F%26%2B%3D.txt"},
        {u8"名.txt", "%E5%90%8D.txt"},
        {"A-z_0.9~", "A-z_0.9~"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.remote, EncodeRemoteName(c.name)) << c.name;
}

// The join yields exactly one slash whether or not the mirror ends in one, backslashes in the
// mirror become slashes too, and the number passed last follows a '?'.
TEST(MirrorUrl, FileAddressJoinsMirrorAndEncodedName) {
    const struct {
        std::string mirror, name, url;
    } cases[] = {
        {"http://m.example/files/", "data\\a b.pak", "http://m.example/files/data/a%20b.pak?7"},
        {"http://m.example/files", "x.dat", "http://m.example/files/x.dat?7"},
        {"http:\\\\m.example\\files\\", "sub/x#1.dat", "http://m.example/files/sub/x%231.dat?7"},
        {"https://m.example/", u8"名.txt", "https://m.example/%E5%90%8D.txt?7"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.url, MirrorFileUrl(c.mirror, c.name, 7)) << c.mirror << " " << c.name;
}

TEST(MirrorUrl, ManifestQueryCarriesTheMinute) {
    const time_t minute = 1700000040;  // a whole minute in every time zone
    const std::string query = ManifestQuery(minute);
    const std::string head = "gameFiles.txt?time=";
    // The query is the head followed by exactly twelve digits; the same query for every second of
    // one minute and a different one for the next shows that seconds are dropped.
    ASSERT_EQ(head.size() + 12, query.size()) << query;
    EXPECT_EQ(head, query.substr(0, head.size()));
    EXPECT_EQ(std::string::npos, query.find_first_not_of("0123456789", head.size())) << query;
    EXPECT_EQ(query, ManifestQuery(minute + 59));
    EXPECT_NE(query, ManifestQuery(minute + 60));
}

// Lines are split at LF with a CR before it removed; blank lines, other schemes, plain text, a
// 1117-character line and a line with an embedded NUL are all dropped, while the last line needs
// no newline and the scheme keeps the case it was written in.
TEST(MirrorList, OnlyWebAddressesOfUsableLinesAreMirrors) {
    const std::string longLine = "http://m.example/" + std::string(1100, 'a');
    const std::string text = "http://a.example/files/\r\n"
                             "HTTPS://b.example/\n"
                             "\n"
                             "ftp://c.example/\n"
                             "file:///C:/game/\n"
                             "not an address\n" +
                             longLine + "\n" + std::string("http://d.example/\0x\n", 20) + "https://e.example/";
    const std::vector<std::string> expected = {"http://a.example/files/", "HTTPS://b.example/", "https://e.example/"};
    EXPECT_EQ(expected, ParseMirrorList(text));
    EXPECT_TRUE(ParseMirrorList("").empty());
    EXPECT_TRUE(IsHttpAddress("Http://x") && IsHttpAddress("https://x"));
    // The scheme match ignores case but needs both slashes, so "http:/x" is not an address.
    EXPECT_FALSE(IsHttpAddress("file://x") || IsHttpAddress("http:/x") || IsHttpAddress(""));
}
