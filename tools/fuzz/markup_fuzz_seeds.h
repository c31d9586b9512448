// Starting documents for the markup fuzzer: small skins that reach every branch of the parser.
#pragma once
#include <string>
#include <vector>

std::vector<std::string> MarkupFuzzSeeds();

// Fragments the mutator splices in: markup punctuation, entities and GBK lead bytes.
std::vector<std::string> MarkupFuzzTokens();
