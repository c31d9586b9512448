// Where pictures come from and how decoded pixels become bitmaps, for the loaders of still and
// animated pictures alike.
#pragma once
#include <windows.h>

#include <vector>

#include "core/StringOrId.h"

namespace SkinUI {

// The encoded bytes of a picture: with a type from the program's resources, else from the resource
// folder or archive, and a name that names nothing there as a path by itself. False when none.
bool ReadImageBytes(STRINGorID bitmap, LPCSTR type, std::vector<unsigned char>& data);

// A 32-bit DIB of premultiplied pixels from 8-bit RGBA; pixels equal to `mask` become transparent.
// `alpha` tells whether any pixel is not opaque. Null for a bad size.
HBITMAP CreatePremultipliedBitmap(const unsigned char* rgba, int width, int height, DWORD mask, bool* alpha);

}  // namespace SkinUI
