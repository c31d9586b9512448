/*
 * Walks a GIF file's blocks and composes its frames onto an RGBA canvas. CGifBlocks parses the
 * header and global colour table, then yields one TGifImage per image descriptor with the
 * disposal, delay and transparent index of the graphic control extension before it.
 * CGifDecoder::Open first runs a separate counting pass that refuses malformed or oversized files,
 * then restarts blocks_. NextFrame disposes of the previous frame, saves the canvas when the new
 * frame asks for restore, and draws through CanvasSink as DecodeGifLzw emits indices.
 */
#include "render/GifReader.h"

#include <cstring>

#include "render/GifLzw.h"

namespace SkinUI {
namespace {

// Little-endian 16-bit field, the form in which GIF stores every size and offset.
int Le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// Colour table flag and size bits, as the screen and image descriptors both pack them.
int PaletteEntries(unsigned char flags) { return (flags & 0x80) ? 2 << (flags & 7) : 0; }

// Writes an image's indices onto the canvas: rows in interlaced order when asked, pixels outside
// the canvas and the transparent index left out.
class CanvasSink : public IGifIndexSink {
public:
    CanvasSink(const TGifImage& image, unsigned char* canvas, int canvasWidth, int canvasHeight)
        : image_(image), canvas_(canvas), canvasWidth_(canvasWidth), canvasHeight_(canvasHeight) {
        // Indices past the file's table show black, as if the table went on with black entries.
        memset(colours_, 0, sizeof(colours_));
        // Every entry keeps alpha 255, so only the transparent index, which is never written, lets
        // earlier canvas pixels show through.
        for (int i = 0; i < 256; ++i) colours_[i * 4 + 3] = 255;
        for (int i = 0; i < image.paletteSize && i < 256; ++i) memcpy(colours_ + i * 4, image.palette + i * 3, 3);
        // An empty image is done at once, and Put refuses from the first index.
        done_ = image.width <= 0 || image.height <= 0;
    }

    bool Put(unsigned char index) override {
        if (done_) return false;
        const long long cx = static_cast<long long>(image_.left) + x_;
        const long long cy = static_cast<long long>(image_.top) + y_;
        // left and top are 16-bit file values and never negative, so only the far canvas edges are
        // checked, with sums in 64 bits.
        if (index != image_.transparent && cx < canvasWidth_ && cy < canvasHeight_)
            memcpy(canvas_ + (static_cast<size_t>(cy) * canvasWidth_ + static_cast<size_t>(cx)) * 4, colours_ + index * 4, 4);
        // Put returns false once the last row is written, which ends decoding of any further
        // indices.
        if (++x_ < image_.width) return true;
        x_ = 0;
        NextRow();
        return !done_;
    }

private:
    void NextRow() {
        if (!image_.interlaced) {
            done_ = ++y_ >= image_.height;
            return;
        }
        // Interlaced rows go 0, 8, 16…, then 4, 12…, then 2, 6…, then 1, 3…; height 5 gives rows
        // 0, 4, 2, 1, 3.
        static const int kStart[] = {0, 4, 2, 1};
        static const int kStep[] = {8, 8, 4, 2};
        y_ += kStep[pass_];
        // Passes whose start row is already past the height are skipped: height 1 is done after
        // row 0.
        while (y_ >= image_.height) {
            if (++pass_ > 3) {
                done_ = true;
                return;
            }
            y_ = kStart[pass_];
        }
    }

