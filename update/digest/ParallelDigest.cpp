/*
 * Splits the digest work across threads that take indexes from one shared atomic counter. Each
 * thread hashes with its own Md5Digester and writes only its own result slots. The calling thread
 * works too, so everything is digested even when no extra thread could be started.
 */
#include "ParallelDigest.h"

#include <windows.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include "FileUtils.h"
#include "Md5OfFile.h"

unsigned DigestThreadCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max(1u, std::min<unsigned>(info.dwNumberOfProcessors, kMaxDigestThreads));
}

std::vector<std::string> DigestFiles(const std::vector<std::string>& paths, const std::vector<int64_t>& sizes,
                                     unsigned threads) {
    std::vector<std::string> digests(paths.size());
    std::vector<size_t> order(paths.size());
    std::iota(order.begin(), order.end(), 0);
    // Biggest first, and stable_sort keeps the given order among equal sizes. A sizes vector of
    // another length leaves the given order.
    if (sizes.size() == paths.size())
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });

    std::atomic<size_t> next{0};
    auto work = [&] {
        Md5Digester digester;
        for (size_t at = next++; at < order.size(); at = next++) digests[order[at]] = digester.OfFile(paths[order[at]]);
    };
    // No more threads than files. With no paths, the caller's own pass finds nothing and an empty
    // result comes back.
    threads = static_cast<unsigned>(std::min<size_t>(threads, paths.size()));
    std::vector<std::thread> pool;
    try {
        for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    } catch (const std::exception&) {
        // Fewer threads than asked only costs time: this one and those started share the work.
    }
    work();
    // Joining before the return makes every slot written by the other threads visible here.
    for (std::thread& t : pool) t.join();
    return digests;
}
