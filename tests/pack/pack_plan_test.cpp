// Which ranges of which packs are asked for: joining across gaps, cutting long runs, files whose
// place cannot be used.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "PackPlan.h"

namespace {

// "a:0+10 a:30+5": files in pack a at offset 0 (10 bytes) and 30 (5 bytes); ids count from 0.
std::vector<PackedFile> Files(const std::string& text) {
    // Each word is one file, for example "a:30+5" gives pack "a", offset 30 and length 5; strtoll
    // stops at the first non-digit, so the offset ends at '+'.
    std::vector<PackedFile> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        PackedFile f;
        // Ids follow the order of the list, so a plan's member ids can be checked against the
        // position of each word in the case text.
        f.id = out.size();
        // The pack name is everything before the colon, so ":0+5" gives an empty pack name, and
        // "a:5+-3" gives a length of -3; the test uses both as unusable places.
        const size_t colon = word.find(':'), plus = word.find('+');
        f.pack = word.substr(0, colon);
        f.offset = std::strtoll(word.c_str() + colon + 1, nullptr, 10);
        f.len = std::strtoll(word.c_str() + plus + 1, nullptr, 10);
        out.push_back(f);
    }
    return out;
}

// "a:0+40[0,1] b:0+5[2]": each run as pack, offset, length and its files' ids; "loose[3]" last.
std::string Shown(const PackPlan& plan) {
    std::string out;
    for (const PackRun& r : plan.runs) {
        // The separator goes only between runs, so a plan with one run shows no leading space.
        out += (out.empty() ? "" : " ") + r.pack + ":" + std::to_string(r.offset) + "+" + std::to_string(r.length) + "[";
        for (size_t i = 0; i < r.members.size(); ++i) out += (i ? "," : "") + std::to_string(r.members[i].id);
        out += "]";
    }
    if (!plan.loose.empty()) {
        // Loose files come after all runs, with a separator only when a run was shown before them;
        // a plan with neither shows as an empty string.
        out += (out.empty() ? "loose[" : " loose[");
        for (size_t i = 0; i < plan.loose.size(); ++i) out += (i ? "," : "") + std::to_string(plan.loose[i]);
        out += "]";
    }
    return out;
}

// Each case gives the files, the join gap, the number of transfers, the expected runs in order and
// the gap bytes fetched; for "gap up to the limit joined" the hole from 10 to 30 is 20 bytes,
// equal to the limit, so one run a:0+40 fetches 20 gap bytes, while a hole of 21 splits the run.
TEST(PackPlan, JoinsAcrossSmallGapsAndCutsLongRuns) {
    const struct {
        const char* what;
        const char* files;
        int64_t gap;
        int transfers;
        const char* runs;
        int64_t gapBytes;
    } cases[] = {
        {"neighbours, one transfer", "a:0+10 a:10+10 a:20+10", 100, 1, "a:0+30[0,1,2]", 0},
        {"offset order, whatever the list's", "a:20+10 a:0+10 a:10+10", 100, 1, "a:0+30[1,2,0]", 0},
        {"gap up to the limit joined", "a:0+10 a:30+10", 20, 1, "a:0+40[0,1]", 20},
        {"gap past the limit asked apart", "a:0+10 a:31+10", 20, 1, "a:0+10[0] a:31+10[1]", 0},
        {"no gap allowed", "a:0+10 a:10+10 a:21+10", 0, 1, "a:0+20[0,1] a:21+10[2]", 0},
        {"packs never joined", "a:0+10 b:10+10", 1000, 1, "a:0+10[0] b:10+10[1]", 0},
        {"longest run first", "a:0+10 b:0+30", 0, 1, "b:0+30[1] a:0+10[0]", 0},
        {"cut into four shares", "a:0+10 a:10+10 a:20+10 a:30+10 a:40+10 a:50+10 a:60+10 a:70+10", 0, 4,
         "a:0+20[0,1] a:20+20[2,3] a:40+20[4,5] a:60+20[6,7]", 0},
        {"a cut drops the gap where it falls", "a:0+10 a:50+10", 100, 4, "a:0+10[0] a:50+10[1]", 0},
        {"one file is never cut", "a:0+100", 0, 4, "a:0+100[0]", 0},
        {"runs within their share stay whole", "a:0+10 a:10+10 b:0+10 b:10+10 c:0+10 c:10+10 d:0+10 d:10+10", 0, 4,
         "a:0+20[0,1] b:0+20[2,3] c:0+20[4,5] d:0+20[6,7]", 0},
        {"more than two shares is cut though every transfer has a run",
         "a:0+10 a:10+10 a:20+10 a:30+10 a:40+10 a:50+10 a:60+10 a:70+10 b:0+10 c:0+10 d:0+10", 0, 4,
         "a:0+40[0,1,2,3] a:40+40[4,5,6,7] b:0+10[8] c:0+10[9] d:0+10[10]", 0},
        {"the long pack is cut, the short ones kept",
         "a:0+10 a:10+10 a:20+10 a:30+10 a:40+10 a:50+10 b:0+10 c:0+10", 0, 4,
         "a:0+30[0,1,2] a:30+30[3,4,5] b:0+10[6] c:0+10[7]", 0},
        {"cut nearest the middle of the bytes", "a:0+90 a:90+10 a:100+10 a:110+10", 0, 2,
         "a:0+90[0] a:90+30[1,2,3]", 0},
        {"overlapping place fetched on its own", "a:0+10 a:5+10 a:10+10", 0, 1, "a:0+20[0,2] loose[1]", 0},
        {"same offset twice", "a:0+10 a:0+10", 0, 1, "a:0+10[0] loose[1]", 0},
        {"unusable places", "a:-1+10 a:0+0 a:5+-3 :0+5 a:9223372036854775800+10 a:0+4", 0, 1,
         "a:0+4[5] loose[0,1,2,3,4]", 0},
        {"nothing to plan", "", 0, 4, "", 0},
    };
    // For "cut nearest the middle of the bytes" the 120 bytes have their middle at 60, and of the
    // file boundaries 90, 100 and 110 the nearest is 90, which gives a:0+90 and a:90+30.
    for (const auto& c : cases) {
        const PackPlan plan = PlanPackRuns(Files(c.files), c.gap, c.transfers);
        EXPECT_EQ(c.runs, Shown(plan)) << c.what;
        // Gap bytes are those fetched inside runs; a cut that falls in a gap drops it, so that
        // case expects 0.
        EXPECT_EQ(c.gapBytes, plan.gapBytes) << c.what;
    }
}

