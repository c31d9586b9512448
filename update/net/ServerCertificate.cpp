// The chain's retrieval time-out is one of the extra fields.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include "ServerCertificate.h"

#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "DebugTrace.h"
#include "HttpFields.h"
#include "RedirectPolicy.h"
#include "TrustStores.h"
#include "Utf8Path.h"

namespace {

// The SSL policy's own switch for "revocation status not known" (wininet's value).
const DWORD kIgnoreRevocation = 0x00000080;
// How long the chain may spend fetching revocation lists and issuers, for all of them together: a
// firewalled revocation server must not hold a transfer for the system's default of 15 s a fetch.
const DWORD kRetrievalTimeoutMs = 5000;

struct ChainRelease {
    void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
typedef std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainRelease> Chain;

struct CertificateRelease {
    void operator()(PCCERT_CONTEXT cert) const { CertFreeCertificateContext(cert); }
};
typedef std::unique_ptr<const CERT_CONTEXT, CertificateRelease> Certificate;

std::string Hex(DWORD value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(value));
    return text;
}

// The policy's verdict in words, for the log; one it has no words for by its code.
std::string PolicyFault(DWORD error) {
    switch (static_cast<HRESULT>(error)) {
        case CERT_E_UNTRUSTEDROOT: return "not issued by a root this system trusts";
        case CERT_E_CHAINING: return "its issuer cannot be found";
        case CERT_E_EXPIRED: return "expired or not yet valid";
        case CERT_E_CN_NO_MATCH: return "made for another host name";
        case CERT_E_WRONG_USAGE: return "not made for server authentication";
        case CERT_E_REVOKED:
        case CRYPT_E_REVOKED: return "revoked";
        case TRUST_E_CERT_SIGNATURE: return "its signature does not hold";
        case CERT_E_UNTRUSTEDTESTROOT: return "issued by a test root";
        case CERT_E_ROLE: return "a leaf certificate used as an issuer";
        default: return "refused by the chain policy (" + Hex(error) + ")";
    }
}

// Whether the certificate's alternative names hold this address. An address is named only there (a
// subject's common name that reads as one does not count), and the system's policy, under Wine, would
// not look for one at all.
bool NamesAddress(PCCERT_CONTEXT cert, const std::vector<uint8_t>& address) {
    const PCERT_EXTENSION names = CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension,
                                                    cert->pCertInfo->rgExtension);
    CERT_ALT_NAME_INFO* info = nullptr;
    DWORD size = 0;
    if (!names || !CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, names->Value.pbData,
                                       names->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &size) ||
        !info)
        return false;
    bool named = false;
    for (DWORD i = 0; i < info->cAltEntry && !named; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = info->rgAltEntry[i];
        named = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == address.size() &&
                memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0;
    }
    LocalFree(info);
    return named;
}

// What was learnt of the certificates judged so far. One that passed for a host under the stores as they
// are is not judged again: a server is judged at every request, and building its chain anew for each of
// a thousand small files over one kept connection would cost more than the files. That is forgotten when
// the stores change, and one past its end is judged again. One found revoked stays refused: a revocation
// is never taken back, and Wine reports such a certificate as good once it has looked once.
class KnownVerdicts {
public:
    bool Passed(uint64_t generation, const std::string& key) {
        std::lock_guard<std::mutex> hold(mutex_);
        return generation == generation_ && passed_.count(key) != 0;
    }
    void AddPassed(uint64_t generation, const std::string& key) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (generation != generation_) passed_.clear();
        generation_ = generation;
        Insert(passed_, key);
    }
    bool Revoked(const std::string& certificate) {
        std::lock_guard<std::mutex> hold(mutex_);
        return revoked_.count(certificate) != 0;
    }
    void AddRevoked(const std::string& certificate) {
        std::lock_guard<std::mutex> hold(mutex_);
        Insert(revoked_, certificate);
    }

private:
    static void Insert(std::set<std::string>& keys, const std::string& key) {
        if (keys.size() >= kRoom) keys.clear();
        keys.insert(key);
    }

    static const size_t kRoom = 64;
    std::mutex mutex_;
    uint64_t generation_ = 0;
    std::set<std::string> passed_, revoked_;
};

KnownVerdicts& Known() {
    // Never freed: transfers may still judge on other threads while the process ends.
    static KnownVerdicts* known = new KnownVerdicts;
    return *known;
}

