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

#include "root_trust.h"

int main(int argc, char** argv) {
    if (argc != 3 || (strcmp(argv[1], "add") != 0 && strcmp(argv[1], "remove") != 0 && strcmp(argv[1], "has") != 0)) {
        fprintf(stderr, "usage: trust_root add|remove|has CERT.pem\n");
        return 2;
    }
    PCCERT_CONTEXT cert = testenv::LoadCertificate(argv[2]);
    if (!cert) {
        fprintf(stderr, "trust_root: no certificate in %s\n", argv[2]);
        return 1;
    }
    int result = 1;
    if (strcmp(argv[1], "has") == 0) {
        result = testenv::RootStoreHolds(cert) ? 0 : 1;
    } else if (strcmp(argv[1], "add") == 0 ? testenv::AddRoot(cert) : testenv::RemoveRoot(cert)) {
        result = 0;
    } else {
        fprintf(stderr, "trust_root: cannot %s the certificate (%lu)\n", argv[1], GetLastError());
    }
    CertFreeCertificateContext(cert);
    return result;
}
