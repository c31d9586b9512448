// The address of a pack on a mirror.
#pragma once
#include <string>

// Without the time stamp every file request carries: a pack's name is its digest, so any copy a
// cache holds under it is the right one, and a CDN may keep it for ever.
std::string PackUrl(const std::string& mirror, const std::string& pack);
