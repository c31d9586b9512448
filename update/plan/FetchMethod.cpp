/*
 * Turns each way's figures into expected seconds and picks the least among the offered ways,
 * starting from plain, which is always offered; the reason lists the winner's time, then each
 * other offered way's.
 */
#include "FetchMethod.h"

#include <algorithm>
#include <cstdio>

namespace {

struct Way {
    FetchMethod method;
    bool offered;
    double seconds;
};

double OnLine(int64_t bytes, const LineFacts& line) {
    // A zero or negative line speed gives 1e30 seconds, so no way can look quick on it.
    return line.bytesPerSecond > 0 ? static_cast<double>(bytes) / line.bytesPerSecond : 1e30;
}

std::string Seconds(double s) {
    char text[32];
    snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

}  // namespace

const char* MethodName(FetchMethod method) {
    switch (method) {
        case FetchMethod::kPlain: return "plain file";
        case FetchMethod::kCompressed: return "compressed copy";
        case FetchMethod::kPatch: return "patch";
        case FetchMethod::kDelta: return "delta";
    }
    return "?";
}

MethodChoice ChooseMethod(const FileWays& w, const LineFacts& line) {
    const double rtt = std::max(0.0, line.roundTripSeconds);
    // Example: a 100 MB file with a 40 MB compressed copy, on the default 12.5 MB/s line with a 20
    // ms round trip, takes 0.02 + 8 = 8.02 s plain and 0.02 + max(3.2, 0.4) = 3.22 s compressed,
    // so compressed wins.
    const double decompress = w.decompressBytesPerSecond > 0 ? w.len / w.decompressBytesPerSecond : 1e30;
    // Decompressing goes on while the copy arrives: the slower of the two sets the pace.
    const Way ways[] = {
        {FetchMethod::kPlain, true, rtt + OnLine(w.len, line)},
        {FetchMethod::kCompressed, w.compressedLen >= 0, rtt + std::max(OnLine(w.compressedLen, line), decompress)},
        {FetchMethod::kPatch, w.patchLen >= 0, rtt + OnLine(w.patchLen, line) + std::max(0.0, w.patchApplySeconds)},
        {FetchMethod::kDelta, w.deltaFetchBytes >= 0,
         std::max(0, w.deltaRoundTrips) * rtt + OnLine(w.deltaFetchBytes, line) + std::max(0.0, w.deltaLocalSeconds)},
    };
    // Only a strictly smaller time replaces the best, so on a tie the earlier way in the array
    // stays.
    const Way* best = &ways[0];
    for (const Way& way : ways)
        if (way.offered && way.seconds < best->seconds) best = &way;
    MethodChoice choice;
    choice.method = best->method;
    choice.seconds = best->seconds;
    choice.why = std::string(MethodName(best->method)) + " " + Seconds(best->seconds);
    const char* joint = " against ";
    for (const Way& way : ways) {
        if (!way.offered || &way == best) continue;
        choice.why += joint + std::string(MethodName(way.method)) + " " + Seconds(way.seconds);
        joint = ", ";
    }
    return choice;
}
