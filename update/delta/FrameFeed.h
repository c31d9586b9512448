// The frames of a run of groups, arriving as one range of the compressed copy: each is decompressed
// on its own and handed on as its group's bytes. A frame must end exactly where the table says and
// come to exactly its group's length: the first byte past either refuses the range.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BlockIndex.h"
#include "FrameTable.h"

class FrameFeed {
public:
    // Groups [first, last) of index, whose frames frames places; out takes their bytes in order and
    // may refuse them (false), which ends the feed.
    FrameFeed(const BlockIndex& index, const FrameTable& frames, size_t first, size_t last,
              std::function<bool(const uint8_t* data, size_t size)> out);
    ~FrameFeed();
    FrameFeed(const FrameFeed&) = delete;
    FrameFeed& operator=(const FrameFeed&) = delete;

    // The next bytes of the range; false once anything is wrong (or out refused).
    bool Take(const uint8_t* data, size_t size);
    // Every frame ended where it should, at its group's length.
    bool Complete() const { return group_ == last_; }
    // The copy's bytes were wrong: asking again would not help. Fault() tells how.
    bool Damaged() const { return damaged_; }
    const std::string& Fault() const { return fault_; }

private:
    bool Damage(const std::string& fault);
    bool Start();
    // Decompresses the whole of in, which lies inside the current frame.
    bool Decode(const uint8_t* data, size_t size, bool& ended, size_t& used);

    struct Context;
    const BlockIndex& index_;
    const FrameTable& frames_;
    size_t group_;
    size_t last_;
    std::function<bool(const uint8_t*, size_t)> out_;
    std::unique_ptr<Context> context_;
    std::vector<uint8_t> buffer_;
    bool inFrame_ = false;
    uint64_t frameLeft_ = 0;  // compressed bytes of the current frame still to come
    uint64_t groupLeft_ = 0;  // its group's bytes still to come
    bool damaged_ = false;
    std::string fault_;
};
