// Prints what link operations cost: a channel message round trip, the manager's per-call copies,
// a write with a full slot table, and one heartbeat tick. Figures only; nothing is asserted.
#include <windows.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Heartbeat.h"
#include "ProcessLink.h"

namespace {

// Averages over count calls: the elapsed performance-counter ticks times a million, divided by the
// tick frequency and by count. For example, 20000 runs taking 0.5 s print 25.0 us each. The loop
// and the std::function call are included in the figure.
void Measure(const char* what, int count, const std::function<void()>& step) {
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < count; ++i) step();
    QueryPerformanceCounter(&end);
    const double us = 1e6 * static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart / count;
    std::printf("%-44s %8d runs %10.1f us each\n", what, count, us);
}

}  // namespace

int main() {
    // The process id in the prefix keeps these channels apart from those of a running program and
    // from those of another bench run.
    const std::string prefix = "Global\\kvlinkbench-" + std::to_string(GetCurrentProcessId()) + "-";
    ProcessLink link(ProcessLink::ChannelNamesFor(prefix), false);
    link.SetRole(LinkRole::Updater);
    const std::string beat = HeartbeatText(GetCurrentProcessId(), HeartbeatTime());
    const std::string base = ProcessLink::ChannelNamesFor(prefix)[3];

    LinkChannel open;
    open.Init(base.c_str(), false, ProcessLink::kChannelDataSize, ProcessLink::kChannelSlots);
    // Exits with 1 when the channel cannot be opened; only a result of 1 counts as success.
    if (open.Open() != 1) return 1;
    Measure("open channel: write + read heartbeat", 20000, [&] {
        open.WriteMessage(beat);
        open.ReadMessage();
    });
    Measure("manager: Write + Read (per-call copies)", 2000, [&] {
        link.Write(LinkRole::Updater, beat);
        link.Read(LinkRole::Updater);
    });
    Measure("manager: one heartbeat tick", 2000, [&] { link.OnHeartbeat(); });

    std::vector<std::unique_ptr<LinkChannel>> readers;
    // Opens more readers on the same channel until Open stops returning 1, which the message below
    // takes as a full slot table. The vector keeps every opened reader held during the last
    // measurement.
    for (;;) {
        auto r = std::make_unique<LinkChannel>();
        r->Init(base.c_str(), false, ProcessLink::kChannelDataSize, ProcessLink::kChannelSlots);
        if (r->Open() != 1) break;
        readers.push_back(std::move(r));
    }
    std::printf("(%zu more readers registered: the slot table is full)\n", readers.size());
    Measure("open channel, 100 readers: write", 2000, [&] { open.WriteMessage(beat); });
    return 0;
}
