// How a changed file is brought up to date: the way expected to take the least time on the player's
// line, not the one of fewest bytes, since a delta first reads the old copy and a compressed copy must
// be decompressed. A pure function of the figures it is given, with its reason for the log.
#pragma once
#include <cstdint>
#include <string>

enum class FetchMethod { kPlain, kCompressed, kPatch, kDelta };

const char* MethodName(FetchMethod method);

struct LineFacts {
    double bytesPerSecond = 12.5e6;
    double roundTripSeconds = 0.02;
};

// What is known of one changed file's ways; a negative size: that way is not offered.
struct FileWays {
    int64_t len = 0;                  // the file itself
    int64_t compressedLen = -1;       // its compressed copy on the mirror
    double decompressBytesPerSecond = 250e6;
    // A per-version patch from the local copy, and the time to apply it (a patch decoder fills these).
    int64_t patchLen = -1;
    double patchApplySeconds = 0;
    // A delta: the bytes it would still fetch (its index included), the requests that costs one after
    // another, and its local work still to come (reading the old copy to prepare it, copying its blocks).
    int64_t deltaFetchBytes = -1;
    int deltaRoundTrips = 0;
    double deltaLocalSeconds = 0;
};

struct MethodChoice {
    FetchMethod method = FetchMethod::kPlain;
    double seconds = 0;  // expected for the chosen way
    std::string why;     // the chosen way's time against the others', for the log
};

// The quickest way. On a tie the simpler way wins (plain, then compressed, then patch), so a delta is
// taken only when it saves more than it costs.
MethodChoice ChooseMethod(const FileWays& ways, const LineFacts& line);
