// The files the updater itself leaves in the installation folder, and their removal. Only names of
// the updater's own making are ever deleted here, and never a file the manifest lists.
#pragma once
#include <string>
#include <unordered_set>
#include <vector>
#include "ScratchNames.h"

// Manifest paths in the form the removal compares them (ASCII case folded, backslashes): Windows
// file names ignore case.
class ListedPaths {
public:
    void Add(const std::string& relativePath);
    bool Contains(const std::string& relativePath) const;

private:
    std::unordered_set<std::string> paths_;
};

// Deletes the set-aside copies of replaced files among the installation folder's files (a listing
// of full paths); returns the other files.
std::vector<std::string> RemoveSetAsideFiles(const std::string& installDir, const std::vector<std::string>& files);

// The files that make an installation: the listing without the updater's own records (its log,
// digest cache and install id), which a folder holds from the first start on and which say nothing
// of the game.
std::vector<std::string> WithoutUpdaterRecords(const std::string& installDir, const std::vector<std::string>& files);

// At the end of a successful run no planned file is left to resume: deletes the staging and partial
// files below the installation folder (X.korvane-new, and X.part where X is a staging file, a
// listed file or one of the updater's control files), unless the manifest lists the name itself.
void RemoveStagingLeftovers(const std::string& installDir, const ListedPaths& listed);
