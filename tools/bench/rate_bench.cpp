// The download cap as the updater applies it: TRANSFERS threads fetch URL over and over through the
// transfer machinery, under a cap of CAP KiB/s (0: none), and the body bytes the transfers reported
// are sampled every second for SECONDS seconds after a warm-up second. Prints one line of
// figures and ends the process (transfers still running are cut off with it).
// Usage: rate_bench.exe URL CAP_KIB TRANSFERS SECONDS FOLDER
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BandwidthBudget.h"
#include "Transfer.h"
#include "bench_clock.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: rate_bench URL CAP_KIB TRANSFERS SECONDS FOLDER\n");
        return 2;
    }
    const std::string url = argv[1], folder = argv[5];
    const long long capKiB = atoll(argv[2]);
    const int transfers = std::max(1, atoi(argv[3]));
    const int seconds = std::max(1, atoi(argv[4]));
    BandwidthBudget& budget = BandwidthBudget::Shared();
    budget.SetCap(capKiB * 1024);

    // Counted from the transfers' own progress reports, not from the budget: a build whose transfers
    // do not draw on it measures the same way.
    std::atomic<long long> received{0};
    std::atomic<int> failures{0};
    for (int t = 0; t < transfers; ++t) {
        std::thread([&, t] {
            for (int round = 0;; ++round) {
                TransferRequest request;
                request.url = url + "?" + std::to_string(t) + "-" + std::to_string(round);
                request.destination = folder + "\\t" + std::to_string(t) + ".bin";
                request.limits = InstallerLimits();
                long long seen = 0;
                request.progress = [&received, &seen](const char*, int64_t current, int64_t, int) {
                    if (current > seen) received += current - seen;
                    seen = current;
                };
                if (!Transfer(request).ok) ++failures;
            }
        }).detach();
    }
    Sleep(1000);
    std::vector<double> perSecond;
    double at = Now();
    const double start = at;
    const long long first = received.load();
    long long last = first;
    for (int s = 0; s < seconds; ++s) {
        const double target = start + s + 1;
        while (Now() < target) Sleep(static_cast<DWORD>(std::max(1.0, (target - Now()) * 1000)));
        const double now = Now();
        const long long spent = received.load();
        perSecond.push_back((spent - last) / (now - at) / 1024);
        last = spent;
        at = now;
    }
    const double rate = (last - first) / (at - start) / 1024;
    const auto range = std::minmax_element(perSecond.begin(), perSecond.end());
    char against[48] = "no cap";
    if (capKiB) snprintf(against, sizeof against, "%+.2f %% of the cap", (rate / capKiB - 1) * 100);
    printf("cap %lld KiB/s, %d transfer(s): %.0f KiB/s over %.1f s (%s), each second %.0f..%.0f KiB/s, "
           "%d failed transfers\n",
           capKiB, transfers, rate, at - start, against, *range.first, *range.second, failures.load());
    fflush(stdout);
    ExitProcess(0);
}
