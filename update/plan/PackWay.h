// Whether a changed file that lies in a pack comes with the pack's range or by its own quickest way.
// The rule: in the range, which its neighbours share, the file pays no request of its own, only its
// bytes in the pack on the line (its frames in a compressed pack, or their decoding where that is
// slower); alone, it pays its own way's time, one request's round trip included. The pack wins ties.
// So a file whose compressed copy saves more bytes than the line carries in one round trip comes
// alone; in a compressed pack, where its frames are as small as that copy, the pack wins.
#pragma once
#include <cstdint>
#include <string>
#include "FetchMethod.h"

struct PackWayChoice {
    bool pack = true;
    std::string why;  // both times, for the log
};

// packBytes: the file's bytes in the pack; framed: they are zstd frames to decode into ways.len bytes;
// own: the quickest of the file's own ways (ChooseMethod).
PackWayChoice ChoosePackOrOwn(const FileWays& ways, int64_t packBytes, bool framed, const MethodChoice& own,
                              const LineFacts& line);
