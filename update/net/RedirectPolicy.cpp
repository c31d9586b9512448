/*
 * Reads IPv4 and IPv6 addresses from text, sorts them into inward and public, and judges a
 * redirect by scheme and address. RedirectGuard applies this inside libcurl: Attach clears its
 * state and installs OnRequest as the pre-request callback. For each request, OnRequest checks the
 * server certificate first, then compares the request with the previous one of the same perform.
 * It keeps the last URL and address between calls and records a refusal for Refusal to report.
 */
#include "RedirectPolicy.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DebugTrace.h"
#include "ServerCertificate.h"

namespace {

// The scheme is compared without regard to case.
bool IsHttps(const std::string& url) { return url.size() >= 8 && _strnicmp(url.c_str(), "https://", 8) == 0; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Dotted decimal, exactly four parts of 0-255.
bool ParseIpv4(const std::string& text, uint8_t out[4]) {
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        int value = 0, digits = 0;
        // At most four digits are read, so a fifth digit ends the part, and the check below
        // rejects a fourth. This also stops the value from growing without bound.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + (text[at++] - '0');
            ++digits;
        }
        // Leading zeros within three digits are accepted: "010" reads as 10.
        if (digits == 0 || digits > 3 || value > 255) return false;
        out[part] = static_cast<uint8_t>(value);
    }
    // Anything after the fourth part, such as a port, rejects the text.
    return at == text.size();
}

// Groups of up to four hex digits separated by ':' (no "::").
bool ParseGroups(const std::string& text, std::vector<uint16_t>& groups) {
    // Empty text gives zero groups, so either side of "::" may be empty.
    if (text.empty()) return true;
    size_t at = 0;
    for (;;) {
        int value = 0, digits = 0, d = 0;
        // The same cap: a fifth hex digit is read only to be rejected.
        while (at < text.size() && (d = HexDigit(text[at])) >= 0 && digits < 5) {
            value = value * 16 + d;
            ++digits;
            ++at;
        }
        if (digits == 0 || digits > 4) return false;
        groups.push_back(static_cast<uint16_t>(value));
        if (at == text.size()) return true;
        if (text[at] != ':') return false;
        ++at;
    }
}

bool ParseIpv6(std::string text, uint8_t out[16]) {
    const size_t zone = text.find('%');
    if (zone != std::string::npos) text.erase(zone);
    // The zone is cut before the brackets are stripped, so "[fe80::1%eth0]" is left without its
    // closing bracket and fails.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    // A final dotted IPv4 part stands for the last two groups.
    uint8_t tail[4];
    bool dotted = false;
    const size_t lastColon = text.rfind(':');
    if (lastColon != std::string::npos && text.find('.', lastColon) != std::string::npos) {
        if (!ParseIpv4(text.substr(lastColon + 1), tail)) return false;
        text = text.substr(0, lastColon + 1) + "0:0";
        dotted = true;
    }
    std::vector<uint16_t> head, rest;
    const size_t gap = text.find("::");
    if (gap == std::string::npos) {
        // Without "::", exactly eight groups are required.
        if (!ParseGroups(text, head) || head.size() != 8) return false;
    } else {
        if (text.find("::", gap + 1) != std::string::npos) return false;
        // "::" must stand for at least one group, so the explicit groups may number at most seven.
        if (!ParseGroups(text.substr(0, gap), head) || !ParseGroups(text.substr(gap + 2), rest) ||
            head.size() + rest.size() > 7)
            return false;
        // Example: "fe80::1" gives head [fe80] and rest [1]; head is padded with zeros to seven
        // groups and 1 is appended, making eight.
        head.resize(8 - rest.size(), 0);
        head.insert(head.end(), rest.begin(), rest.end());
    }
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = static_cast<uint8_t>(head[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(head[i] & 0xff);
    }
    if (dotted) memcpy(out + 12, tail, 4);
    return true;
}

bool IsInwardIpv4(const uint8_t a[4]) {
    // Covers 0/8, 10/8, 127/8, 169.254/16, 172.16/12 (second byte 16-31), 192.168/16 and 100.64/10
    // (second byte 64-127).
    return a[0] == 0 || a[0] == 10 || a[0] == 127 || (a[0] == 169 && a[1] == 254) ||
           (a[0] == 172 && (a[1] & 0xf0) == 16) || (a[0] == 192 && a[1] == 168) ||
           (a[0] == 100 && (a[1] & 0xc0) == 64);  // shared address space behind carrier NAT
}

bool IsInwardIpv6(const uint8_t a[16]) {
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // An IPv4-mapped address, ::ffff:a.b.c.d, is judged by its IPv4 part.
    if (memcmp(a, kMapped, sizeof kMapped) == 0) return IsInwardIpv4(a + 12);
    bool zeroHead = true;
    for (int i = 0; i < 15; ++i) zeroHead = zeroHead && a[i] == 0;
    if (zeroHead && (a[15] == 0 || a[15] == 1)) return true;  // unspecified, loopback
    // fc00::/7 and fe80::/10.
    return (a[0] & 0xfe) == 0xfc ||                           // unique local
           (a[0] == 0xfe && (a[1] & 0xc0) == 0x80);           // link-local
}

}  // namespace

