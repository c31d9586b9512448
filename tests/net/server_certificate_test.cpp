// The server's certificate is judged by the system's store and chain policy before anything is sent
// over a TLS connection, so under Wine too a self-made, expired, misnamed or revoked certificate is
// refused: loopback servers with such certificates, their roots trusted in the machine's root store only
// while a case runs.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CurlHandles.h"
#include "HttpRangeFetcher.h"
#include "ServerCertificate.h"
#include "Transfer.h"
#include "root_trust.h"
#include "test_env.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

// The certificate a TLS server shows, as it came (the test's own look at it, judging nothing).
PCCERT_CONTEXT ShownCertificate(const std::string& url) {
    CurlEasy curl(curl_easy_init());
    std::string pem;
    if (curl && curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 0L) == CURLE_OK &&
        curl_easy_setopt(curl.get(), CURLOPT_CERTINFO, 1L) == CURLE_OK && curl_easy_perform(curl.get()) == CURLE_OK) {
        curl_certinfo* info = nullptr;
        if (curl_easy_getinfo(curl.get(), CURLINFO_CERTINFO, &info) == CURLE_OK && info && info->num_of_certs > 0)
            for (curl_slist* item = info->certinfo[0]; item; item = item->next)
                if (strncmp(item->data, "Cert:", 5) == 0) pem = item->data + 5;
    }
    return pem.empty() ? nullptr : testenv::CertificateFromText(pem);
}

// Wine keeps what it learnt of a certificate's revocation in a file of the prefix named by the
// certificate's serial number; a case that makes one takes it out again. (Windows keeps its revocation
// lists under other names.)
class RevocationRecordCleanup {
public:
    explicit RevocationRecordCleanup(PCCERT_CONTEXT cert) {
        const std::string profile = testenv::Env("USERPROFILE");
        if (!cert || profile.empty()) return;
        std::string name;
        const CRYPT_INTEGER_BLOB& serial = cert->pCertInfo->SerialNumber;
        for (DWORD i = 0; i < serial.cbData; ++i) {
            char two[3];
            snprintf(two, sizeof two, "%02x", serial.pbData[i]);
            name += two;
        }
        path_ = profile + "\\AppData\\LocalLow\\Microsoft\\CryptnetUrlCache\\Content\\" + name;
        if (PathExists(path_)) path_.clear();  // not this case's
    }
    ~RevocationRecordCleanup() {
        if (!path_.empty()) DeleteFileA(path_.c_str());
    }
    RevocationRecordCleanup(const RevocationRecordCleanup&) = delete;
    RevocationRecordCleanup& operator=(const RevocationRecordCleanup&) = delete;

private:
    std::string path_;
};

struct ServerCertificateTest : ::testing::Test {
    testenv::TempDir folder{"cert"};
    std::string dest = folder.Sub("dest.bin");
    std::string body = std::string(70000, 'c') + "end";

    void SetUp() override {
        ASSERT_FALSE(testenv::Env("KORVANE_TEST_HTTPS_URL").empty()) << "needs the loopback TLS servers";
        MakeFolders(testenv::ServedDir() + "\\cert");
        WriteFileBytes(testenv::ServedDir() + "\\cert\\f.bin", body);
    }

    // Server: "HTTPS", "HTTPS_EXPIRED", "HTTPS_OTHER_HOST" or "HTTPS_REVOKED", as the test launcher names them.
    static std::string Url(const std::string& server) {
        return testenv::Env(("KORVANE_TEST_" + server + "_URL").c_str()) + "/cert/f.bin?1";
    }
    // The root that issued the server's certificate.
    static std::string Cert(const std::string& server) {
        return testenv::Env(("KORVANE_TEST_" + server + "_CERT").c_str());
    }

    TransferOutcome Fetch(const std::string& server) {
        TransferRequest request;
        request.url = Url(server);
        request.destination = dest;
        request.limits = GameFileLimits(static_cast<int64_t>(body.size()));
        return Transfer(request);
    }
    int64_t Size() { return PathExists(dest) ? static_cast<int64_t>(ReadFileBytes(dest).size()) : -1; }

    // A fetch from server that is refused: no body byte kept, the mirror's fault, and why in the outcome
    // and in the log. Returns the log's lines.
    std::string ExpectRefused(const std::string& server, const std::string& why) {
        TraceRecorder trace;
        const TransferOutcome out = Fetch(server);
        EXPECT_FALSE(out.ok);
        EXPECT_TRUE(out.mirrorFault);
        EXPECT_EQ(0, out.status);  // no request was sent, so no answer came
        EXPECT_EQ(0, out.received);
        EXPECT_LE(Size(), 0);
        EXPECT_NE(std::string::npos, out.reason.find("server certificate refused: " + why)) << out.reason;
        std::string lines;
        for (const std::string& line : trace.Lines()) lines += line;
        EXPECT_NE(std::string::npos, lines.find("server certificate refused: " + why)) << lines;
        return lines;
    }
};

