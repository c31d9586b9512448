// A release published to a share of the players first. The mirror list carries one line
//   rollout share:10 release:1.0.1 fallback:1.0.0
// beside its mirror addresses (so the list's signature covers it): the share in percent, the new
// release's mirror folder (its identity, which the mirrors' addresses end in) and the folder of the
// release that players outside the share keep. Updaters that know no rollout skip the line, which is
// no address.
#pragma once
#include <cstdint>
#include <string>

struct RolloutPlan {
    int share = 100;          // percent of the installations inside, 0..100
    std::string release;      // the new release's mirror folder
    std::string fallback;     // the mirror folder of the release the others keep
};

// A plain mirror folder name, safe as one segment of an address: 1 to 64 of letters, digits, ".",
// "_" and "-", and neither "." nor "..".
bool IsMirrorFolderName(const std::string& name);

// True for a line meant as the rollout line (it starts with the word "rollout"), well formed or not.
bool IsRolloutLine(const std::string& line);
// False when the line is not a well-formed rollout line: share missing or not a whole number from 0
// to 100, a folder missing or not a plain folder name, a field given twice, both folders the same.
bool ParseRolloutLine(const std::string& line, RolloutPlan& plan);

// The installation's place in the release's queue, 0..9999: the same for the same id and release on
// every run, and unrelated between releases, so the same players are not always the first.
uint32_t CohortPoint(const std::string& installId, const std::string& release);
// Inside: the first share percent of the queue. A larger share keeps everyone a smaller one held.
bool InsideShare(const std::string& installId, const RolloutPlan& plan);

// The mirror's address with its last folder swapped for folder ("https://cdn/files/1.0.1/" to
// "https://cdn/files/1.0.0/"); empty when the address does not end in a folder of its own.
std::string SiblingMirror(const std::string& mirror, const std::string& folder);
