// Makes the Wine prefix (or Windows machine) it runs in trust a test certificate as a root, and takes
// that trust back, so a benchmark can reach a loopback HTTPS server the way a player reaches a mirror
// whose certificate chains to a system root. The updater itself gains no switch that weakens its
// checks. Needs the right to change the machine's root store (an administrator on Windows).
//   trust_root add CERT.pem      adds the certificate to the machine's "Root" store
//   trust_root remove CERT.pem   removes it again (nothing else)
//   trust_root has CERT.pem      exit code 0 when it is there
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The DER bytes of the first certificate in a PEM (or DER) file; empty when there is none.
std::vector<BYTE> ReadCertificate(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DWORD size = 0;
    if (text.empty() || !CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_ANY,
                                              nullptr, &size, nullptr, nullptr))
        return {};
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_ANY, der.data(), &size,
                              nullptr, nullptr))
        return {};
    der.resize(size);
    return der;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "add") != 0 && strcmp(argv[1], "remove") != 0 && strcmp(argv[1], "has") != 0)) {
        fprintf(stderr, "usage: trust_root add|remove|has CERT.pem\n");
        return 2;
    }
    const std::vector<BYTE> der = ReadCertificate(argv[2]);
    PCCERT_CONTEXT cert = der.empty() ? nullptr
                                      : CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                                     der.data(), static_cast<DWORD>(der.size()));
    if (!cert) {
        fprintf(stderr, "trust_root: no certificate in %s\n", argv[2]);
        return 1;
    }
    // The registry part of the store, where an added root is kept (and a removal lasts).
    HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    int result = 1;
    if (!root) {
        fprintf(stderr, "trust_root: cannot open the machine's root store (%lu)\n", GetLastError());
    } else if (strcmp(argv[1], "add") == 0) {
        if (CertAddCertificateContextToStore(root, cert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
            result = 0;
        else
            fprintf(stderr, "trust_root: cannot add the certificate (%lu)\n", GetLastError());
    } else {
        // Only the very certificate given: found by its exact bytes, never by name.
        PCCERT_CONTEXT found = CertFindCertificateInStore(root, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                          CERT_FIND_EXISTING, cert, nullptr);
        if (strcmp(argv[1], "has") == 0) {
            result = found ? 0 : 1;
            if (found) CertFreeCertificateContext(found);
        } else {
            result = !found || CertDeleteCertificateFromStore(found) ? 0 : 1;  // deleting frees found
        }
    }
    if (root) CertCloseStore(root, 0);
    CertFreeCertificateContext(cert);
    return result;
}