// Ten thousand 4 KiB files in three packs with a few unchanged ones between them: a handful of
// requests, and the gaps fetched stay a sliver of the files.
TEST(PackPlan, ManySmallFilesTakeFewRequestsAndLittleGap) {
    // Every 50th file from index 7 is skipped, 200 in all, leaving 9800 files and a 4096-byte hole
    // for each skipped one; with 4096 files per pack the files fill p0, p1 and the first 1808
    // slots of p2.
    std::vector<PackedFile> files;
    const int64_t size = 4096, perPack = 4096;
    for (int i = 0; i < 10000; ++i) {
        if (i % 50 == 7) continue;  // unchanged: in the pack, not wanted
        PackedFile f;
        f.id = files.size();
        f.pack = "p" + std::to_string(i / perPack);
        f.offset = (i % perPack) * size;
        f.len = size;
        files.push_back(f);
    }
    // The default gap is used with four transfers, so at least four runs must come back.
    const PackPlan plan = PlanPackRuns(files, kDefaultJoinGap, 4);
    EXPECT_GE(plan.runs.size(), 4u);
    // At most 98 runs for 9800 files, so each request carries a hundred files or more on average.
    EXPECT_LE(plan.runs.size(), files.size() / 100);
    // The gap bytes fetched must be no more than a twentieth of the wanted bytes.
    EXPECT_LE(plan.gapBytes * 20, static_cast<int64_t>(files.size()) * size);
    size_t members = 0;
    for (const PackRun& r : plan.runs) members += r.members.size();
    // The member counts must add up to the file count, and no file may be loose.
    EXPECT_EQ(files.size(), members);
    EXPECT_TRUE(plan.loose.empty());
}

// The join gap is the bytes the line carries in one request's time; for example 20 ms at
// 12,500,000 bytes/s is 0.02 × 12,500,000 = 250,000.
TEST(PackPlan, JoinGapFollowsTheMeasuredLine) {
    const struct {
        int64_t requestMs, bytesPerSecond, gap;
    } cases[] = {
        {20, 12500000, 250000},             // 20 ms at 100 Mbit/s
        {1, 1000000, 1000},                 // loopback-like request, slow disk
        {0, 12500000, kDefaultJoinGap},     // not measured
        {20, 0, kDefaultJoinGap},
        {-5, -5, kDefaultJoinGap},
        {1000, 1000000000, kMostJoinGap},   // no more than a bound, whatever the figures
        {INT64_MAX, INT64_MAX, kMostJoinGap},
    };
    // A figure of zero or below in either argument gives the default, and very large figures, up
    // to INT64_MAX in both, give kMostJoinGap rather than an overflowed product.
    for (const auto& c : cases)
        EXPECT_EQ(c.gap, JoinGapFor(c.requestMs, c.bytesPerSecond)) << c.requestMs << " ms, " << c.bytesPerSecond;
}

}  // namespace
