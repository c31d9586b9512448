// Which redirects a transfer follows. A mirror may send a request on to another server of the web,
// but never from https down to plain http (where anyone on the line could answer), and a public mirror
// never into the player's own machine or network (the updater runs elevated and a redirect must not
// make it talk to local services or a router's page on the attacker's behalf).
#pragma once
#include <curl/curl.h>
#include <cstdint>
#include <string>
#include <vector>

enum class RedirectVerdict { Follow, RefuseDowngrade, RefuseInward };
const char* RedirectVerdictText(RedirectVerdict verdict);

// An address of this machine or its networks: loopback, private, link-local, unique-local, unspecified
// (IPv4, IPv6, IPv4 inside IPv6). Anything unreadable counts as inward: it is not known to be public.
bool IsInwardAddress(const std::string& address);

// The bytes of an IPv4 (4) or IPv6 (16) address written as text, an IPv6 one with or without its URL
// brackets and zone; false when the text is no address.
bool ParseIpAddress(const std::string& text, std::vector<uint8_t>& bytes);

// from: the request that answered with the redirect and the address it reached; to: the next request
// and the address it is about to be sent to.
RedirectVerdict JudgeRedirect(const std::string& fromUrl, const std::string& fromAddress, const std::string& toUrl,
                              const std::string& toAddress);

// Judges every request of one transfer as the library is about to send it, once its connection is
// made (so the address is the one really reached, after any name lookup): the server's certificate
// (ServerCertificate.h), then the redirect that led there. Attach before each perform.
class RedirectGuard {
public:
    bool Attach(CURL* curl);
    // Why the transfer was stopped at a redirect; empty when it was not.
    const std::string& Refusal() const { return refusal_; }

private:
    static int OnRequest(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);

    CURL* curl_ = nullptr;
    std::string lastUrl_, lastAddress_, refusal_;
};
