// Trust in a test's own self-made certificate, as a root in the machine's "Root" store (its registry
// part, where an added root is kept), for as long as the object lives. What was there before stays: a
// certificate already trusted is not taken out at the end.
#pragma once
#include <windows.h>
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testenv {

// The (first) certificate in PEM or DER bytes; null when there is none.
inline PCCERT_CONTEXT CertificateFromText(const std::string& text) {
    DWORD size = 0;
    if (text.empty() || !CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_ANY,
                                              nullptr, &size, nullptr, nullptr))
        return nullptr;
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_ANY, der.data(), &size,
                              nullptr, nullptr))
        return nullptr;
    return CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(), size);
}

inline PCCERT_CONTEXT LoadCertificate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return CertificateFromText(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

inline HCERTSTORE OpenMachineRoots() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
}

// Whether the machine's root store holds exactly this certificate (found by its bytes, never by name).
inline bool RootStoreHolds(PCCERT_CONTEXT cert) {
    HCERTSTORE roots = cert ? OpenMachineRoots() : nullptr;
    if (!roots) return false;
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(roots, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, nullptr);
    if (found) CertFreeCertificateContext(found);
    CertCloseStore(roots, 0);
    return found != nullptr;
}

class ScopedRootTrust {
public:
    explicit ScopedRootTrust(const std::string& pemPath) : cert_(LoadCertificate(pemPath)) {
        if (!cert_ || RootStoreHolds(cert_)) return;
        if (HCERTSTORE roots = OpenMachineRoots()) {
            added_ = CertAddCertificateContextToStore(roots, cert_, CERT_STORE_ADD_NEW, nullptr) != FALSE;
            CertCloseStore(roots, 0);
        }
    }
    ~ScopedRootTrust() {
        Remove();
        if (cert_) CertFreeCertificateContext(cert_);
    }
    ScopedRootTrust(const ScopedRootTrust&) = delete;
    ScopedRootTrust& operator=(const ScopedRootTrust&) = delete;

    // Whether the certificate is trusted now (added here or before).
    bool Trusted() const { return RootStoreHolds(cert_); }
    PCCERT_CONTEXT Certificate() const { return cert_; }

    // Takes back what this object added; nothing else.
    void Remove() {
        if (!added_) return;
        added_ = false;
        HCERTSTORE roots = OpenMachineRoots();
        if (!roots) return;
        PCCERT_CONTEXT found = CertFindCertificateInStore(roots, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, cert_, nullptr);
        if (found) CertDeleteCertificateFromStore(found);  // frees found
        CertCloseStore(roots, 0);
    }

private:
    PCCERT_CONTEXT cert_ = nullptr;
    bool added_ = false;
};

}  // namespace testenv
