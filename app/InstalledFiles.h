// What of the installation folder counts as the game's.
#pragma once
#include <string>
#include <vector>

// The files that make an installation: the listing without the updater's own records (its log and
// digest cache), which a folder holds from the first start on and which say nothing of the game.
std::vector<std::string> WithoutUpdaterRecords(const std::string& installDir, const std::vector<std::string>& files);