TEST_F(ServerCertificateTest, SelfMadeCertificateIsRefusedUntilTrusted) {
    {
        testenv::ScopedRootTrust probe(Cert("HTTPS"));
        ASSERT_TRUE(probe.Certificate() != nullptr) << "the server's certificate cannot be read";
    }
    ExpectRefused("HTTPS", "not issued by a root this system trusts");
    PCCERT_CONTEXT cert = nullptr;
    {
        testenv::ScopedRootTrust trust(Cert("HTTPS"));
        ASSERT_TRUE(trust.Trusted());
        cert = CertDuplicateCertificateContext(trust.Certificate());
        TransferOutcome out;
        std::string lines;
        {
            TraceRecorder trace;
            out = Fetch("HTTPS");
            for (const std::string& line : trace.Lines()) lines += line;
        }
        EXPECT_TRUE(out.ok) << out.reason;
        EXPECT_TRUE(ReadFileBytes(dest) == body);
        // A self-made certificate names no revocation server: its status cannot be learnt, which is let
        // pass and logged.
        EXPECT_NE(std::string::npos, lines.find("revocation status unknown")) << lines;
        // The connection that passed stays open for the next transfer, but its server is judged again
        // for every request: once the trust is gone, the kept connection serves nothing more.
        trust.Remove();
        SetTransferDiagnostics(true);
        lines = ExpectRefused("HTTPS", "not issued by a root this system trusts");
        SetTransferDiagnostics(false);
        EXPECT_NE(std::string::npos, lines.find("Re-using existing connection")) << lines;
    }
    EXPECT_FALSE(testenv::RootStoreHolds(cert));  // nothing of the test is left in the store
    CertFreeCertificateContext(cert);
}

// Trust in the certificate's issuer cannot mend a fault of the certificate's own; each is refused for its
// reason, for a whole file and for a range alike. Revocation is learnt from the list the certificate
// names, on the loopback server.
TEST_F(ServerCertificateTest, ExpiredMisnamedOrRevokedCertificateIsRefusedWhateverIsTrusted) {
    struct Case {
        const char* server;
        const char* why;
    };
    const Case cases[] = {
        {"HTTPS_EXPIRED", "expired or not yet valid"},
        {"HTTPS_OTHER_HOST", "made for another host name"},
        {"HTTPS_REVOKED", "revoked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        testenv::ScopedRootTrust trust(Cert(c.server));
        ASSERT_TRUE(trust.Trusted());
        const PCCERT_CONTEXT shown = ShownCertificate(Url(c.server));
        ASSERT_TRUE(shown != nullptr);
        RevocationRecordCleanup record(shown);
        CertFreeCertificateContext(shown);
        ExpectRefused(c.server, c.why);
        HttpRangeFetcher ranges(Url(c.server), static_cast<int64_t>(body.size()));
        std::string got;
        EXPECT_FALSE(ranges.Fetch(ByteRange{100, 50}, [&](const uint8_t* data, size_t n) {
            got.append(reinterpret_cast<const char*>(data), n);
            return true;
        }));
        EXPECT_TRUE(got.empty());
        EXPECT_NE(std::string::npos, ranges.Reason().find(std::string("server certificate refused: ") + c.why))
            << ranges.Reason();
    }
}

// The same certificate passes for a name it was made for and fails for any other, IP addresses included.
TEST(CertificateJudgement, HostNameMustBeOneTheCertificateNames) {
    const std::string root = testenv::Env("KORVANE_TEST_HTTPS_CERT");
    ASSERT_FALSE(root.empty()) << "needs the loopback TLS server's certificate";
    testenv::ScopedRootTrust trust(root);
    ASSERT_TRUE(trust.Trusted());
    const PCCERT_CONTEXT shown = ShownCertificate(testenv::Env("KORVANE_TEST_HTTPS_URL") + "/");
    ASSERT_TRUE(shown != nullptr);
    struct Case {
        const char* host;
        bool named;
    };
    const Case cases[] = {
        {"127.0.0.1", true},  {"localhost", true},          {"LOCALHOST", true}, {"127.0.0.2", false},
        {"a.localhost", false}, {"wrong-host.example", false}, {"::1", false},
    };
    for (const Case& c : cases) {
        const std::string why = JudgeCertificate(shown, nullptr, c.host);
        if (c.named)
            EXPECT_EQ("", why) << c.host;
        else
            EXPECT_EQ("made for another host name", why) << c.host;
    }
    EXPECT_EQ("no host name to check it against", JudgeCertificate(shown, nullptr, ""));
    EXPECT_EQ("no certificate", JudgeCertificate(nullptr, nullptr, "127.0.0.1"));
    CertFreeCertificateContext(shown);
}

}  // namespace
