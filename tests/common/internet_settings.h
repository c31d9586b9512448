// The current user's Internet settings (the proxy Windows is set to use), written for a test and
// put back afterwards.
#pragma once
#include <windows.h>

#include <string>

#include "SystemProxy.h"

namespace testenv {

// Writes the current user's Internet settings as Windows keeps them (the record under
// Internet Settings\Connections that WinHTTP reads) and puts the old record back afterwards.
class InternetSettings {
public:
    enum Flags : DWORD { kDirect = 1, kProxy = 2, kScript = 4 };

    InternetSettings() {
        RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        DWORD size = 0, type = 0;
        if (key_ && RegQueryValueExW(key_, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
            old_.resize(size);
            had_ = RegQueryValueExW(key_, kValue, nullptr, &type, reinterpret_cast<BYTE*>(&old_[0]), &size) ==
                   ERROR_SUCCESS;
            old_.resize(size);
        }
        ForgetProxyRoutes();
    }
    ~InternetSettings() {
        if (key_) {
            if (had_)
                RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(old_.data()),
                               static_cast<DWORD>(old_.size()));
            else
                RegDeleteValueW(key_, kValue);
            RegCloseKey(key_);
        }
        ForgetProxyRoutes();
    }
    InternetSettings(const InternetSettings&) = delete;
    InternetSettings& operator=(const InternetSettings&) = delete;

    bool Write(DWORD flags, const std::string& proxy, const std::string& bypass, const std::string& script) {
        std::string record;
        auto number = [&record](DWORD v) { record.append(reinterpret_cast<const char*>(&v), sizeof v); };
        number(0x46);  // the record's kind
        number(++counter_);
        number(flags);
        for (const std::string* text : {&proxy, &bypass, &script}) {
            number(static_cast<DWORD>(text->size()));
            record += *text;
        }
        record.append(32, '\0');
        ForgetProxyRoutes();
        return key_ && RegSetValueExW(key_, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(record.data()),
                                      static_cast<DWORD>(record.size())) == ERROR_SUCCESS;
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
    static constexpr const wchar_t* kValue = L"DefaultConnectionSettings";
    HKEY key_ = nullptr;
    std::string old_;
    bool had_ = false;
    DWORD counter_ = 100;
};

}  // namespace testenv
