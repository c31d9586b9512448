// The chain engine that server certificates are judged with, over the system's certificate stores as
// they stand now. Wine's default engine reads the root store once per process and never notices a root
// added or taken out later; this one is made again once the stores' registry keys change.
#pragma once
#include <windows.h>
#include <wincrypt.h>

#include <cstdint>
#include <memory>
#include <mutex>

class TrustStores {
public:
    struct Lease {
        // Stays valid while the lease is held, also when the stores change meanwhile. Null: the system's
        // default engine (when no own one could be made).
        std::shared_ptr<void> engine;
        uint64_t generation = 0;  // grows whenever the stores changed; a verdict of an older one is stale
        HCERTCHAINENGINE Handle() const { return static_cast<HCERTCHAINENGINE>(engine.get()); }
    };
    // The engine of the process's stores as they stand now.
    static Lease Now();

private:
    TrustStores();
    Lease Current();
    // Asks to be told of the next change (each notice is told once).
    void Watch();

    std::mutex mutex_;
    HANDLE changed_ = nullptr;
    HKEY keys_[2] = {nullptr, nullptr};
    Lease lease_;
};