    const TGifImage& image_;
    unsigned char* canvas_;
    int canvasWidth_;
    int canvasHeight_;
    unsigned char colours_[256 * 4];
    int x_ = 0;
    int y_ = 0;
    int pass_ = 0;
    bool done_ = false;
};

}  // namespace

bool CGifBlocks::Start(const unsigned char* data, size_t size) {
    // Marked ended until the header checks pass, so Next after a failed Start returns false.
    ended_ = true;
    malformed_ = false;
    // 13 bytes are the 6-byte signature and the 7-byte logical screen descriptor.
    if (!data || size < 13 || (memcmp(data, "GIF87a", 6) != 0 && memcmp(data, "GIF89a", 6) != 0)) return false;
    data_ = data;
    size_ = size;
    width_ = Le16(data + 6);
    height_ = Le16(data + 8);
    pos_ = 13;
    globalPalette_ = nullptr;
    globalPaletteSize_ = PaletteEntries(data[10]);
    const size_t tableBytes = static_cast<size_t>(globalPaletteSize_) * 3;
    // A global table cut short ends the walk. Start still succeeds with the screen size, but Next
    // finds no images.
    ended_ = size_ - pos_ < tableBytes;
    if (!ended_ && globalPaletteSize_ > 0) globalPalette_ = data_ + pos_;
    pos_ += tableBytes;
    return true;
}

// Skips length-prefixed sub-blocks through the zero terminator; a chain that runs past the data
// ends the walk.
bool CGifBlocks::SkipSubBlocks() {
    while (pos_ < size_) {
        const size_t length = data_[pos_++];
        if (length == 0) return true;
        if (length > size_ - pos_) break;
        pos_ += length;
    }
    ended_ = true;
    return false;
}

bool CGifBlocks::Next(TGifImage& image) {
    // Collects the graphic control extension seen before an image; a fresh one per call keeps its
    // settings from reaching later images.
    TGifImage found;
    while (!ended_ && pos_ < size_) {
        const unsigned char block = data_[pos_++];
        if (block == 0x21) {
            if (pos_ >= size_) break;
            const unsigned char label = data_[pos_++];
            if (label == 0xF9 && pos_ < size_) {
                // The graphic control block must be exactly 4 bytes; any other size marks the file
                // malformed and ends the walk.
                if (data_[pos_] != 4) {
                    malformed_ = true;
                    break;
                }
                // The size byte and four data bytes must be present: packed flags, the 16-bit
                // delay and the transparent index.
                if (size_ - pos_ < 5) break;
                const unsigned char flags = data_[pos_ + 1];
                found.disposal = (flags >> 2) & 7;
                found.delayCs = static_cast<unsigned>(Le16(data_ + pos_ + 2));
                found.transparent = (flags & 1) ? data_[pos_ + 4] : -1;
                pos_ += 5;
            }
            // The control block's terminator and the sub-blocks of every other extension are
            // skipped alike.
            if (!SkipSubBlocks()) return false;
            continue;
        }
        if (block != 0x2C || size_ - pos_ < 9) break;  // the trailer, an unknown block or a cut
        const unsigned char* descriptor = data_ + pos_;
        pos_ += 9;
        found.left = Le16(descriptor);
        found.top = Le16(descriptor + 2);
        found.width = Le16(descriptor + 4);
        found.height = Le16(descriptor + 6);
        found.interlaced = (descriptor[8] & 0x40) != 0;
        found.palette = globalPalette_;
        found.paletteSize = globalPaletteSize_;
        if (const int local = PaletteEntries(descriptor[8])) {
            if (size_ - pos_ < static_cast<size_t>(local) * 3) break;
            found.palette = data_ + pos_;
            found.paletteSize = local;
            pos_ += static_cast<size_t>(local) * 3;
        }
        if (pos_ >= size_) break;
        // The LZW minimum code size must be 2 to 8, the range DecodeGifLzw accepts.
        if (data_[pos_] < 2 || data_[pos_] > 8) {
            malformed_ = true;
            break;
        }
        // data records where that byte is; Draw reads the code size from it and starts the codes
        // just after.
        found.data = pos_++;
        // A cut chain sets ended_, so this image is still returned but none after it.
        SkipSubBlocks();
        image = found;
        return true;
    }
    ended_ = true;
    return false;
}

GifOpen CGifDecoder::Open(const unsigned char* data, size_t size) {
    frameCount_ = drawn_ = 0;
    hasLast_ = false;
    canvas_.clear();
    saved_.clear();
    CGifBlocks count;
    if (!count.Start(data, size)) return GifOpen::NotGif;
    TGifImage image;
    int frames = 0;
    // Image blocks may be far larger than the screen; their pixels are decoded even where they are
    // cut off, so they count against the limit as well.
    unsigned long long imageBytes = 0;
    while (count.Next(image)) {
        // Frame count and summed image area are both capped during counting, so a file is refused
        // before any decoding.
        if (++frames > kMaxGifFrames) return GifOpen::Refused;
        imageBytes += static_cast<unsigned long long>(image.width) * static_cast<unsigned long long>(image.height) * 4;
        if (imageBytes > kMaxGifPixelBytes) return GifOpen::Refused;
    }
    if (count.Malformed() || frames == 0 || count.Width() == 0 || count.Height() == 0) return GifOpen::Refused;
    // Screen area times frame count is checked too, matching the one full-size bitmap per frame
    // that DecodeGif makes.
    if (static_cast<unsigned long long>(count.Width()) * count.Height() * 4 * frames > kMaxGifPixelBytes)
        return GifOpen::Refused;
    // The counting reader is discarded, and blocks_ restarts at the first block for NextFrame.
    blocks_.Start(data, size);
    frameCount_ = frames;
    return GifOpen::Ok;
}

bool CGifDecoder::NextFrame() {
    TGifImage image;
    if (drawn_ >= frameCount_ || !blocks_.Next(image)) return false;
    // Allocated on the first frame and zeroed, so the canvas starts fully transparent.
    if (canvas_.empty()) canvas_.assign(static_cast<size_t>(Width()) * Height() * 4, 0);
    Dispose();
    // Disposal 3 snapshots the canvas before this frame draws, so the next Dispose can put it
    // back.
    if (image.disposal == 3) saved_ = canvas_;
    Draw(image);
    last_ = image;
    hasLast_ = true;
    delayCs_ = image.delayCs;
    ++drawn_;
    return true;
}

void CGifDecoder::Dispose() {
    if (!hasLast_ || (last_.disposal != 2 && last_.disposal != 3)) return;
    // The previous frame's rectangle is clipped to the canvas: left 90 and width 20 on a 100-wide
    // canvas give columns 90 to 99.
    const int left = last_.left < Width() ? last_.left : Width();
    const int top = last_.top < Height() ? last_.top : Height();
    const int right = last_.width < Width() - left ? left + last_.width : Width();
    const int bottom = last_.height < Height() - top ? top + last_.height : Height();
    if (right <= left || bottom <= top) return;
    const size_t rowBytes = static_cast<size_t>(right - left) * 4;
    for (int y = top; y < bottom; ++y) {
        const size_t at = (static_cast<size_t>(y) * Width() + left) * 4;
        // Disposal 2 clears to transparent zeros; disposal 3 copies back the rows saved before
        // that frame.
        if (last_.disposal == 2)
            memset(&canvas_[at], 0, rowBytes);
        else
            memcpy(&canvas_[at], &saved_[at], rowBytes);
    }
}

void CGifDecoder::Draw(const TGifImage& image) {
    CanvasSink sink(image, canvas_.data(), Width(), Height());
    // The byte at image.data is the LZW minimum code size, and the codes begin one byte later.
    DecodeGifLzw(blocks_.Data(), blocks_.Size(), image.data + 1, blocks_.Data()[image.data], sink);
}

}  // namespace SkinUI
