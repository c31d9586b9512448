// Where the update server lives.
#pragma once
#include <string>

#include "MirrorList.h"

// The build's server (the KORVANE_UPDATE_SERVER_BASE CMake setting), or the address in the environment
// variable KORVANE_UPDATE_SERVER when it holds an http:// or https:// address (test and staging
// servers). Never ends in a slash.
std::string UpdateServerBase();
