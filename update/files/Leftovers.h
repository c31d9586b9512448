// The files the updater itself leaves in the installation folder, and their removal. Only names of
// the updater's own making are ever deleted here, and never a file the manifest lists.
#pragma once
#include <string>
#include <unordered_set>
#include <vector>
#include "ScratchNames.h"

// A path as the system compares names: ASCII case folded, backslashes.
std::string FoldedPath(const std::string& path);
// A listing's full path relative to the installation folder, folded.
std::string RelativeFoldedPath(const std::string& installDir, const std::string& full);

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

// At the end of a successful run no planned file is left to resume: deletes the staging and partial
// files below the installation folder (X.korvane-new, and X.part where X is a staging file, a
// listed file or one of the updater's control files), unless the manifest lists the name itself.
void RemoveStagingLeftovers(const std::string& installDir, const ListedPaths& listed);
