// The delta code's many checks end a step with their reason: it goes into the caller's error text
// and the step answers false.
#pragma once
#include <string>
#include <utility>

inline bool Fail(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}
