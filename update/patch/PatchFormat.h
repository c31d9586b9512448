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
// writes the new file strictly in order and needs three bounded zstd windows and the old copy, held in
// memory up to 128 MiB and read through a window beyond, so memory stays bounded whatever the size.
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
// An old copy up to this size is read into memory once (a patch between two builds jumps about the old
// copy hundreds of thousands of times, and a read per jump would cost more than the download it saves);
// with the streams' windows the process then needs at most about 155 MiB. A larger one is read through
// a window as the records ask.
constexpr int64_t kOldInMemoryMax = int64_t(128) << 20;

// The second kind: one zstd frame made with the old copy as its prefix (zstd's patch-from), which finds
// matches across a whole archive where the records' matching misses them. Applying it holds the old copy
// in memory as the prefix and, since a match may reach back anywhere into what the frame has written, the
// new file too; so both are bounded, and applying then needs at most about 162 MiB (80 + 80, a 1 MiB
// output buffer, a block of input and the decompressor's tables) beside the 25 MiB or so the updater
// holds anyway: a 32-bit process stays well below 256 MiB. A frame must say its content size
// (the new file's), or its window alone would bound what the decompressor keeps; and it may ask for a
// window of at most 128 MiB, what zstd's patch-from asks for files up to that size.
constexpr int64_t kPrefixPatchOldMax = int64_t(80) << 20;
constexpr int64_t kPrefixPatchNewMax = int64_t(80) << 20;
constexpr int kPrefixPatchWindowLogMax = 27;
