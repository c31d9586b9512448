/*
 * Keeps one mutex-guarded order of mirrors. Reset builds it, Next picks from it for a file while
 * counting that file's attempts in the caller's map, MoveToBack demotes a failing mirror, and
 * Order returns a copy.
 */
#include "MirrorRotation.h"

#include <algorithm>

void MirrorRotation::Reset(const std::string& first, const std::vector<std::string>& mirrors) {
    std::lock_guard<std::mutex> lock(mutex_);
    order_.clear();
    // An empty first is skipped, and a mirror equal to first or to an earlier entry is added only
    // once.
    if (!first.empty()) order_.push_back(first);
    for (const std::string& m : mirrors)
        if (!m.empty() && std::find(order_.begin(), order_.end(), m) == order_.end()) order_.push_back(m);
}

std::string MirrorRotation::Next(std::map<std::string, int>& tried) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string* best = nullptr;
    int fewest = 0;
    for (const std::string& m : order_) {
        const auto it = tried.find(m);
        const int count = it == tried.end() ? 0 : it->second;
        // The strict "<" keeps the earliest mirror among equal counts. Example: order A,B with
        // tried {A:1} gives B; once both have 1, A comes again.
        if (!best || count < fewest) {
            best = &m;
            fewest = count;
        }
    }
    if (!best) return std::string();
    // The count lives in the caller's map, which is why Next can be const.
    ++tried[*best];
    return *best;
}

void MirrorRotation::MoveToBack(const std::string& mirror) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find(order_.begin(), order_.end(), mirror);
    if (it == order_.end()) return;
    order_.erase(it);
    order_.push_back(mirror);
}

std::vector<std::string> MirrorRotation::Order() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
}
