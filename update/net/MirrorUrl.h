// Addresses of files on a mirror, built from the manifest's relative names.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// The file's relative path as a URL path: "\" becomes "/", and every byte outside the unreserved set
// (letters, digits, "-", ".", "_", "~") other than "/" is written as %XX, so "#", "?", "%", blanks and
// non-ASCII names always request the file itself.
std::string EncodeRemoteName(const std::string& name);

// The address of the file named in the manifest on a mirror written with either slash; the stamp goes
// into the query so no cache between answers with an older copy.
std::string MirrorFileUrl(const std::string& mirror, const std::string& name, int32_t unixSeconds);

// The manifest as a mirror is asked for it at now: "gameFiles.txt?time=YYYYMMDDHHMM" in local time,
// the minute stamp keeping caches from serving an old manifest.
std::string ManifestQuery(time_t now);
