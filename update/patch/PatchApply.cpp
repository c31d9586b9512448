/*
 * Rebuilds a new file from an old copy and a patch of a header and three zstd streams: control
 * records, differences and extra bytes. Each control record (add, copy, seek) adds add difference
 * bytes to the old bytes at the old position, then appends copy extra bytes unchanged, then moves
 * the old position by seek, until newLen bytes exist. PatchStream decompresses each stream from
 * its own range of the patch, OldBytes serves the old copy from memory or a window, and NewBytes
 * buffers the output and feeds the digests. All three streams must end where the new file does.
 */
#include "PatchApply.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "PatchFormat.h"
#include "PrefixPatchApply.h"
#include "WinByteFile.h"

namespace {

// Compressed bytes read per refill, for each of the three streams.
const size_t kInputSize = 64 << 10;
// Work chunk for difference and extra bytes, so a long record never needs a buffer of its size.
const size_t kChunkSize = 256 << 10;
const size_t kOldWindowSize = 1 << 20;
// Records jump around the old copy: a miss reads what it needs (at least this much), a little before it
// too, since the next record often starts just behind the last.
const int64_t kOldReadAhead = 64 << 10;
const int64_t kOldReadBehind = 4 << 10;
const size_t kOutputSize = 1 << 20;
// Old positions a record may move to: far outside any patchable file, far inside 64 bits.
const int64_t kMaxOldPosition = int64_t(1) << 40;

bool Fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

uint64_t ReadLe64(const uint8_t* p) {
    uint64_t v = 0;
    // p[0] is the lowest byte: 01 02 00 00 00 00 00 00 reads as 513.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

int64_t ReadSigned64(const uint8_t* p) {
    const uint64_t v = ReadLe64(p);
    int64_t s;
    std::memcpy(&s, &v, sizeof s);  // two's complement, without relying on the conversion
    return s;
}

// One of the patch's three streams, decompressed as it is read.
class PatchStream {
public:
    PatchStream(ByteFile& file, uint64_t begin, uint64_t length, const char* name)
        : file_(file), next_(begin), end_(begin + length), name_(name), in_(kInputSize) {}
    ~PatchStream() { ZSTD_freeDCtx(dctx_); }
    PatchStream(const PatchStream&) = delete;
    PatchStream& operator=(const PatchStream&) = delete;

    bool Open(std::string& error) {
        dctx_ = ZSTD_createDCtx();
        if (!dctx_) return Fail(error, "no memory for a decompressor");
        // A window larger than this is refused rather than allocated.
        if (ZSTD_isError(ZSTD_DCtx_setParameter(dctx_, ZSTD_d_windowLogMax, kPatchWindowLogMax)))
            return Fail(error, "decompressor refused its window limit");
        return true;
    }

    // Exactly size bytes, or false.
    bool Read(uint8_t* data, size_t size, std::string& error) {
        size_t got = 0;
        while (got < size) {
            // Past the stream's range this leaves the input empty, and the no-progress check below
            // catches it.
            if (!RefillIfEmpty(error)) return false;
            ZSTD_outBuffer out = {data + got, size - got, 0};
            const size_t before = input_.pos;
            const size_t result = ZSTD_decompressStream(dctx_, &out, &input_);
            if (ZSTD_isError(result)) return Broken(error, ZSTD_getErrorName(result));
            // No output and no input used means the compressed bytes are spent before the records
            // are.
            if (out.pos == 0 && input_.pos == before) return Broken(error, "ends before the new file is complete");
            // zstd returns 0 once a frame is complete and flushed; Finished relies on this.
            frameLeft_ = result;
            got += out.pos;
        }
        return true;
    }

    // Every compressed byte was used, its last frame is complete, and it holds nothing more.
    bool Finished(std::string& error) {
        // Asks for one more byte: input that decodes to nothing is consumed, while any output
        // means the stream holds more than was read.
        for (;;) {
            if (!RefillIfEmpty(error)) return false;
            uint8_t extra;
            ZSTD_outBuffer out = {&extra, 1, 0};
            const size_t before = input_.pos;
            const size_t result = ZSTD_decompressStream(dctx_, &out, &input_);
            if (ZSTD_isError(result)) return Broken(error, ZSTD_getErrorName(result));
            if (out.pos != 0) return Broken(error, "holds more than the new file needs");
            if (input_.pos == before) break;
            frameLeft_ = result;
        }
        // frameLeft_ starts at 1, so even an empty new file needs one complete frame in each
        // stream.
        if (input_.pos != input_.size || next_ != end_ || frameLeft_ != 0) return Broken(error, "is cut short");
        return true;
    }

private:
    bool RefillIfEmpty(std::string& error) {
        if (input_.pos < input_.size || next_ >= end_) return true;
        // At most one buffer, and never past the stream's end, since the streams lie back to back.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(in_.size(), end_ - next_));
        if (!file_.ReadAt(next_, in_.data(), n)) return Fail(error, "patch file cannot be read");
        next_ += n;
        input_ = {in_.data(), n, 0};
        return true;
    }

    bool Broken(std::string& error, const char* why) {
        error = std::string(name_) + " stream " + why;
        return false;
    }

    ByteFile& file_;
    uint64_t next_;
    uint64_t end_;
    const char* name_;
    std::vector<uint8_t> in_;
    ZSTD_inBuffer input_ = {nullptr, 0, 0};
    ZSTD_DCtx* dctx_ = nullptr;
    size_t frameLeft_ = 1;  // until a frame ends: an empty stream is no stream
};

// The old copy: in memory when it is small enough, else read through a window.
class OldBytes {
public:
    OldBytes(ByteFile& file, int64_t inMemoryMax)
        : file_(file), size_(static_cast<int64_t>(SizeOrEmpty(file))), window_(kOldWindowSize) {
        // Only a non-empty copy no larger than inMemoryMax is read whole.
        if (size_ <= 0 || size_ > inMemoryMax) return;
        whole_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size_)]);
        // Without the memory, or should the one read fail, the window reads as it goes.
        if (whole_ && !file_.ReadAt(0, whole_.get(), static_cast<size_t>(size_))) whole_.reset();
    }

    // Adds the old bytes from position at on to data; positions outside the file add nothing.
    bool AddTo(uint8_t* data, size_t size, int64_t at) {
        // Clips [at, at + size) to the file, so bytes outside it keep their difference value. at
        // stays within ±2^40, so at + size cannot overflow.
        int64_t from = std::max<int64_t>(at, 0);
        const int64_t to = std::min<int64_t>(at + static_cast<int64_t>(size), size_);
        if (whole_ && from < to) {
            Add(data + (from - at), whole_.get() + from, to - from);
            return true;
        }
        while (from < to) {
            // A miss reloads from a little before from. Example: from 100,000 to 100,100 in a
            // large file loads 65,536 bytes from 95,904.
            if (from < start_ || from >= start_ + length_) {
                start_ = std::max<int64_t>(from - kOldReadBehind, 0);
                const int64_t wanted = std::max(to - start_, kOldReadAhead);
                length_ = std::min({wanted, static_cast<int64_t>(window_.size()), size_ - start_});
                if (!file_.ReadAt(static_cast<uint64_t>(start_), window_.data(), static_cast<size_t>(length_))) {
                    // An empty window makes the next call read again rather than use stale bytes.
                    length_ = 0;
                    return false;
                }
            }
            // A range longer than the window is served over several loads.
            const int64_t n = std::min(to, start_ + length_) - from;
            Add(data + (from - at), window_.data() + (from - start_), n);
            from += n;
        }
        return true;
    }

