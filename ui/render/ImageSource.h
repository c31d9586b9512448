// Where pictures come from and how decoded pixels become bitmaps, for the loaders of still and
// animated pictures alike.
#pragma once
#include <windows.h>

#include <vector>

#include "core/StringOrId.h"

namespace SkinUI {

// Still pictures of more pixels than this (4096 x 2048, 32 MiB decoded) are refused before they are
// decoded: a few bytes can declare a canvas of hundreds of megabytes, and no skin picture needs more
// than a window's background.
const unsigned long long kMaxImagePixels = 1ull << 23;

// The size a picture declares, read from its header without decoding it; false when it is no
// picture the engine decodes.
bool ReadImageSize(const void* data, int size, int* width, int* height);

// The encoded bytes of a picture: with a type from the program's resources, else from the resource
// folder or archive, and a name that names nothing there as a path by itself. False when none.
bool ReadImageBytes(STRINGorID bitmap, LPCSTR type, std::vector<unsigned char>& data);

// A 32-bit DIB of premultiplied pixels from 8-bit RGBA; pixels equal to `mask` become transparent.
// `alpha` tells whether any pixel is not opaque. Null for a bad size.
HBITMAP CreatePremultipliedBitmap(const unsigned char* rgba, int width, int height, DWORD mask, bool* alpha);

}  // namespace SkinUI