const char* RedirectVerdictText(RedirectVerdict verdict) {
    switch (verdict) {
        case RedirectVerdict::Follow: return "followed";
        case RedirectVerdict::RefuseDowngrade: return "refused: from https to plain http";
        case RedirectVerdict::RefuseInward: return "refused: from a public server into a local or private address";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

bool IsInwardAddress(const std::string& address) {
    uint8_t v4[4], v6[16];
    if (ParseIpv4(address, v4)) return IsInwardIpv4(v4);
    if (ParseIpv6(address, v6)) return IsInwardIpv6(v6);
    // Empty text, as when no address is known, also counts as inward.
    return true;
}

bool ParseIpAddress(const std::string& text, std::vector<uint8_t>& bytes) {
    uint8_t v4[4], v6[16];
    if (ParseIpv4(text, v4)) bytes.assign(v4, v4 + 4);
    else if (ParseIpv6(text, v6)) bytes.assign(v6, v6 + 16);
    else return false;
    return true;
}

RedirectVerdict JudgeRedirect(const std::string& fromUrl, const std::string& fromAddress, const std::string& toUrl,
                              const std::string& toAddress) {
    // The downgrade is checked first, so an https-to-http redirect into a private address is
    // reported as a downgrade.
    if (IsHttps(fromUrl) && !IsHttps(toUrl)) return RedirectVerdict::RefuseDowngrade;
    if (!IsInwardAddress(fromAddress) && IsInwardAddress(toAddress)) return RedirectVerdict::RefuseInward;
    return RedirectVerdict::Follow;
}

bool RedirectGuard::Attach(CURL* curl) {
    curl_ = curl;
    // Clearing the last request means the first request of each perform is not judged as a
    // redirect.
    lastUrl_.clear();
    lastAddress_.clear();
    refusal_.clear();
    // Both the callback and its data pointer must be set for Attach to succeed.
    return curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnRequest) == CURLE_OK &&
           curl_easy_setopt(curl, CURLOPT_PREREQDATA, this) == CURLE_OK;
}

int RedirectGuard::OnRequest(void* self, char* primaryIp, char*, int, int) {
    RedirectGuard& guard = *static_cast<RedirectGuard*>(self);
    char* current = nullptr;
    // The effective URL here is that of the request about to be sent, so redirects show up as
    // changing URLs between calls.
    curl_easy_getinfo(guard.curl_, CURLINFO_EFFECTIVE_URL, &current);
    const std::string url = current ? current : "", address = primaryIp ? primaryIp : "";
    // Nothing is sent over, and so nothing kept from, a TLS connection whose server the system would not
    // trust: this runs for every request, on a new connection and on one another transfer left open.
    const std::string certificateFault = JudgeServerCertificate(guard.curl_);
    if (!certificateFault.empty()) {
        guard.refusal_ = "server certificate refused: " + certificateFault;
        DebugTrace("Transfer %s (%s) %s\n", url.c_str(), address.c_str(), guard.refusal_.c_str());
        // Aborting here stops the request before anything is sent, and refusal_ keeps the reason.
        return CURL_PREREQFUNC_ABORT;
    }
    // Only a request with a predecessor in this perform is a redirect to judge.
    if (!guard.lastUrl_.empty()) {
        const RedirectVerdict verdict = JudgeRedirect(guard.lastUrl_, guard.lastAddress_, url, address);
        if (verdict != RedirectVerdict::Follow) {
            guard.refusal_ = std::string("redirect ") + RedirectVerdictText(verdict);
            DebugTrace("Transfer redirect from %s (%s) to %s (%s) %s\n", guard.lastUrl_.c_str(),
                       guard.lastAddress_.c_str(), url.c_str(), address.c_str(), RedirectVerdictText(verdict));
            return CURL_PREREQFUNC_ABORT;
        }
    }
    // Kept for comparison with the next request, which the library sends only when following a
    // redirect.
    guard.lastUrl_ = url;
    guard.lastAddress_ = address;
    return CURL_PREREQFUNC_OK;
}