private:
    static void Add(uint8_t* dst, const uint8_t* src, int64_t n) {
        // Adds byte by byte, wrapping modulo 256.
        for (int64_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(dst[i] + src[i]);
    }

    ByteFile& file_;
    int64_t size_;
    std::unique_ptr<uint8_t[]> whole_;
    std::vector<uint8_t> window_;
    int64_t start_ = 0;
    int64_t length_ = 0;
};

// The new file, written in order through a buffer, its bytes fed to the digests.
class NewBytes {
public:
    NewBytes(ByteFile& file, const std::vector<DigestSink*>& digests) : file_(file), digests_(digests) {
        buffer_.reserve(kOutputSize);
    }
    bool Write(const uint8_t* data, size_t size) {
        // Digests see the bytes in file order as they are accepted, before they reach the disk.
        for (DigestSink* sink : digests_) sink->Feed(data, size);
        // Flushing first keeps the file in order when a large write skips the buffer.
        if (buffer_.size() + size > kOutputSize && !Flush()) return false;
        if (size >= kOutputSize) return WriteNow(data, size);
        buffer_.insert(buffer_.end(), data, data + size);
        return true;
    }
    bool Flush() {
        const bool ok = buffer_.empty() || WriteNow(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok;
    }

private:
    bool WriteNow(const uint8_t* data, size_t size) {
        if (!file_.WriteAt(at_, data, size)) return false;
        at_ += size;
        return true;
    }
    ByteFile& file_;
    // A reference: the digest list must outlive this object, as ApplyPatch's parameter does.
    const std::vector<DigestSink*>& digests_;
    std::vector<uint8_t> buffer_;
    uint64_t at_ = 0;
};

struct Header {
    uint64_t newLen = 0;
    uint64_t streamLen[3] = {};
};

bool ReadHeader(ByteFile& patch, int64_t newLen, Header& header, std::string& error) {
    const int64_t size = patch.Size();
    if (size < static_cast<int64_t>(kPatchHeaderSize)) return Fail(error, "patch shorter than its header");
    uint8_t raw[kPatchHeaderSize];
    if (!patch.ReadAt(0, raw, sizeof raw)) return Fail(error, "patch file cannot be read");
    if (std::memcmp(raw, kPatchMagic, sizeof kPatchMagic) != 0) return Fail(error, "not a patch");
    // The new length is at byte 8 and the three stream lengths at 16, 24 and 32, all
    // little-endian.
    header.newLen = ReadLe64(raw + 8);
    if (header.newLen != static_cast<uint64_t>(newLen)) return Fail(error, "patch makes a file of another size");
    // Subtracting as it goes keeps the sum from overflowing. With 900 bytes after the header,
    // streams of 100, 500 and 300 fit exactly; 100, 500 and 400 fail at the third.
    uint64_t rest = static_cast<uint64_t>(size) - kPatchHeaderSize;
    for (int i = 0; i < 3; ++i) {
        header.streamLen[i] = ReadLe64(raw + 16 + 8 * i);
        if (header.streamLen[i] > rest) return Fail(error, "patch streams overrun the file");
        rest -= header.streamLen[i];
    }
    if (rest != 0) return Fail(error, "patch has bytes after its streams");
    return true;
}

}  // namespace

