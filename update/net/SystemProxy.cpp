#include "SystemProxy.h"

#include <windows.h>
#include <winhttp.h>

#include <map>
#include <mutex>

#include "DebugTrace.h"
#include "ProxyRules.h"
#include "Utf8Path.h"

namespace {

// The variables the library takes a proxy from, per scheme (it reads http_proxy in lower case only).
bool EnvironmentNamesAProxy(const std::string& scheme) {
    const char* httpNames[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
    const char* httpsNames[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
    const bool https = scheme == "https";
    const char* const* names = https ? httpsNames : httpNames;
    const size_t count = https ? 4 : 3;
    for (size_t i = 0; i < count; ++i) {
        char value[8];
        // The size needed (> 1) or the length copied (> 0): either way a value is set.
        if (GetEnvironmentVariableA(names[i], value, sizeof value) > 0) return true;
    }
    return false;
}

std::string Narrow(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

// Frees what WinHTTP hands out in the settings records.
struct GlobalText {
    wchar_t* text = nullptr;
    ~GlobalText() {
        if (text) GlobalFree(text);
    }
};

// One session for the process, only to ask WinHTTP about scripts: never closed, as transfers may
// still be running on other threads while the process ends.
HINTERNET ScriptSession() {
    static HINTERNET session = WinHttpOpen(L"Korvane", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0);
    return session;
}

// The route a script (or automatic detection) gives; false when there is none to be had, and the
// fixed settings then hold, as they do for Windows' own programs.
bool RouteByScript(const ServerOfUrl& server, const std::string& url, const std::string& scriptUrl, bool detect,
                   ProxyRoute& route) {
    HINTERNET session = ScriptSession();
    std::wstring wideUrl, wideScript;
    if (!session || !Utf8ToWide(url, wideUrl) || (!scriptUrl.empty() && !Utf8ToWide(scriptUrl, wideScript)))
        return false;
    WINHTTP_AUTOPROXY_OPTIONS options = {};
    if (detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!scriptUrl.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = wideScript.c_str();
    }
    // The script's own server may ask who is there: the logged-on user answers, never a prompt.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info = {};
    if (!WinHttpGetProxyForUrl(session, wideUrl.c_str(), &options, &info)) {
        DebugTrace("Proxy script %s%s gave no answer for %s (error %lu)\n", scriptUrl.c_str(),
                   detect ? " (detected)" : "", server.Key().c_str(), GetLastError());
        return false;
    }
    GlobalText proxy{info.lpszProxy}, bypass{info.lpszProxyBypass};
    route.source = scriptUrl.empty() ? "detected script" : "script " + scriptUrl;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !Bypassed(server, Narrow(bypass.text)))
        route.proxy = ProxyForScheme(Narrow(proxy.text), server.scheme);
    return true;
}

ProxyRoute Decide(const ServerOfUrl& server, const std::string& url) {
    ProxyRoute route;
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings = {};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) {
        route.source = "no Internet settings";
        return route;
    }
    GlobalText script{settings.lpszAutoConfigUrl}, fixed{settings.lpszProxy}, bypass{settings.lpszProxyBypass};
    if ((settings.fAutoDetect || script.text) &&
        RouteByScript(server, url, Narrow(script.text), settings.fAutoDetect != FALSE, route))
        return route;
    route.source = "Internet settings";
    if (fixed.text && !Bypassed(server, Narrow(bypass.text))) route.proxy = ProxyForScheme(Narrow(fixed.text), server.scheme);
    return route;
}

std::mutex g_routesLock;
std::map<std::string, ProxyRoute>& Routes() {
    static std::map<std::string, ProxyRoute>* routes = new std::map<std::string, ProxyRoute>;
    return *routes;
}

}  // namespace

ProxyRoute RouteFor(const std::string& url) {
    const ServerOfUrl server = ServerOf(url);
    if (!server.ok) return ProxyRoute();  // the library refuses such an address anyway
    // Asked every time: a variable costs nothing to read, and one set later takes over at once.
    if (EnvironmentNamesAProxy(server.scheme)) {
        ProxyRoute route;
        route.fromEnvironment = true;
        route.source = "environment";
        std::lock_guard<std::mutex> lock(g_routesLock);
        if (Routes().emplace("environment " + server.Key(), route).second)
            DebugTrace("Proxy for %s: as the environment's variables say\n", url.c_str());
        return route;
    }
    {
        std::lock_guard<std::mutex> lock(g_routesLock);
        auto known = Routes().find(server.Key());
        if (known != Routes().end()) return known->second;
    }
    // Outside the lock: a script may take seconds to fetch, and other servers need not wait for it.
    const ProxyRoute route = Decide(server, url);
    std::lock_guard<std::mutex> lock(g_routesLock);
    if (Routes().emplace(server.Key(), route).second)
        DebugTrace("Proxy for %s: %s (%s)\n", url.c_str(), route.proxy.empty() ? "direct" : route.proxy.c_str(),
                   route.source.c_str());
    return Routes()[server.Key()];
}

std::string ProxyNote(const std::string& url) {
    const ProxyRoute route = RouteFor(url);
    return route.proxy.empty() ? std::string() : " (through proxy " + route.proxy + ")";
}

bool SetProxyOptions(CURL* curl, const std::string& url) {
    const ProxyRoute route = RouteFor(url);
    // No proxy set here leaves the library to the environment's (a handle kept for several
    // requests forgets one set before).
    if (route.fromEnvironment) return curl_easy_setopt(curl, CURLOPT_PROXY, static_cast<char*>(nullptr)) == CURLE_OK;
    if (route.proxy.empty()) return curl_easy_setopt(curl, CURLOPT_PROXY, "") == CURLE_OK;
    // ":" asks the system for the logged-on user's credentials; only the two schemes that use them
    // are offered, so no password is ever sent in the clear.
    return curl_easy_setopt(curl, CURLOPT_PROXY, route.proxy.c_str()) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM)) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":") == CURLE_OK;
}

void ForgetProxyRoutes() {
    std::lock_guard<std::mutex> lock(g_routesLock);
    Routes().clear();
}
