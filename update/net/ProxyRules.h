// Reading the user's proxy settings as Windows writes them: which proxy of a list serves a scheme,
// and whether a server is on the list of those reached directly.
#pragma once
#include <string>

// The parts of a URL a proxy is chosen by; scheme and host in lower case, port as given or the
// scheme's default. ok is false for anything that is not an http or https URL with a host.
struct ServerOfUrl {
    bool ok = false;
    std::string scheme;
    std::string host;  // without the brackets of an IPv6 address
    int port = 0;
    // "scheme://host:port": requests to it take one route.
    std::string Key() const;
};
ServerOfUrl ServerOf(const std::string& url);

// The proxy for scheme in a list as Windows keeps it: "host:port" for every scheme, or entries
// "scheme=host:port" apart by ";" or blanks (the first of several proxies for a scheme, the first
// plain entry when none names the scheme). As "http://host:port", or "" when the list names none
// for that scheme (a SOCKS entry is none: it is not an HTTP proxy).
std::string ProxyForScheme(const std::string& list, const std::string& scheme);

// Whether the server is reached directly by the bypass list: entries apart by ";", "," or blanks,
// matched against the host (and "host:port") without letter case, "*" standing for any run of
// characters, an entry's own "scheme://" naming the scheme it is for; "<local>" takes every host
// name without a dot.
bool Bypassed(const ServerOfUrl& server, const std::string& bypassList);