bool ApplyPatch(ByteFile& old, ByteFile& patch, int64_t newLen, ByteFile& out, const std::vector<DigestSink*>& digests,
                std::string& error, int64_t oldInMemoryMax) {
    // A bounded newLen keeps newPos and the record lengths checked below far from overflow.
    if (newLen < 0 || newLen > kMaxPatchableBytes) return Fail(error, "file too large for a patch");
    Header header;
    if (!ReadHeader(patch, newLen, header, error)) return false;
    // The streams lie back to back after the header: control, then difference, then extra.
    const uint64_t diffAt = kPatchHeaderSize + header.streamLen[0];
    PatchStream control(patch, kPatchHeaderSize, header.streamLen[0], "control");
    PatchStream diff(patch, diffAt, header.streamLen[1], "difference");
    PatchStream extra(patch, diffAt + header.streamLen[1], header.streamLen[2], "extra");
    if (!control.Open(error) || !diff.Open(error) || !extra.Open(error)) return false;

    OldBytes oldBytes(old, oldInMemoryMax);
    NewBytes newBytes(out, digests);
    std::vector<uint8_t> chunk(kChunkSize);
    int64_t newPos = 0;
    int64_t oldPos = 0;
    uint64_t records = 0;
    while (newPos < newLen) {
        uint8_t record[kPatchControlRecordSize];
        if (!control.Read(record, sizeof record, error)) return false;
        // Three signed 64-bit numbers: bytes from the difference stream, bytes from the extra
        // stream, and the move in the old copy.
        const int64_t add = ReadSigned64(record);
        const int64_t copy = ReadSigned64(record + 8);
        const int64_t seek = ReadSigned64(record + 16);
        // Every record but a first one that only moves the old position makes progress, so a stream
        // of empty records cannot spin for long.
        const bool moveOnly = add == 0 && copy == 0;
        // Written as subtractions so nothing overflows; no record may write past newLen, so the
        // loop stops exactly there.
        if (add < 0 || copy < 0 || (moveOnly && records > 0) || add > newLen - newPos || copy > newLen - newPos - add)
            return Fail(error, "control record out of bounds");
        // Bounding seek and oldPos to ±2^40 keeps oldPos + seek and AddTo's sums far inside 64
        // bits.
        if (seek < -kMaxOldPosition || seek > kMaxOldPosition) return Fail(error, "control record seeks too far");
        for (int64_t left = add; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
            if (!diff.Read(chunk.data(), n, error)) return false;
            if (!oldBytes.AddTo(chunk.data(), n, oldPos)) return Fail(error, "old copy cannot be read");
            if (!newBytes.Write(chunk.data(), n)) return Fail(error, "new file cannot be written");
            // The old position moves with the difference bytes, not with the extra bytes.
            oldPos += static_cast<int64_t>(n);
            left -= static_cast<int64_t>(n);
        }
        for (int64_t left = copy; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(chunk.size())));
            if (!extra.Read(chunk.data(), n, error)) return false;
            if (!newBytes.Write(chunk.data(), n)) return Fail(error, "new file cannot be written");
            left -= static_cast<int64_t>(n);
        }
        // Example: newLen 10 and one record (6, 4, -2) give 6 bytes added to old bytes 0 to 5 and
        // 4 extra bytes. Then newPos is 10, oldPos is 6 - 2 = 4, and the loop ends.
        newPos += add + copy;
        oldPos += seek;
        ++records;
        if (oldPos < -kMaxOldPosition || oldPos > kMaxOldPosition) return Fail(error, "control record seeks too far");
    }
    // Leftover records or bytes in any stream fail the patch even though the file is complete.
    if (!control.Finished(error) || !diff.Finished(error) || !extra.Finished(error)) return false;
    if (!newBytes.Flush()) return Fail(error, "new file cannot be written");
    return true;
}

