/*
 * Reads the mirror list's rollout line and places this installation in it. ParseRolloutLine checks
 * the fields into a RolloutPlan. CohortPoint hashes the release and the installation id into a
 * place in a 10000-long queue, and InsideShare compares that place with the share. SiblingMirror
 * turns a mirror address to another release's folder.
 */
#include "Rollout.h"

#include <set>

#include "DecimalCount.h"
#include "Sha256.h"

namespace {

const char kRolloutWord[] = "rollout";
const size_t kMaxFolderChars = 64;
// Positions 0..9999, so each percent of share covers 100 of them.
const uint32_t kQueueLength = 10000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool IsMirrorFolderName(const std::string& name) {
    if (name.empty() || name.size() > kMaxFolderChars || name == "." || name == "..") return false;
    for (char c : name) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

bool IsRolloutLine(const std::string& line) {
    const size_t n = sizeof kRolloutWord - 1;
    // The word must stand alone, followed by a blank or the line's end, so "rollouts" is no
    // rollout line.
    return line.compare(0, n, kRolloutWord) == 0 && (line.size() == n || IsBlank(line[n]));
}

bool ParseRolloutLine(const std::string& line, RolloutPlan& plan) {
    plan = RolloutPlan();
    if (!IsRolloutLine(line)) return false;
    std::set<std::string> seen;
    size_t at = sizeof kRolloutWord - 1;
    while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        size_t end = at;
        while (end < line.size() && !IsBlank(line[end])) ++end;
        if (end == at) break;
        const std::string field = line.substr(at, end - at);
        at = end;
        const size_t colon = field.find(':');
        // Every field, known or not, must read key:value; one without a colon makes the whole line
        // malformed.
        if (colon == std::string::npos) return false;
        const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
        if (key != "share" && key != "release" && key != "fallback") continue;  // a later updater's field
        // Two values could make two readers of one list see two different shares.
        if (!seen.insert(key).second) return false;
        int64_t share = 0;
        if (key == "share") {
            if (!ParseCount(value, share) || share > 100) return false;
            plan.share = static_cast<int>(share);
        } else if (!IsMirrorFolderName(value)) {
            return false;
        } else {
            (key == "release" ? plan.release : plan.fallback) = value;
        }
    }
    // Each of the three keys must have appeared once; "rollout share:10 release:1.0.1" fails for
    // want of a fallback.
    return seen.size() == 3 && plan.release != plan.fallback;
}

uint32_t CohortPoint(const std::string& installId, const std::string& release) {
    Sha256Stream stream;
    const std::string text = std::string(kRolloutWord) + '\n' + release + '\n' + installId;
    stream.Update(text.data(), text.size());
    const std::string hex = stream.HexDigest();
    // 48 bits of the digest: the remainder's bias is far below one position in the queue.
    uint64_t value = 0;
    // The digest's first 12 digits are read as lower-case hex.
    for (size_t i = 0; i < 12; ++i) {
        const char c = hex[i];
        value = value * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return static_cast<uint32_t>(value % kQueueLength);
}

bool InsideShare(const std::string& installId, const RolloutPlan& plan) {
    // share 10 admits positions 0..999, share 0 admits none and share 100 admits all.
    return CohortPoint(installId, plan.release) < static_cast<uint32_t>(plan.share) * (kQueueLength / 100);
}

std::string SiblingMirror(const std::string& mirror, const std::string& folder) {
    const size_t scheme = mirror.find("://");
    if (scheme == std::string::npos || mirror.empty() || mirror.back() != '/') return std::string();
    const size_t hostEnd = mirror.find('/', scheme + 3);
    // The search starts before the trailing slash, so it finds the slash that opens the last
    // folder.
    const size_t last = mirror.rfind('/', mirror.size() - 2);
    // The slash before the last folder must lie in the path, not be the one that ends the host.
    if (hostEnd == std::string::npos || last == std::string::npos || last < hostEnd || last + 1 >= mirror.size() - 1)
        return std::string();
    return mirror.substr(0, last + 1) + folder + "/";
}
