/*
 * Filters a listing of full paths down to the game's files by dropping the updater's log, previous
 * log and digest cache, compared as folded relative paths.
 */
#include "InstalledFiles.h"

#include <algorithm>
#include <iterator>

#include "DigestCache.h"
#include "Leftovers.h"
#include "LogFile.h"

std::vector<std::string> WithoutUpdaterRecords(const std::string& installDir, const std::vector<std::string>& files) {
    const std::string records[] = {FoldedPath(kLogFileName), FoldedPath(kPreviousLogFileName),
                                   FoldedPath(kDigestCacheName)};
    std::vector<std::string> game;
    game.reserve(files.size());
    for (const std::string& file : files) {
        const std::string folded = RelativeFoldedPath(installDir, file);
        // A file outside installDir keeps its whole path, folded, so it never matches a record
        // name.
        if (std::find(std::begin(records), std::end(records), folded) == std::end(records)) game.push_back(file);
    }
    return game;
}
