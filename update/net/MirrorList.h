// The mirror list a version folder serves: one address a line.
#pragma once
#include <functional>
#include <string>
#include <vector>

// An http:// or https:// address; PathIsURLA also takes file:, ftp: and the like, which must not
// be fetched from.
bool IsHttpAddress(const std::string& text);

// Sees each line of the list before it is judged as a mirror; true takes the line away from the
// mirrors (a line of other data the list carries, however long or spoilt).
using MirrorListLineClaim = std::function<bool(const std::string& line)>;

// The mirrors of the list's text, in its order: lines that are web addresses, each shorter than a
// mirror line may be and without zero bytes; what is skipped is logged.
std::vector<std::string> ParseMirrorList(const std::string& text, const MirrorListLineClaim& claim = nullptr);
