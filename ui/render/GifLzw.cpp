/*
 * Decodes one GIF image's LZW codes into colour indices and hands them to a sink one at a time.
 * SubBlockBits pulls codes of the current width out of the length-prefixed sub-blocks.
 * DecodeGifLzw keeps a 4096-entry string table of prefix, suffix and first-index arrays, and it
 * rebuilds each string backwards on a stack before emitting it in order. Each clear code resets
 * the table and the code width.
 */
#include "render/GifLzw.h"

namespace SkinUI {
namespace {

const int kMaxCodeBits = 12;
const int kTableSize = 1 << kMaxCodeBits;

// Bits in the order GIF packs them: least significant first, across sub-block boundaries.
class SubBlockBits {
public:
    SubBlockBits(const unsigned char* data, size_t size, size_t pos) : data_(data), size_(size), pos_(pos) {}

    bool Read(int count, int& code) {
        while (held_ < count) {
            if (blockLeft_ == 0) {
                // A zero length byte ends the chain, so reading stops there instead of taking the
                // terminator as data.
                if (pos_ >= size_ || data_[pos_] == 0) return false;
                blockLeft_ = data_[pos_++];
            }
            if (pos_ >= size_) return false;
            // New bytes go above the held bits. A byte is added only while fewer than 12 bits are
            // held, so at most 19 bits fit easily in uint32_t.
            bits_ |= static_cast<uint32_t>(data_[pos_++]) << held_;
            held_ += 8;
            --blockLeft_;
        }
        code = static_cast<int>(bits_ & ((1u << count) - 1));
        bits_ >>= count;
        held_ -= count;
        return true;
    }

private:
    const unsigned char* data_;
    size_t size_;
    size_t pos_;
    size_t blockLeft_ = 0;
    uint32_t bits_ = 0;
    int held_ = 0;
};

struct Table {
    uint16_t prefix[kTableSize];
    unsigned char suffix[kTableSize];
    unsigned char first[kTableSize];
    // One slot more than the table, for the first index that a code equal to next pushes on top of
    // the longest chain.
    unsigned char stack[kTableSize + 1];
};

}  // namespace

void DecodeGifLzw(const unsigned char* data, size_t size, size_t pos, int minCodeSize, IGifIndexSink& sink) {
    if (minCodeSize < 2 || minCodeSize > 8) return;
    Table table;
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    for (int i = 0; i < clear; ++i) {
        table.prefix[i] = 0;
        table.suffix[i] = table.first[i] = static_cast<unsigned char>(i);
    }
    SubBlockBits bits(data, size, pos);
    int codeBits = minCodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    int code = 0;
    while (bits.Read(codeBits, code)) {
        if (code == clear) {
            codeBits = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return;
        if (previous < 0) {
            // After a clear only a plain colour index can follow.
            if (code >= clear) return;
            if (!sink.Put(static_cast<unsigned char>(code))) return;
            previous = code;
            continue;
        }
        // Only codes already in the table, or the single next one, are valid; once all 4096 slots
        // are used, a code equal to next has no slot.
        if (code > next || (code == next && next >= kTableSize)) return;
        // A code not yet in the table is the previous string followed by its own first index.
        const unsigned char firstIndex = code < next ? table.first[code] : table.first[previous];
        int length = 0;
        // For a code not yet in the table, its first index is pushed first so that it comes out
        // last.
        if (code == next) table.stack[length++] = firstIndex;
        int walk = code < next ? code : previous;
        while (walk >= clear) {
            table.stack[length++] = table.suffix[walk];
            walk = table.prefix[walk];
        }
        table.stack[length++] = static_cast<unsigned char>(walk);
        while (length > 0)
            if (!sink.Put(table.stack[--length])) return;
        if (next < kTableSize) {
            table.prefix[next] = static_cast<uint16_t>(previous);
            table.suffix[next] = firstIndex;
            // Each new entry is previous's string plus the current string's first index, and it
            // shares previous's first index.
            table.first[next] = table.first[previous];
            ++next;
            // Width grows when next fills the current range: minCodeSize 8 starts at 9 bits,
            // becomes 10 bits when next reaches 512, and stops at 12.
            if (next == (1 << codeBits) && codeBits < kMaxCodeBits) ++codeBits;
        }
        previous = code;
    }
}

}  // namespace SkinUI
