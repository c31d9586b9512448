// Start parameters the cooperating programs pass on their command lines.
#pragma once
#include <string>

// What follows the first ".exe" (the end of the program's own path), or the empty text.
std::string CommandTail(const std::string& commandLine);

// The tail cut to run from its first "{" to its last "}", or the empty text.
std::string BraceParameter(const std::string& tail);

// The login program's "A-B": the tail cut to run from its first to its last digit, both sides of the
// first "-" read as decimal numbers, neither 0.
bool IsLoginParameter(const std::string& tail);
