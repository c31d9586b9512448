// Feeds the GIF decoder mutated GIF files and checks that what it counts before decoding is what it
// decodes. Usage: gif_fuzz [inputs] [seed] [GIF files to start from...]. Prints how many inputs ran
// and how they ended; a crash leaves the input that caused it in gif-fuzz-crash.bin.
// gif_fuzz --check-guard reads one byte past a block and must crash: proof the guard heap is on.
// Built for Windows it also turns every eighth input into frame bitmaps and still pictures as the
// engine does; built natively (with sanitizers) it runs the decoder alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "fuzz_random.h"
#include "render/GifReader.h"

#ifdef _WIN32
#include <windows.h>

#include "render/GifDecode.h"
#include "render/RenderEngine.h"
#elif defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The input being exercised, kept global so the crash handlers, which are given nothing about it,
// can write it out; main sets it before each call to Exercise.
std::string g_current;

// Writes g_current to gif-fuzz-crash.bin so the failing input can be replayed. It is called from
// the Windows exception filter or the sanitizer death callback, and does nothing when the file
// cannot be created.
void SaveCurrentInput() {
    FILE* f = fopen("gif-fuzz-crash.bin", "wb");
    if (!f) return;
    fwrite(g_current.data(), 1, g_current.size(), f);
    fclose(f);
    fprintf(stderr, "gif_fuzz: input saved to gif-fuzz-crash.bin (%u bytes)\n", static_cast<unsigned>(g_current.size()));
}

