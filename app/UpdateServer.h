// Where the update server lives.
#pragma once
#include <string>

// The build's server (the KORVANE_UPDATE_SERVER_BASE CMake setting), or the address in the environment
// variable KORVANE_UPDATE_SERVER when it holds an http:// or https:// address (test and staging
// servers). Never ends in a slash.
std::string UpdateServerBase();

// The mirror asked when the server's list names none: UpdateServerBase() + "/qelo-pc-update/files/default/".
std::string DefaultMirror();

// An http:// or https:// address; PathIsURLA also takes file:, ftp: and the like, which must not
// be fetched from.
bool IsHttpAddress(const std::string& text);
