// Animated GIF pictures decoded into one premultiplied bitmap per frame, with each frame's delay.
#pragma once
#include <windows.h>

#include <cstddef>
#include <vector>

#include "render/GifReader.h"

namespace SkinUI {

struct TGifFrames {
    std::vector<HBITMAP> frames;
    std::vector<UINT> delays;  // milliseconds each frame stays
    int width = 0;
    int height = 0;
    bool alpha = false;  // some frame has pixels that are not opaque
};

// Frames that ask for less stay this long, as browsers show them.
const UINT kGifShortDelayMs = 20;
const UINT kGifDefaultDelayMs = 100;

// Counts the frames and reads the canvas size from the GIF's block structure without decoding, as
// the decoder walks it; false for data that is not a GIF. A cut-off file counts the frames it holds.
bool ScanGif(const unsigned char* data, size_t size, int* width, int* height, int* frames);

// Decodes all frames; false (and `out` empty) for data that is not a GIF, is malformed or is too
// large, which is known before any frame is decoded.
bool DecodeGif(const unsigned char* data, size_t size, TGifFrames& out);
void FreeGifFrames(TGifFrames& frames);

}  // namespace SkinUI
