// Environment variables set for a scope, with what was there put back at its end.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testenv {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // value nullptr removes the variable.
    void Set(const char* name, const char* value) {
        char old[2048];
        const DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
        saved_.push_back({name, n > 0 && n < sizeof old ? std::string(old) : std::string(), n > 0 && n < sizeof old});
        SetEnvironmentVariableA(name, value);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            SetEnvironmentVariableA(it->name, it->had ? it->value.c_str() : nullptr);
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
};

// Every variable the transfer library takes a proxy (or an exception from it) from.
inline const std::vector<const char*>& ProxyVariables() {
    static const std::vector<const char*> names = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                                   "ALL_PROXY", "no_proxy", "NO_PROXY"};
    return names;
}

}  // namespace testenv
