/*
 * Times the file's pack bytes on the line, or their decoding when they are framed and that is
 * slower, with no round trip, and takes the pack when that is no longer than its own way.
 */
#include "PackWay.h"

#include <algorithm>
#include <cstdio>

PackWayChoice ChoosePackOrOwn(const FileWays& ways, int64_t packBytes, bool framed, const MethodChoice& own,
                              const LineFacts& line) {
    const double onLine = line.bytesPerSecond > 0 ? static_cast<double>(packBytes) / line.bytesPerSecond : 1e30;
    // Unframed bytes need no decoding.
    const double decode = !framed ? 0 : ways.decompressBytesPerSecond > 0 ? ways.len / ways.decompressBytesPerSecond : 1e30;
    const double seconds = std::max(onLine, decode);
    PackWayChoice choice;
    choice.pack = seconds <= own.seconds;
    char text[160];
    snprintf(text, sizeof text, "%s %.4f s against %s %.4f s alone", framed ? "compressed pack" : "pack", seconds,
             MethodName(own.method), own.seconds);
    choice.why = text;
    return choice;
}
