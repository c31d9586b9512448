// The order in which a file's attempts try the mirrors: every mirror holds the same release, and a
// file is checked against the manifest already held, so any of them may serve it. The mirror that
// served the manifest comes first; one that failed a transfer goes to the back for the rest of the run.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

class MirrorRotation {
public:
    // first leads; the others follow in list order, each once.
    void Reset(const std::string& first, const std::vector<std::string>& mirrors);

    // The mirror for a file's next attempt: the earliest in the current order among those the file
    // has tried least often. tried counts the file's attempts per mirror and is updated. Empty when
    // there are no mirrors.
    std::string Next(std::map<std::string, int>& tried) const;

    // A mirror that answered with an error status or broke a transfer.
    void MoveToBack(const std::string& mirror);

    std::vector<std::string> Order() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> order_;
};