bool ApplyPatchFiles(const std::string& oldPath, const std::string& patchPath, int64_t newLen,
                     const std::string& outPath, const std::vector<DigestSink*>& digests, std::string& error,
                     PatchKind kind) {
    // The inputs are opened before the new file is created, so a missing one returns before
    // anything is created.
    WinByteFile old(oldPath, WinByteFile::ReadExisting);
    if (!old.IsOpen()) return Fail(error, "old copy cannot be opened");
    WinByteFile patch(patchPath, WinByteFile::ReadExisting);
    if (!patch.IsOpen()) return Fail(error, "patch file cannot be opened");
    WinByteFile out(outPath, WinByteFile::CreateNew);
    if (!out.IsOpen()) return Fail(error, "new file cannot be created");
    // kZstdPrefix goes to ApplyPrefixPatch; every other kind goes to ApplyPatch with its default
    // in-memory limit for the old copy.
    const bool applied = kind == PatchKind::kZstdPrefix ? ApplyPrefixPatch(old, patch, newLen, out, digests, error)
                                                        : ApplyPatch(old, patch, newLen, out, digests, error);
    if (!applied) return false;
    // A close that fails fails the whole application, though the bytes were already written.
    if (!out.Close()) return Fail(error, "new file cannot be flushed");
    return true;
}
