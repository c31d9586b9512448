/*
 * Front end to the GIF reader. ScanGif only walks the blocks to count frames, while DecodeGif runs
 * CGifDecoder and turns each composed canvas into a premultiplied bitmap with its delay.
 */
#include "render/GifDecode.h"

#include "render/ImageSource.h"

namespace SkinUI {

bool ScanGif(const unsigned char* data, size_t size, int* width, int* height, int* frames) {
    CGifBlocks blocks;
    if (!blocks.Start(data, size)) return false;
    *width = blocks.Width();
    *height = blocks.Height();
    *frames = 0;
    TGifImage image;
    while (blocks.Next(image)) ++*frames;
    return true;
}

bool DecodeGif(const unsigned char* data, size_t size, TGifFrames& out) {
    // Earlier contents are freed first, so a reused TGifFrames leaks no bitmaps.
    FreeGifFrames(out);
    CGifDecoder decoder;
    if (decoder.Open(data, size) != GifOpen::Ok) return false;
    out.frames.reserve(static_cast<size_t>(decoder.FrameCount()));
    while (decoder.NextFrame()) {
        bool alpha = false;
        HBITMAP frame = CreatePremultipliedBitmap(decoder.Canvas(), decoder.Width(), decoder.Height(), 0, &alpha);
        if (!frame) {
            // One failed bitmap discards every frame so far and leaves out empty.
            FreeGifFrames(out);
            return false;
        }
        out.frames.push_back(frame);
        // Delays come in hundredths of a second: 5 becomes 50 ms, while 0 or 1 (under 20 ms)
        // becomes 100 ms.
        const UINT delay = decoder.DelayCs() * 10;
        out.delays.push_back(delay < kGifShortDelayMs ? kGifDefaultDelayMs : delay);
        out.alpha = out.alpha || alpha;
    }
    out.width = decoder.Width();
    out.height = decoder.Height();
    return true;
}

void FreeGifFrames(TGifFrames& frames) {
    for (HBITMAP frame : frames.frames) ::DeleteObject(frame);
    frames.frames.clear();
    frames.delays.clear();
    frames.width = frames.height = 0;
    frames.alpha = false;
}

}  // namespace SkinUI
