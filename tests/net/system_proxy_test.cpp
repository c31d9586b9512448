// The proxy of the user's Internet settings, against real proxies on loopback (tinyproxy, started by
// with-tinyproxy.sh): a fixed proxy for plain and TLS requests, its bypass list, a configuration
// script from the loopback server, a proxy that refuses, a resumed transfer through it, and the
// environment's proxy still first. The proxy's own log tells what went through it.
#include <gtest/gtest.h>
#include <windows.h>
#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DebugTrace.h"
#include "HttpDownload.h"
#include "ProxyRules.h"
#include "SystemProxy.h"
#include "Transfer.h"
#include "internet_settings.h"
#include "root_trust.h"
#include "scoped_environment.h"
#include "test_env.h"
#include "test_files.h"
#include "update_test_util.h"

using namespace updtest;

namespace {

TEST(ProxyRules, ServerOfAUrl) {
    const struct {
        const char* url;
        bool ok;
        const char* key;
    } cases[] = {
        {"http://Mirror.Example/a/b?1", true, "http://mirror.example:80"},
        {"HTTPS://mirror.example:8443", true, "https://mirror.example:8443"},
        {"https://user:pw@mirror.example/x", true, "https://mirror.example:443"},
        {"http://[::1]:8080/x", true, "http://::1:8080"},
        {"http://a.example?x=/y", true, "http://a.example:80"},
        {"ftp://mirror.example/", false, ""},
        {"http:///x", false, ""},
        {"http://h:0/", false, ""},
        {"http://h:65536/", false, ""},
        {"http://h:8x/", false, ""},
        {"http://[::1/", false, ""},
        {"mirror.example/x", false, ""},
    };
    for (const auto& c : cases) {
        const ServerOfUrl server = ServerOf(c.url);
        EXPECT_EQ(c.ok, server.ok) << c.url;
        if (c.ok) EXPECT_EQ(c.key, server.Key()) << c.url;
    }
}

TEST(ProxyRules, ProxyOfAListForEachScheme) {
    const struct {
        const char* list;
        const char* scheme;
        const char* proxy;
    } cases[] = {
        {"proxy.lan:3128", "http", "http://proxy.lan:3128"},
        {"proxy.lan:3128", "https", "http://proxy.lan:3128"},
        {"http=a:1;https=b:2", "https", "http://b:2"},
        {"http=a:1;https=b:2", "http", "http://a:1"},
        {"http=a:1", "https", ""},  // none for https: direct
        {"HTTPS=b:2 plain:3", "https", "http://b:2"},
        {"ftp=f:21;plain:3", "http", "http://plain:3"},
        {"first:1;second:2", "http", "http://first:1"},
        {"http://p:8080/", "http", "http://p:8080"},
        {"socks=s:1080", "http", ""},
        {"socks://s:1080", "http", ""},
        {"", "http", ""},
        {"http=", "http", ""},
        {"p:1/path", "http", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.proxy, ProxyForScheme(c.list, c.scheme)) << c.list << " " << c.scheme;
}

TEST(ProxyRules, BypassListEntries) {
    const struct {
        const char* url;
        const char* list;
        bool bypassed;
    } cases[] = {
        {"http://127.0.0.1:8080/", "127.0.0.1", true},
        {"http://127.0.0.1:8080/", "localhost", false},
        {"http://cdn.Example.com/", "*.example.com", true},
        {"http://example.com/", "*.example.com", false},
        {"http://a.b.example.com/", "*.EXAMPLE.com", true},
        {"http://10.1.2.3/", "10.*", true},
        {"http://intranet/", "<local>", true},
        {"http://intranet.lan/", "<local>", false},
        {"http://host:81/", "host:80", false},
        {"http://host:81/", "host:81", true},
        {"https://host/", "http://host", false},
        {"https://host/", "https://host", true},
        {"http://x.example/", "a.example; x.example", true},
        {"http://x.example/", "a.example,x.example", true},
        {"http://x.example/", "", false},
        {"http://x.example/", "*", true},
        {"http://aaaaaaaaaaaaaaaaaaaaaaaaaaaaab/", "*a*a*a*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bypassed, Bypassed(ServerOf(c.url), c.list)) << c.url << " " << c.list;
}

// The library can answer a proxy's question with the logged-on user's credentials through the
// system (SSPI), by either scheme the updater offers.
TEST(ProxyRules, LibraryAuthenticatesThroughTheSystem) {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    ASSERT_NE(nullptr, info);
    EXPECT_TRUE(info->features & CURL_VERSION_SSPI);
    EXPECT_TRUE(info->features & CURL_VERSION_NTLM);
    EXPECT_TRUE(info->features & CURL_VERSION_SPNEGO);
}

std::string HostAndPort(const std::string& url) {
    const size_t start = url.find("://");
    return start == std::string::npos ? url : url.substr(start + 3);
}

class SystemProxyTest : public ::testing::Test {
protected:
    std::string http = testenv::ServerUrl();
    std::string https = testenv::Env("KORVANE_TEST_HTTPS_URL");
    std::string proxy = testenv::Env("KORVANE_TEST_TINYPROXY");        // host:port
    std::string refusing = testenv::Env("KORVANE_TEST_REFUSING_PROXY");  // host:port
    std::string asking = testenv::Env("KORVANE_TEST_ASKING_PROXY");      // host:port, wants a password
    std::string proxyLog = testenv::Env("KORVANE_TEST_TINYPROXY_LOG");
    std::string folder = testenv::MakeTempDir("proxy");
    std::string dest = folder + "\\dest.bin";
    std::string body;
    std::string name;
    testenv::ScopedEnvironment environment;
    testenv::InternetSettings settings;
    // The TLS server's root, trusted while a case runs: its certificate is checked through the tunnel too.
    testenv::ScopedRootTrust trust{testenv::Env("KORVANE_TEST_HTTPS_CERT")};

    void SetUp() override {
        ASSERT_FALSE(http.empty() || https.empty()) << "needs the loopback servers";
        ASSERT_FALSE(proxy.empty() || refusing.empty() || asking.empty() || proxyLog.empty())
            << "needs tinyproxy (with-tinyproxy.sh)";
        for (const char* variable : testenv::ProxyVariables()) environment.Set(variable, nullptr);
        static int counter = 0;
        name = "proxied/body" + std::to_string(++counter) + ".bin";
        MakeFolders(testenv::ServedDir() + "\\proxied");
        body.resize(300000);
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 13) ^ (i >> 7));
        ASSERT_TRUE(WriteFileBytes(Served(name), body));
    }
    void TearDown() override {
        DeleteFileA(Served(name).c_str());
        DeleteFileA(dest.c_str());
        RemoveDirectoryA(folder.c_str());
    }
    static std::string Served(const std::string& relative) {
        std::string path = testenv::ServedDir() + "\\" + relative;
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }
    TransferOutcome Fetch(const std::string& server, bool resume = false, const std::string& validator = "") {
        TransferRequest request;
        request.url = server + "/" + name + "?1";
        request.destination = dest;
        request.limits = GameFileLimits(static_cast<int64_t>(body.size()));
        request.resume = resume;
        request.validator = validator;
        return Transfer(request);
    }
    // Whether the proxy's log names line within a few seconds (it writes as it goes).
    bool ProxyLogged(const std::string& line) {
        for (int wait = 0; wait < 50; ++wait) {
            if (ReadFileBytes(proxyLog).find(line) != std::string::npos) return true;
            Sleep(100);
        }
        return false;
    }
    // The same server under another name, which a bypass entry or a script can tell apart.
    static std::string ByName(const std::string& url) {
        std::string other = url;
        const size_t at = other.find("127.0.0.1");
        if (at != std::string::npos) other.replace(at, 9, "localhost");
        return other;
    }
};

// Plain requests go to the proxy whole; TLS ones through a tunnel (CONNECT), the proxy seeing only
// where to.
TEST_F(SystemProxyTest, FixedProxyCarriesPlainAndTlsRequests) {
    ASSERT_TRUE(settings.Write(testenv::InternetSettings::kProxy, proxy, "", ""));
    for (const std::string& server : {http, https}) {
        const ProxyRoute route = RouteFor(server + "/" + name);
        EXPECT_FALSE(route.fromEnvironment);
        EXPECT_EQ("http://" + proxy, route.proxy) << server;
        const TransferOutcome out = Fetch(server);
        ASSERT_TRUE(out.ok) << server << ": " << out.reason;
        EXPECT_TRUE(ReadFileBytes(dest) == body);
    }
    EXPECT_TRUE(ProxyLogged("GET " + http + "/" + name + "?1")) << ReadFileBytes(proxyLog);
    EXPECT_TRUE(ProxyLogged("CONNECT " + HostAndPort(https))) << ReadFileBytes(proxyLog);
}

// A server on the bypass list is reached directly, even where the proxy would refuse; one that is
// not goes to the proxy, whose refusal fails the transfer as the mirror's fault (the next mirror is
// tried), the reason naming the proxy (and its answer, where it gave one).
TEST_F(SystemProxyTest, BypassGoesDirectAndARefusingProxyFailsClearly) {
    ASSERT_TRUE(settings.Write(testenv::InternetSettings::kProxy, refusing, "localhost;*.example", ""));
    const ProxyRoute direct = RouteFor(ByName(http) + "/x");
    EXPECT_EQ("", direct.proxy);
    const TransferOutcome passed = Fetch(ByName(http));
    EXPECT_TRUE(passed.ok) << passed.reason;

    for (const std::string& server : {http, https}) {
        EXPECT_EQ("http://" + refusing, RouteFor(server + "/x").proxy);
        const TransferOutcome refused = Fetch(server);
        EXPECT_FALSE(refused.ok) << server;
        EXPECT_TRUE(refused.mirrorFault) << server;
        EXPECT_NE(std::string::npos, refused.reason.find("through proxy http://" + refusing))
            << server << ": " << refused.reason;
        if (server == http) EXPECT_NE(std::string::npos, refused.reason.find("403")) << refused.reason;
        DeleteFileA(dest.c_str());
    }
}

// A configuration script served by the loopback server decides per host: one name through the
// proxy, the other directly.
TEST_F(SystemProxyTest, ScriptChoosesTheProxyPerHost) {
    const std::string script = "proxied/choose.pac";
    ASSERT_TRUE(WriteFileBytes(Served(script),
                               "function FindProxyForURL(url, host) {\n"
                               "  if (host == \"localhost\") return \"DIRECT\";\n"
                               "  return \"PROXY " + proxy + "; DIRECT\";\n"
                               "}\n"));
    ASSERT_TRUE(settings.Write(testenv::InternetSettings::kDirect | testenv::InternetSettings::kScript, "", "", http + "/" + script));
    const ProxyRoute through = RouteFor(http + "/" + name);
    EXPECT_EQ("http://" + proxy, through.proxy) << through.source;
    EXPECT_NE(std::string::npos, through.source.find("script")) << through.source;
    EXPECT_EQ("", RouteFor(ByName(http) + "/" + name).proxy);

    const TransferOutcome out = Fetch(http);
    EXPECT_TRUE(out.ok) << out.reason;
    EXPECT_TRUE(ProxyLogged("GET " + http + "/" + name + "?1")) << ReadFileBytes(proxyLog);
    DeleteFileA(Served(script).c_str());
}

// A transfer broken off after 100,000 bytes continues through the proxy from there, over plain
// http (the proxy passes the range on) and through a tunnel.
TEST_F(SystemProxyTest, ResumedTransferThroughTheProxy) {
    ASSERT_TRUE(settings.Write(testenv::InternetSettings::kProxy, proxy, "", ""));
    for (const std::string& server : {http, https}) {
        DeleteFileA(dest.c_str());
        const std::string fault = "/__fault?path=/" + name + "&kind=close&arg=100000&times=1&x=";
        // Each server keeps its own faults.
        ASSERT_EQ(0, HttpDownload(server, fault.substr(1), folder + "\\answer.txt", nullptr, nullptr));
        DeleteFileA((folder + "\\answer.txt").c_str());
        const TransferOutcome first = Fetch(server);
        ASSERT_FALSE(first.ok) << server;
        ASSERT_EQ(100000, first.size) << server;
        const TransferOutcome second = Fetch(server, true, first.validator);
        ASSERT_TRUE(second.ok) << server << ": " << second.reason;
        EXPECT_EQ(206, second.status) << server;
        EXPECT_EQ(100000, second.kept) << server;
        EXPECT_TRUE(ReadFileBytes(dest) == body) << server;
    }
    EXPECT_TRUE(ProxyLogged("CONNECT " + HostAndPort(https))) << ReadFileBytes(proxyLog);
}

// A proxy the environment names comes first, as before: the settings' refusing proxy is not asked.
TEST_F(SystemProxyTest, EnvironmentProxyStillComesFirst) {
    ASSERT_TRUE(settings.Write(testenv::InternetSettings::kProxy, refusing, "", ""));
    environment.Set("http_proxy", ("http://" + proxy).c_str());
    EXPECT_TRUE(RouteFor(http + "/" + name).fromEnvironment);
    const TransferOutcome out = Fetch(http);
    EXPECT_TRUE(out.ok) << out.reason;
}

// A proxy that asks for a password is offered only what the system answers for the logged-on user
// (Negotiate or NTLM): never a password of ours in the clear, never a prompt. One that takes only a
// password then fails the transfer with its answer, naming the proxy.
TEST_F(SystemProxyTest, ProxyAskingForAPasswordGetsNoneInTheClear) {
    ASSERT_TRUE(settings.Write(testenv::InternetSettings::kProxy, asking, "", ""));
    SetTransferDiagnostics(true);
    TraceRecorder trace;
    const TransferOutcome out = Fetch(http);
    SetTransferDiagnostics(false);
    std::string lines;
    for (const std::string& line : trace.Lines()) lines += line + "\n";
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(407, out.status);
    EXPECT_NE(std::string::npos, out.reason.find("through proxy http://" + asking)) << out.reason;
    EXPECT_NE(std::string::npos, lines.find("< Proxy-Authenticate: Basic")) << lines;
    EXPECT_EQ(std::string::npos, lines.find("Proxy-Authorization: Basic")) << lines;
}

}  // namespace
