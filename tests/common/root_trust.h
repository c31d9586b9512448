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

// Adds the certificate as a root; false (with the system's error code set) when it cannot.
inline bool AddRoot(PCCERT_CONTEXT cert) {
    HCERTSTORE roots = OpenMachineRoots();
    if (!roots) return false;
    const bool added = CertAddCertificateContextToStore(roots, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    CertCloseStore(roots, 0);
    return added;
}

// Takes exactly this certificate out of the roots (found by its bytes, never by name); true also when
// it was not there.
inline bool RemoveRoot(PCCERT_CONTEXT cert) {
    HCERTSTORE roots = OpenMachineRoots();
    if (!roots) return false;
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(roots, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, nullptr);
    const bool gone = !found || CertDeleteCertificateFromStore(found);  // deleting frees found
    CertCloseStore(roots, 0);
    return gone;
}

class ScopedRootTrust {
public:
    explicit ScopedRootTrust(const std::string& pemPath) : cert_(LoadCertificate(pemPath)) {
        added_ = cert_ && !RootStoreHolds(cert_) && AddRoot(cert_);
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
        if (added_) RemoveRoot(cert_);
        added_ = false;
    }

private:
    PCCERT_CONTEXT cert_ = nullptr;
    bool added_ = false;
};

}  // namespace testenv
