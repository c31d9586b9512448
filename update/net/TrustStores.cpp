#include "TrustStores.h"

#include <new>

#include "DebugTrace.h"

namespace {

// Where the system keeps the stores a chain is judged by (roots, issuers, the untrusted), for the
// machine and for the user.
const wchar_t kStoresKey[] = L"Software\\Microsoft\\SystemCertificates";
// A notice that outlives the thread that asked for it (Windows 8 on); where refused, a thread's end
// is told as a change, which costs only an engine made again.
const DWORD kThreadAgnostic = 0x10000000;
const DWORD kNotices = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

struct EngineRelease {
    void operator()(void* engine) const {
        if (engine) CertFreeCertificateChainEngine(static_cast<HCERTCHAINENGINE>(engine));
    }
};

}  // namespace

TrustStores::Lease TrustStores::Now() {
    // Never freed: transfers may still judge on other threads while the process ends.
    static TrustStores* stores = new (std::nothrow) TrustStores;
    return stores ? stores->Current() : Lease();
}

TrustStores::TrustStores() {
    changed_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HKEY hives[2] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (int i = 0; i < 2; ++i)
        if (RegOpenKeyExW(hives[i], kStoresKey, 0, KEY_NOTIFY, &keys_[i]) != ERROR_SUCCESS) keys_[i] = nullptr;
}

void TrustStores::Watch() {
    if (!changed_) return;
    ResetEvent(changed_);
    for (HKEY key : keys_) {
        if (!key) continue;
        if (RegNotifyChangeKeyValue(key, TRUE, kNotices | kThreadAgnostic, changed_, TRUE) != ERROR_SUCCESS)
            RegNotifyChangeKeyValue(key, TRUE, kNotices, changed_, TRUE);
    }
}

TrustStores::Lease TrustStores::Current() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Without a way to be told of changes, every judgement reads the stores afresh.
    const bool stale = !lease_.engine || !changed_ || WaitForSingleObject(changed_, 0) == WAIT_OBJECT_0;
    if (!stale) return lease_;
    Watch();  // before the stores are read, so a change while they are read is told next time
    CERT_CHAIN_ENGINE_CONFIG config = {};
    config.cbSize = sizeof config;
    HCERTCHAINENGINE engine = nullptr;
    if (!CertCreateCertificateChainEngine(&config, &engine)) {
        DebugTrace("Transfer certificate stores cannot be read afresh (%lu), the system's engine judges\n",
                   static_cast<unsigned long>(GetLastError()));
        engine = nullptr;
    }
    lease_.engine = std::shared_ptr<void>(engine, EngineRelease());
    ++lease_.generation;
    return lease_;
}
