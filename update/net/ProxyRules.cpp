/*
 * Reads the Windows proxy settings. ServerOf splits a URL into lower-case scheme, host and port.
 * ProxyForScheme picks the proxy for a scheme from the proxy list. Bypassed checks a server
 * against the bypass list with star patterns. The helpers lower only ASCII letters and split lists
 * on a set of separators.
 */
#include "ProxyRules.h"

#include <vector>

#include "HttpFields.h"

namespace {

// Only A-Z are lowered; every other byte, non-ASCII included, stays as it is.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string text) {
    for (char& c : text) c = Lower(c);
    return text;
}

// Runs of separators yield no empty entries: "a;;b" gives "a" and "b". Setting at to end+1 after
// the last piece exceeds the size and ends the loop.
std::vector<std::string> Entries(const std::string& list, const char* separators) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find_first_of(separators, at);
        if (end == std::string::npos) end = list.size();
        if (end > at) out.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// "*" for any run of characters (also none); every other character itself, case aside. Iterative,
// with one step back to the last star: no recursion to exhaust on a hostile pattern.
bool Matches(const std::string& text, const std::string& pattern) {
    // Example: "abc" against "a*c": "a" matches, the star records resume=1, "b" fails against "c"
    // so t steps to 2 and p returns after the star, then "c" matches.
    size_t t = 0, p = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool ReadPort(const std::string& text, int& port) {
    int64_t value = 0;
    // Port 0 and anything above 65535 are rejected.
    if (!ParseCount(text, value) || value < 1 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

std::string ServerOfUrl::Key() const { return scheme + "://" + host + ":" + std::to_string(port); }

// Each early return leaves ok false, possibly with some fields already filled.
ServerOfUrl ServerOf(const std::string& url) {
    ServerOfUrl server;
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return server;
    server.scheme = Lowered(url.substr(0, colon));
    if (server.scheme != "http" && server.scheme != "https") return server;
    const size_t start = colon + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    // The last "@" ends any user part, so an "@" inside a password does not split the host.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return server;
        server.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            // After "]" only ":port" may follow; "[::1]x" is rejected.
            if (authority[close + 1] != ':') return server;
            portText = authority.substr(close + 2);
        }
    } else {
        // Without brackets the first colon splits host and port.
        const size_t portColon = authority.find(':');
        server.host = authority.substr(0, portColon);
        if (portColon != std::string::npos) portText = authority.substr(portColon + 1);
    }
    server.host = Lowered(server.host);
    if (server.host.empty()) return server;
    server.port = server.scheme == "https" ? 443 : 80;
    if (!portText.empty() && !ReadPort(portText, server.port)) return server;
    server.ok = true;
    return server;
}

std::string ProxyForScheme(const std::string& list, const std::string& scheme) {
    std::string plain, named;
    for (const std::string& entry : Entries(list, "; \t\r\n")) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) {
            if (plain.empty()) plain = entry;
        } else if (named.empty() && Lowered(entry.substr(0, equals)) == scheme) {
            named = entry.substr(equals + 1);
        }
    }
    std::string proxy = named.empty() ? plain : named;
    // Windows writes bare "host:port"; a scheme in front is allowed, but only an HTTP proxy serves.
    const size_t colon = proxy.find("://");
    if (colon != std::string::npos) {
        if (Lowered(proxy.substr(0, colon)) != "http") return std::string();
        proxy.erase(0, colon + 3);
    }
    while (!proxy.empty() && proxy.back() == '/') proxy.pop_back();
    // A proxy with a path, query, fragment or user part is not taken.
    if (proxy.empty() || proxy.find_first_of("/?#@") != std::string::npos) return std::string();
    return "http://" + proxy;
}

bool Bypassed(const ServerOfUrl& server, const std::string& bypassList) {
    if (!server.ok) return false;
    const std::string withPort = server.host + ":" + std::to_string(server.port);
    for (std::string entry : Entries(bypassList, ";, \t\r\n")) {
        if (Lowered(entry) == "<local>") {
            // The colon test keeps IPv6 hosts from counting as local names.
            if (server.host.find('.') == std::string::npos && server.host.find(':') == std::string::npos) return true;
            continue;
        }
        const size_t colon = entry.find("://");
        if (colon != std::string::npos) {
            // An entry with its own scheme applies only to servers of that scheme.
            if (Lowered(entry.substr(0, colon)) != server.scheme) continue;
            entry.erase(0, colon + 3);
        }
        // Trying both forms lets "*.example.org" and "example.org:8080" each match.
        if (Matches(server.host, entry) || Matches(withPort, entry)) return true;
    }
    return false;
}
