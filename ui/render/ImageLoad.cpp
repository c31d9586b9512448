/*
 * Turns a picture named by resource id, resource name, path or archive entry into a TImageInfo
 * holding a premultiplied 32-bit DIB. ReadImageBytes gathers the encoded bytes.
 * LoadImageFromMemory reads the declared size and refuses oversized canvases, then decodes GIFs
 * with the engine's reader and other formats with stb_image. CreatePremultipliedBitmap converts
 * the RGBA result, and each TImageInfo comes from new and goes back through FreeImage.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// GIF pictures go through the engine's own decoder (render/GifReader.h), still ones as well.
#define STBI_NO_GIF
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#include "PaintManager.h"
#include "archive/ZipArchive.h"
#include "render/Dib32.h"
#include "render/GifReader.h"
#include "render/ImageSource.h"
#include "render/RenderEngine.h"

namespace SkinUI {
namespace {

// Empty files and files of 1 GiB or more are refused, and a short read counts as failure and
// leaves out empty.
bool ReadWholeFile(const char* path, std::vector<unsigned char>& out) {
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = ::GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < 0x40000000;
    if (ok) {
        out.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ::ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &read, nullptr) && read == out.size();
    }
    ::CloseHandle(file);
    if (!ok) out.clear();
    return ok;
}

bool ReadResource(LPCSTR name, LPCSTR type, std::vector<unsigned char>& out) {
    HINSTANCE module = CPaintManagerUI::GetResourceDll();
    HRSRC res = ::FindResourceA(module, name, type);
    if (!res) return false;
    HGLOBAL global = ::LoadResource(module, res);
    DWORD size = ::SizeofResource(module, res);
    const void* bytes = global ? ::LockResource(global) : nullptr;
    if (!bytes || size == 0) return false;
    out.assign(static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size);
    return true;
}

// Uses the zip the paint manager keeps open when it is cached, otherwise opens the skin zip for
// this one read; a missing, empty or failed entry returns false.
bool ReadFromArchive(const char* name, std::vector<unsigned char>& out) {
    CZipArchive own;
    const CZipArchive* archive = nullptr;
    if (CPaintManagerUI::IsCachedResourceZip()) {
        archive = CPaintManagerUI::GetResourceZipHandle();
    } else if (own.Open(CPaintManagerUI::GetResourcePath() + CPaintManagerUI::GetResourceZip())) {
        archive = &own;
    }
    if (!archive) return false;
    unsigned size = 0;
    int index = archive->FindItem(name, &size);
    if (index < 0 || size == 0) return false;
    out.resize(size);
    if (!archive->UnzipItem(index, out.data(), size)) out.clear();
    return !out.empty();
}

}  // namespace

// Source pixels are R,G,B,A and DIB pixels are written B,G,R,A, with colours scaled by alpha and
// truncated, so R 200 at alpha 128 becomes 200*128/255 = 100.
HBITMAP CreatePremultipliedBitmap(const unsigned char* rgba, int width, int height, DWORD mask, bool* alpha) {
    if (alpha) *alpha = false;
    if (!rgba || width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDib32(nullptr, width, height, &bits);
    if (!bitmap) return nullptr;

    // Premultiply once here so that drawing is a plain AlphaBlend.
    bool anyAlpha = false;
    BYTE* dst = static_cast<BYTE*>(bits);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* s = rgba + i * 4;
        BYTE* d = dst + i * 4;
        BYTE a = s[3];
        d[3] = a;
        if (a == 255) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        } else {
            d[0] = static_cast<BYTE>(s[2] * a / 255);
            d[1] = static_cast<BYTE>(s[1] * a / 255);
            d[2] = static_cast<BYTE>(s[0] * a / 255);
            anyAlpha = true;
        }
        // The mask is compared with the premultiplied pixel read as 0xAARRGGBB, so an opaque
        // magenta pixel matches 0xFFFF00FF and is cleared to transparent.
        DWORD stored = static_cast<DWORD>(d[0]) | (static_cast<DWORD>(d[1]) << 8) |
                       (static_cast<DWORD>(d[2]) << 16) | (static_cast<DWORD>(d[3]) << 24);
        if (stored == mask) {
            memset(d, 0, 4);
            anyAlpha = true;
        }
    }
    if (alpha) *alpha = anyAlpha;
    return bitmap;
}

// HIWORD 0 marks an integer resource id. With a type, an id not found in the resources stops here,
// while a string name falls through to the raw-path read below. Without a type, names come from
// the resource folder or, when a skin zip is set, from the archive.
bool ReadImageBytes(STRINGorID bitmap, LPCSTR type, std::vector<unsigned char>& data) {
    data.clear();
    LPCSTR name = bitmap.m_lpstr;
    const bool isId = HIWORD(reinterpret_cast<ULONG_PTR>(name)) == 0;
    if (type) {
        if (!ReadResource(name, type, data) && isId) return false;
    } else if (isId) {
        return false;
    } else if (CPaintManagerUI::GetResourceZip().IsEmpty()) {
        ReadWholeFile(CPaintManagerUI::GetResourcePath() + name, data);
    } else {
        ReadFromArchive(name, data);
    }
    if (data.empty() && !isId) ReadWholeFile(name, data);
    // Keeps the size within int range for LoadImageFromMemory's int length.
    if (data.size() > 0x7FFFFFFF) data.clear();
    return !data.empty();
}

// GIF is tried first since stb_image is built without it; stbi_info_from_memory reads other
// headers without decoding pixels.
bool ReadImageSize(const void* data, int size, int* width, int* height) {
    if (!data || size <= 0) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    CGifBlocks gif;
    if (gif.Start(bytes, static_cast<size_t>(size))) {
        *width = gif.Width();
        *height = gif.Height();
        return true;
    }
    int components = 0;
    return stbi_info_from_memory(bytes, size, width, height, &components) != 0;
}

// The pixel product is taken in 64 bits so two large dimensions cannot wrap past the
// kMaxImagePixels test.
TImageInfo* CRenderEngine::LoadImageFromMemory(const void* data, int size, DWORD mask) {
    int width = 0, height = 0;
    if (!ReadImageSize(data, size, &width, &height) || width <= 0 || height <= 0 ||
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) > kMaxImagePixels)
        return nullptr;
    bool alpha = false;
    HBITMAP bitmap = nullptr;
    CGifDecoder gif;
    const GifOpen opened = gif.Open(static_cast<const unsigned char*>(data), static_cast<size_t>(size));
    // Open results other than Ok and NotGif leave bitmap null, so damaged GIF data is never handed
    // to stb_image.
    if (opened == GifOpen::Ok) {
        // A still picture shows an animation's first frame.
        if (gif.NextFrame()) bitmap = CreatePremultipliedBitmap(gif.Canvas(), width, height, mask, &alpha);
    } else if (opened == GifOpen::NotGif) {
        int components = 0;
        // Asking for 4 components makes stb_image expand grey and RGB sources to RGBA; width and
        // height take the decoded size.
        unsigned char* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(data), size, &width, &height,
                                                      &components, 4);
        if (!pixels) return nullptr;
        bitmap = CreatePremultipliedBitmap(pixels, width, height, mask, &alpha);
        stbi_image_free(pixels);
    }
    if (!bitmap) return nullptr;

    TImageInfo* info = new TImageInfo;
    info->bitmap = bitmap;
    info->width = width;
    info->height = height;
    info->alphaChannel = alpha;
    return info;
}

TImageInfo* CRenderEngine::LoadImage(STRINGorID bitmap, LPCSTR type, DWORD mask) {
    std::vector<unsigned char> data;
    if (!ReadImageBytes(bitmap, type, data)) return nullptr;
    return LoadImageFromMemory(data.data(), static_cast<int>(data.size()), mask);
}

// Null is accepted; the bitmap is deleted before the struct holding its handle.
void CRenderEngine::FreeImage(TImageInfo* image) {
    if (!image) return;
    if (image->bitmap) ::DeleteObject(image->bitmap);
    delete image;
}

}  // namespace SkinUI
