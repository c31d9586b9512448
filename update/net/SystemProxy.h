// The proxy a request goes through: the one the environment names (http_proxy, https_proxy,
// all_proxy and no_proxy, which the library reads itself), else the user's Internet settings as
// WinHTTP sees them (a fixed proxy with its bypass list, an automatic configuration script,
// automatic detection). A proxy that asks who is there gets the logged-on user's credentials
// through the system (Negotiate or NTLM), never a prompt.
#pragma once
#include <curl/curl.h>
#include <string>

struct ProxyRoute {
    bool fromEnvironment = false;  // the library applies the environment's proxy itself
    std::string proxy;             // "http://host:port"; empty: a direct connection
    std::string source;            // where the choice came from, for the log
};

// The route for url's server, decided once per server ("scheme://host:port") and process, and
// logged with the URL that first took it.
ProxyRoute RouteFor(const std::string& url);

// " (through proxy http://host:port)" when a request to url goes through a proxy of the user's
// settings, else "": a failure's reason names the proxy it met.
std::string ProxyNote(const std::string& url);

// Sets the route for url on a request.
bool SetProxyOptions(CURL* curl, const std::string& url);

// Forgets the routes decided so far, so that changed settings are read again (the next run does
// so anyway).
void ForgetProxyRoutes();
