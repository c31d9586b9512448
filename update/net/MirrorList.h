// The mirror list a version folder serves: one address a line.
#pragma once
#include <string>
#include <vector>

// An http:// or https:// address; PathIsURLA also takes file:, ftp: and the like, which must not
// be fetched from.
bool IsHttpAddress(const std::string& text);

// The mirrors of the list's text, in its order: lines that are web addresses, each shorter than a
// mirror line may be and without zero bytes; what is skipped is logged.
std::vector<std::string> ParseMirrorList(const std::string& text);