// The host of the request the handle is about to send (after any redirect): empty when not https.
std::string HttpsHost(CURL* curl) {
    char* url = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url || !StartsWithNoCase(url, "https://"))
        return std::string();
    std::string host;
    if (CURLU* parts = curl_url()) {
        char* found = nullptr;
        if (curl_url_set(parts, CURLUPART_URL, url, 0) == CURLUE_OK &&
            curl_url_get(parts, CURLUPART_HOST, &found, 0) == CURLUE_OK && found)
            host = found;
        curl_free(found);
        curl_url_cleanup(parts);
    }
    // An IPv6 address comes in its URL brackets.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host.empty() ? std::string("?") : host;  // "?" matches no certificate
}

}  // namespace

std::string JudgeCertificate(PCCERT_CONTEXT cert, HCERTSTORE extra, const std::string& host) {
    if (!cert) return "no certificate";
    if (host.empty()) return "no host name to check it against";
    std::vector<uint8_t> address;
    std::wstring serverName;
    if (!ParseIpAddress(host, address) && !Utf8ToWide(host, serverName)) return "no host name to check it against";

    const TrustStores::Lease stores = TrustStores::Now();
    const std::string bytes(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
    const std::string key = host + '\n' + bytes;
    if (Known().Revoked(bytes)) return PolicyFault(static_cast<DWORD>(CERT_E_REVOKED));
    if (Known().Passed(stores.generation, key) && CertVerifyTimeValidity(nullptr, cert->pCertInfo) == 0)
        return std::string();

    static LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH), const_cast<LPSTR>(szOID_SERVER_GATED_CRYPTO),
                             const_cast<LPSTR>(szOID_SGC_NETSCAPE)};
    CERT_CHAIN_PARA para = {};
    para.cbSize = sizeof para;
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
    para.RequestedUsage.Usage.cUsageIdentifier = sizeof usages / sizeof usages[0];
    para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    para.dwUrlRetrievalTimeout = kRetrievalTimeoutMs;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(stores.Handle(), cert, nullptr, extra, &para,
                                 CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT,
                                 nullptr, &built) ||
        !built)
        return "no chain could be built (" + Hex(GetLastError()) + ")";
    Chain chain(built);

    const DWORD status = chain->TrustStatus.dwErrorStatus;
    const bool revocationUnknown =
        (status & (CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION)) != 0 &&
        (status & CERT_TRUST_IS_REVOKED) == 0;
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    // Best effort: only a status that could not be learnt is let pass, never a revocation found.
    ssl.fdwChecks = revocationUnknown ? kIgnoreRevocation : 0;
    // An address is checked below, a name by the policy.
    ssl.pwszServerName = address.empty() ? &serverName[0] : nullptr;
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof policy;
    policy.dwFlags = revocationUnknown ? CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS : 0;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS verdict = {};
    verdict.cbSize = sizeof verdict;
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &verdict))
        return "the chain policy could not be applied (" + Hex(GetLastError()) + ")";
    if (verdict.dwError == static_cast<DWORD>(CERT_E_REVOKED) || verdict.dwError == static_cast<DWORD>(CRYPT_E_REVOKED))
        Known().AddRevoked(bytes);
    if (verdict.dwError != 0) return PolicyFault(verdict.dwError);
    if (!address.empty() && !NamesAddress(cert, address)) return PolicyFault(static_cast<DWORD>(CERT_E_CN_NO_MATCH));
    if (revocationUnknown)
        DebugTrace("Transfer certificate of %s: revocation status unknown (no revocation server answered), accepted\n",
                   host.c_str());
    Known().AddPassed(stores.generation, key);
    return std::string();
}

std::string JudgeServerCertificate(CURL* curl) {
    const std::string host = HttpsHost(curl);
    if (host.empty()) return std::string();
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
        session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals)
        return "no TLS connection to judge";
    PCCERT_CONTEXT remote = nullptr;
    const SECURITY_STATUS got =
        QueryContextAttributesA(static_cast<PCtxtHandle>(session->internals), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote);
    if (got != SEC_E_OK || !remote) return "the server's certificate cannot be read (" + Hex(got) + ")";
    Certificate cert(remote);
    // The certificate's own store holds what the server sent beside it: the intermediates of its chain.
    return JudgeCertificate(cert.get(), cert->hCertStore, host);
}