#ifdef _WIN32
// As the unhandled exception filter, it reports the exception code and saves the input. Returning
// EXCEPTION_EXECUTE_HANDLER lets the process end there rather than search further.
LONG WINAPI SaveCrashingInput(EXCEPTION_POINTERS* info) {
    fprintf(stderr, "gif_fuzz: exception 0x%08lX\n", info->ExceptionRecord->ExceptionCode);
    SaveCurrentInput();
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

// Small files of every block kind, so the mutations start from structure even without files.
std::vector<std::string> BuiltInSeeds() {
    // Lengths are given explicitly because these literals hold NUL bytes, which would end a plain
    // C string early.
    const std::string screen("GIF89a\x04\x00\x03\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 19);
    const std::string pixel("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x4C\x01\x00", 15);
    const std::string control("\x21\xF9\x04\x0D\x05\x00\x01\x00", 8);  // restore previous, transparent 1
    const std::string comment("\x21\xFE\x03" "abc\x00", 7);
    const std::string interlaced("\x2C\x01\x00\x01\x00\x03\x00\x03\x00\x40\x02\x04\x84\x8F\x19\x05\x00", 17);
    // The third start ends without the \x3B byte the other two end with, so files that stop early
    // are among the starts too.
    return {screen + pixel + "\x3B", screen + control + pixel + comment + control + interlaced + "\x3B",
            screen + control + interlaced + pixel + pixel};
}

// The byte values case 1 may write over one random byte of the input.
const unsigned char kInteresting[] = {0, 1, 2, 3, 4, 7, 8, 9, 12, 0x21, 0x2C, 0x3B, 0x40, 0x7F, 0x80, 0xF9, 0xFE, 0xFF};

// Takes the input by value and applies 1 to 4 edits. Each edit picks one of nine cases; cases 7
// and 8 both fall to the default single-byte insert, so that edit is twice as likely as any other.
// The position at runs from 0 to size, so inserts may land at the very end.
std::string Mutate(std::string input, Random& random, const std::vector<std::string>& seeds) {
    const int rounds = 1 + static_cast<int>(random.Below(4));
    for (int i = 0; i < rounds; ++i) {
        const size_t at = random.Below(input.size() + 1);
        switch (random.Below(9)) {
            case 0:
                if (!input.empty()) input[random.Below(input.size())] ^= static_cast<char>(1 << random.Below(8));
                break;
            case 1:
                if (!input.empty())
                    input[random.Below(input.size())] = static_cast<char>(kInteresting[random.Below(sizeof(kInteresting))]);
                break;
            case 2:  // a 16-bit field (sizes, positions, delays) set to an edge value
                if (input.size() >= 2) {
                    static const uint16_t edges[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 2048, 4096};
                    // where stays below size - 1, so where + 1 is in range. The value is stored
                    // low byte first, e.g. 0x8000 becomes 0x00 then 0x80.
                    const size_t where = random.Below(input.size() - 1);
                    const uint16_t value = edges[random.Below(sizeof(edges) / sizeof(edges[0]))];
                    input[where] = static_cast<char>(value & 0xFF);
                    input[where + 1] = static_cast<char>(value >> 8);
                }
                break;
            case 3:
                // erase clamps the count to what remains, so erasing at the end removes nothing.
                input.erase(at, random.Below(16));
                break;
            case 4:
                // Truncates to a random length from 0 to the current size, possibly leaving the
                // input empty.
                input.resize(random.Below(input.size() + 1));
                break;
            case 5: {  // a stretch repeated: more frames, longer sub-block chains
                const size_t from = random.Below(input.size() + 1);
                const std::string piece = input.substr(from, random.Below(64));
                // Usually 1 to 3 copies, but when Below(4) gives 0, up to 200. A from equal to the
                // size gives an empty piece, so nothing is inserted.
                for (size_t n = 1 + random.Below(random.Below(4) == 0 ? 200 : 3); n > 0; --n) input.insert(at, piece);
                break;
            }
            case 6: {
                const std::string& other = seeds[random.Below(seeds.size())];
                // Splices up to 127 bytes from a random seed; a start at other.size() yields an
                // empty slice.
                input.insert(at, other.substr(random.Below(other.size() + 1), random.Below(128)));
                break;
            }
            default:
                input.insert(at, 1, static_cast<char>(random.Next()));
                break;
        }
        // Capped at 1 << 18 = 262144 bytes after every edit, so repeated stretches cannot grow
        // without bound.
        if (input.size() > (1u << 18)) input.resize(1u << 18);
    }
    return input;
}

// Outcome counts for the closing report; frames sums the frames drawn over all opened inputs.
struct Tally {
    long opened = 0, notGif = 0, refused = 0, frames = 0, bitmaps = 0, stills = 0;
};

// Decodes one input every way; exits with 2 when the counted and the decoded frames disagree.
void Exercise(const unsigned char* data, size_t size, bool withBitmaps, Tally& tally) {
    int width = 0, height = 0, scanned = 0;
#ifdef _WIN32
    // Either way, scanned is a frame count taken apart from CGifDecoder, which the decoder's own
    // counts must match.
    const bool isGif = SkinUI::ScanGif(data, size, &width, &height, &scanned);
#else
    SkinUI::CGifBlocks blocks;
    const bool isGif = blocks.Start(data, size);
    SkinUI::TGifImage image;
    while (isGif && blocks.Next(image)) ++scanned;
#endif
    SkinUI::CGifDecoder decoder;
    const SkinUI::GifOpen opened = decoder.Open(data, size);
    if (opened == SkinUI::GifOpen::NotGif) {
        ++tally.notGif;
        // The scan accepting a file that the decoder calls NotGif is a disagreement and ends the
        // run with code 2. Refused inputs get no such check.
        if (isGif) fprintf(stderr, "gif_fuzz: the scan takes a file for a GIF that the decoder does not\n"), exit(2);
    } else if (opened == SkinUI::GifOpen::Refused) {
        ++tally.refused;
    } else {
        ++tally.opened;
        int drawn = 0;
        while (decoder.NextFrame()) ++drawn;
        tally.frames += drawn;
        // All three must agree: frames NextFrame produced, FrameCount, and the scanned count.
        if (drawn != decoder.FrameCount() || drawn != scanned) {
            fprintf(stderr, "gif_fuzz: %d frames counted, %d scanned, %d drawn\n", decoder.FrameCount(), scanned, drawn);
            exit(2);
        }
    }
#ifdef _WIN32
    if (!withBitmaps) return;
    SkinUI::TGifFrames frames;
    if (SkinUI::DecodeGif(data, size, frames)) {
        ++tally.bitmaps;
        // Checked only when DecodeGif succeeds: one bitmap per scanned frame and one delay per
        // bitmap.
        if (static_cast<int>(frames.frames.size()) != scanned || frames.delays.size() != frames.frames.size()) {
            fprintf(stderr, "gif_fuzz: %d frames scanned, %u bitmaps\n", scanned, static_cast<unsigned>(frames.frames.size()));
            exit(2);
        }
    }
    // Called whether or not DecodeGif succeeded.
    SkinUI::FreeGifFrames(frames);
    if (SkinUI::TImageInfo* still = SkinUI::CRenderEngine::LoadImageFromMemory(data, static_cast<int>(size))) {
        ++tally.stills;
        SkinUI::CRenderEngine::FreeImage(still);
    }
#else
    (void)withBitmaps;
    (void)width;
    (void)height;
#endif
}

// Appends the whole file to out in 4 KiB reads. A read error midway looks like the end of the file
// and still returns true.
bool ReadFile(const char* path, std::string& out) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    fclose(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Reads one byte past a 5-byte block. volatile keeps the compiler from dropping the read. If
    // the printf line appears, the guard did not catch it.
    if (argc > 1 && strcmp(argv[1], "--check-guard") == 0) {
#ifdef _WIN32
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#endif
        volatile int size = 5;
        volatile char* block = static_cast<char*>(malloc(size));
        printf("read past the block: %d\n", block[size]);
        return 0;
    }
    // The first argument is the input count and the second the seed; a non-number parses as 0.
    const long inputs = argc > 1 ? atol(argv[1]) : 200000;
    Random random{argc > 2 ? static_cast<uint32_t>(strtoul(argv[2], nullptr, 10)) : 20261213u};
    // xorshift started from zero stays zero forever, so a zero seed is replaced by 1.
    if (random.state == 0) random.state = 1;
#ifdef _WIN32
    SetUnhandledExceptionFilter(SaveCrashingInput);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
#elif defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(SaveCurrentInput);
#endif
    std::vector<std::string> seeds = BuiltInSeeds();
    // Files from the fourth argument on become extra seeds. An unreadable or empty one stops the
    // run with 2.
    for (int i = 3; i < argc; ++i) {
        std::string file;
        if (!ReadFile(argv[i], file) || file.empty()) {
            fprintf(stderr, "gif_fuzz: cannot read %s\n", argv[i]);
            return 2;
        }
        seeds.push_back(file);
    }
    Tally tally;
    const clock_t start = clock();
    for (long i = 0; i < inputs; ++i) {
        g_current = Mutate(seeds[random.Below(seeds.size())], random, seeds);
        // An exact-size copy, so that reading past the file's end hits the guard page.
        unsigned char* exact = static_cast<unsigned char*>(malloc(g_current.empty() ? 1 : g_current.size()));
        memcpy(exact, g_current.data(), g_current.size());
        // Inputs 0, 8, 16 and so on also go through the bitmap and still-picture paths on Windows.
        Exercise(exact, g_current.size(), i % 8 == 0, tally);
        free(exact);
        // A progress line every 50000 inputs, flushed so it appears at once when stdout is a pipe.
        if ((i + 1) % 50000 == 0) {
            printf("gif_fuzz: %ld inputs so far\n", i + 1);
            fflush(stdout);
        }
    }
    const double seconds = static_cast<double>(clock() - start) / CLOCKS_PER_SEC;
    printf("gif_fuzz: %ld inputs in %.1f s: %ld opened (%ld frames drawn), %ld refused, %ld not GIF; "
           "%ld decoded to bitmaps, %ld as still pictures\n",
           inputs, seconds, tally.opened, tally.frames, tally.refused, tally.notGif, tally.bitmaps, tally.stills);
    fflush(stdout);
    return 0;
}
