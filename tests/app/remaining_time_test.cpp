// The time-left estimate on recorded rate traces: a steady line, a step down, a stall and the
// resumption, each with the bounds the shown estimate must keep; and the texts the label shows.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

#include "ProgressDisplay.h"
#include "RemainingTime.h"
#include "TimeLeftDisplay.h"

namespace {

const int64_t kMiB = 1048576;
const int64_t kTotal = 200 * kMiB;
const int64_t kStepMs = 250;  // how often the transfers report

struct Phase {
    const char* name;
    int64_t ms;
    int64_t bytesPerSecond;
    bool bursty;       // bytes arrive in uneven lumps: a half, one, then one and a half times the rate
    int64_t settleMs;  // from this far into the phase the estimate only counts down; -1: not checked
};

struct Check {
    int64_t atMs;
    int64_t minSeconds, maxSeconds;  // -1, -1: no estimate may be shown
};

struct Trace {
    const char* name;
    std::vector<Phase> phases;
    std::vector<Check> checks;
};

// The seconds shown at every report of the trace.
std::vector<int64_t> Replay(const Trace& trace, std::vector<int64_t>* times, std::vector<bool>* steady) {
    RemainingTime eta;
    std::vector<int64_t> shown;
    int64_t now = 1000, done = 0, start = now, step = 0;
    eta.Sample(now, done);
    for (const Phase& phase : trace.phases) {
        for (int64_t t = 0; t < phase.ms; t += kStepMs, ++step) {
            int64_t lump = phase.bytesPerSecond * kStepMs / 1000;
            if (phase.bursty) lump = lump * (1 + step % 3) / 2;
            now += kStepMs;
            done += lump;
            eta.Sample(now, done);
            shown.push_back(eta.Seconds(now, kTotal - done));
            times->push_back(now - start);
            steady->push_back(phase.settleMs >= 0 && t >= phase.settleMs);
        }
    }
    return shown;
}

TEST(RemainingTime, RecordedTracesStayWithinTheirBounds) {
    const Trace traces[] = {
        {"steady 1 MiB/s",
         {{"steady", 60000, kMiB, false, 3000}},
         // 0.25 s in no rate is known yet; then the time left at 1 MiB/s, within a tenth.
         {{250, -1, -1}, {10000, 171, 209}, {30000, 153, 187}, {60000, 126, 154}}},
        {"steady, bursty arrivals",
         {{"bursty", 60000, kMiB, true, 3000}},
         {{10000, 171, 209}, {60000, 126, 154}}},
        {"step down, stall, resume",
         {{"steady", 20000, kMiB, false, 3000},
          {"step down", 30000, kMiB / 4, false, -1},
          {"stall", 10000, 0, false, -1},
          {"resume", 20000, kMiB, false, 3000}},
         {// the end of the fast phase: 180 MiB left
          {20000, 162, 198},
          // one second after the step the estimate has not leapt to the end (792 s at the new rate)
          {21000, 160, 400},
          // twenty seconds after the step: 175 MiB at 256 KiB/s
          {40000, 630, 770},
          {50000, 621, 759},
          // four seconds into the stall nothing is claimed
          {54000, -1, -1},
          {59750, -1, -1},
          // a second after bytes flow again: 171.5 MiB at 1 MiB/s, within a quarter
          {61000, 128, 215},
          {80000, 137, 168}}},
    };
    for (const Trace& trace : traces) {
        std::vector<int64_t> times;
        std::vector<bool> steady;
        const std::vector<int64_t> shown = Replay(trace, &times, &steady);
        for (const Check& check : trace.checks) {
            size_t at = 0;
            while (at < times.size() && times[at] < check.atMs) ++at;
            ASSERT_LT(at, times.size()) << trace.name << " at " << check.atMs;
            if (check.minSeconds < 0) {
                EXPECT_EQ(-1, shown[at]) << trace.name << " at " << check.atMs << " ms";
            } else {
                EXPECT_GE(shown[at], check.minSeconds) << trace.name << " at " << check.atMs << " ms";
                EXPECT_LE(shown[at], check.maxSeconds) << trace.name << " at " << check.atMs << " ms";
            }
        }
        // Settled on a steady line the estimate only counts down: no jumping back and forth.
        for (size_t i = 1; i < shown.size(); ++i) {
            if (steady[i] && steady[i - 1]) EXPECT_LE(shown[i], shown[i - 1]) << trace.name << " at " << times[i] << " ms";
        }
    }
}

TEST(RemainingTime, TheClockBetweenReportsTellsAStallAndTheEndClearsTheText) {
    ProgressDisplay display;
    TimeLeftDisplay timeLeft(display);
    timeLeft.Tick(500);
    EXPECT_EQ("", display.Take().eta);  // nothing before the transfers report
    int64_t now = 1000, done = 0;
    for (; now <= 5000; now += kStepMs, done += kMiB / 4) timeLeft.Report(now, done, kTotal);
    const std::string flowing = display.Take().eta;
    EXPECT_NE(std::string::npos, flowing.find("分钟")) << flowing;
    // The line stalls: no report comes, only the clock.
    for (int64_t tick = now; tick <= now + 4000; tick += 1000) timeLeft.Tick(tick);
    EXPECT_EQ(FormatTimeLeft(kTotal - (done - kMiB / 4), -1), display.Take().eta);
    timeLeft.Clear();
    EXPECT_EQ("", display.Take().eta);
    timeLeft.Tick(now + 5000);
    EXPECT_EQ("", display.Take().eta);
}

TEST(RemainingTime, TextsInTheSkinsLanguage) {
    const struct {
        int64_t bytes, seconds;
        const char* text;
    } cases[] = {
        {12 * kMiB + kMiB / 2, -1, "剩余 12.5 MB"},
        {kMiB, 0, "剩余 1.0 MB，不到 1 分钟"},
        {kMiB, 59, "剩余 1.0 MB，不到 1 分钟"},
        {kMiB, 60, "剩余 1.0 MB，约 1 分钟"},
        {kMiB, 61, "剩余 1.0 MB，约 2 分钟"},
        {kMiB, 3540, "剩余 1.0 MB，约 59 分钟"},
        {kMiB, 3599, "剩余 1.0 MB，约 1 小时"},
        {kMiB, 3601, "剩余 1.0 MB，约 1 小时 1 分钟"},
        {kMiB, 99 * 3600, "剩余 1.0 MB，约 99 小时"},
        {kMiB, 99 * 3600 + 60, "剩余 1.0 MB，超过 99 小时"},
        {kMiB, INT64_MAX, "剩余 1.0 MB，超过 99 小时"},
        {-5, -1, "剩余 0.0 B"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatTimeLeft(c.bytes, c.seconds)) << c.seconds;
}

}  // namespace
