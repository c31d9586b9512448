// The installer's Authenticode signer pinned by its certificate's SHA-1 thumbprint: the thumbprint is
// read from the verification itself and compared with the one openssl computed from the certificate
// that signed the file. Wine does not check the root of trust, so a certificate made by the test
// stands in for a publisher's.
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include "ProgramLaunch.h"

namespace {

std::string Built(const char* path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

std::string Installer(const char* kind) { return Built(KORVANE_INSTALLERS_DIR) + "\\" + kind + "\\vostInstall.exe"; }

std::string SignerThumbprint() {
    std::ifstream in(Built(KORVANE_INSTALLERS_DIR) + "\\key\\thumbprint.txt");
    std::string line;
    std::getline(in, line);
    while (!line.empty() && isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(InstallerSigner, ThumbprintIsTheSigningCertificates) {
    const std::string thumbprint = SignerThumbprint();
    ASSERT_EQ(40u, thumbprint.size());
    EXPECT_EQ(thumbprint, VerifiedSignerThumbprint(Installer("signed")));
    const std::string other = VerifiedSignerThumbprint(Installer("othersigner"));
    EXPECT_EQ(40u, other.size());
    EXPECT_NE(thumbprint, other);
    EXPECT_EQ("", VerifiedSignerThumbprint(Installer("unsigned")));
    EXPECT_EQ("", VerifiedSignerThumbprint(Installer("tampered")));
}

TEST(InstallerSigner, PinnedSignerAloneIsTrusted) {
    const std::string pinned = SignerThumbprint();
    ASSERT_EQ(40u, pinned.size());
    std::string oneDigitOff = pinned;
    oneDigitOff[39] = oneDigitOff[39] == '0' ? '1' : '0';
    const struct {
        const char* installer;
        std::string pin;
        bool trusted;
    } cases[] = {
        {"signed", "", true},
        {"othersigner", "", true},
        {"signed", pinned, true},
        {"signed", Lower(pinned), true},
        {"othersigner", pinned, false},
        {"signed", oneDigitOff, false},
        {"signed", pinned.substr(0, 39), false},
        {"unsigned", pinned, false},
        {"tampered", pinned, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.trusted, IsTrustedProgram(Installer(c.installer), c.pin)) << c.installer << " pin " << c.pin;
}

}  // namespace
