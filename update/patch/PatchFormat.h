// The per-version patch: how one release's file becomes the next from the old copy a player holds.
//
// A patch is a header and three zstd streams, all integers little-endian:
//   8 bytes  "KVPATCH1"
//   8 bytes  the new file's size
//   8 bytes  each: the compressed sizes of the control, difference and extra streams, in that order
// followed by the three streams back to back, exactly filling the rest of the file.
// The control stream is a list of records of three signed 64-bit numbers (add, copy, seek): add bytes
// of the difference stream are added, byte by byte and modulo 256, to as many old bytes from the old
// position on (an old position outside the old file reads as 0), then copy bytes of the extra stream
// follow as they are, and the old position moves by add + seek. The records end where the new file
// is complete; every stream must then be used up exactly. Only the first record may leave the new
// file as it is (add and copy 0): it moves the old position before anything is written.
//
// The layout is bsdiff's (so Debian's bsdiff can find the matches), its streams in zstd: applying it
// reads the old file forwards with a few seeks and writes the new one strictly in order, so memory
// stays at a few buffers and three bounded zstd windows, whatever the file's size.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr char kPatchMagic[8] = {'K', 'V', 'P', 'A', 'T', 'C', 'H', '1'};
constexpr size_t kPatchHeaderSize = 40;
constexpr size_t kPatchControlRecordSize = 24;
// Files larger than this get no patch (the publisher's matching needs about 17 times a file's size in
// memory) and a patch for a larger one is never applied.
constexpr int64_t kMaxPatchableBytes = int64_t(512) << 20;
// The largest zstd window a patch stream may ask for: 8 MiB, what zstd's levels up to 19 use. With three
// streams the applying side needs at most about 26 MiB, well inside a 32-bit process.
constexpr int kPatchWindowLogMax = 23;
