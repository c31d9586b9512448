// The switches a player adds to the updater's command line: the words outside the braces of the
// launch parameter, after the program's own path.
#pragma once
#include <string>
#include <vector>

// commandLine is the whole line, the program's path first (GetCommandLineA); what stands between
// the first "{" and the last "}" is the launch parameter and never a switch.
std::vector<std::string> SwitchesOutsideBraces(const std::string& commandLine);

// Whether word starts with prefix, ASCII letters of word compared without case (prefix is lower case).
bool StartsWithFolded(const std::string& word, const char* prefix);
