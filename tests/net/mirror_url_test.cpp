// Addresses of manifest files on a mirror: every name requests exactly its file.
#include <gtest/gtest.h>

#include <string>

#include "MirrorUrl.h"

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
