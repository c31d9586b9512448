// The server's certificate, judged by the system's own store and chain policy before a request goes out
// over a TLS connection. Windows' TLS layer refuses what fails here by itself; Wine's (and so that of a
// player on a Linux compatibility layer or a handheld PC) accepts any certificate, so without this
// anyone on the path could answer for a mirror there.
#pragma once
#include <windows.h>
#include <wincrypt.h>
#include <curl/curl.h>

#include <string>

// Empty when cert (with the other certificates in extra, the ones the server sent; may be null) chains
// to a root the system trusts, is valid now for server authentication, is not revoked, and names host
// (a DNS name or an IP address, UTF-8); otherwise why not. A revocation status that cannot be learnt
// (no revocation server given or reachable) does not refuse it, and is logged.
std::string JudgeCertificate(PCCERT_CONTEXT cert, HCERTSTORE extra, const std::string& host);

// The same for the TLS connection the handle is about to send its request over, host taken from the
// request's address. Empty also for a request that is not https.
std::string JudgeServerCertificate(CURL* curl);
