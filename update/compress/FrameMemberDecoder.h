// Members of a compressed pack: each file one or more independent zstd frames, decoded into exactly the
// file's size while they arrive.
#pragma once
#include "MemberDecoder.h"
#include "ZstdDecoder.h"

class FrameMemberDecoder : public MemberDecoder {
public:
    bool Begin(int64_t len) override { return frames_.Start(len); }
    bool Feed(const char* data, size_t size, const Output& out) override;
    std::string End() override { return frames_.Finish(); }
    std::string Fault() const override { return frames_.OutputRefused() ? std::string() : frames_.Fault(); }

private:
    ZstdDecoder frames_{"frame"};
};
