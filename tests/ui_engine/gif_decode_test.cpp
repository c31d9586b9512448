// The GIF decoder against frames ImageMagick composed from the same files, and the limits and block
// reading that decide what is decoded at all.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "render/GifDecode.h"
#include "render/ImageSource.h"
#include "render/RenderEngine.h"
#include "test_pictures.h"

using namespace SkinUI;

namespace {

std::vector<unsigned char> Fixture(const std::string& name) {
    std::ifstream in(enginetest::FixtureDir() + name, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    return std::vector<unsigned char>(text.begin(), text.end());
}

const DWORD* Pixels(HBITMAP bitmap) {
    DIBSECTION dib = {};
    if (::GetObject(bitmap, sizeof(dib), &dib) != sizeof(dib)) return nullptr;
    return static_cast<const DWORD*>(dib.dsBm.bmBits);
}

std::vector<unsigned char> GifWith(int width, int height, int pixels) {
    std::vector<unsigned char> gif = testpictures::GifScreen(width, height);
    for (int i = 0; i < pixels; ++i) testpictures::GifPixel(gif);
    gif.push_back(0x3B);
    return gif;
}

// One visible pixel, then a graphic control of `size` bytes with `hidden` images behind it.
std::vector<unsigned char> GifHiding(int width, int height, unsigned char size, int hidden) {
    std::vector<unsigned char> gif = testpictures::GifScreen(width, height);
    testpictures::GifPixel(gif);
    testpictures::GifHiddenPixels(gif, size, hidden);
    gif.push_back(0x3B);
    return gif;
}

}  // namespace

// Each frame, premultiplied as the engine keeps it, equals ImageMagick's composition of the frames so
// far (the fixture's .frames.png, frames stacked top to bottom); delays as the file gives them, with
// ones too short to honour shown for 100 ms.
TEST(GifDecode, FramesEqualAnIndependentComposition) {
    struct Case {
        const char* name;
        std::vector<UINT> delays;
    } cases[] = {
        {"disposal", {100, 200, 300, 70}},      // kept, restored to the frame before, cleared
        {"restore", {100, 100, 100}},           // a restoring second frame on a large screen
        {"interlace", {40, 40}},                // interlaced rows, local colour table
        {"transparent", {120, 120, 120, 120}},  // transparent index, partly cleared, transparent start
        {"offcanvas", {100, 100}},              // a frame past the screen's edges; 10 ms asked
        {"noise", {100, 100}},                  // 256 colours: 12-bit codes and a full code table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> gif = Fixture(std::string(c.name) + ".gif");
        const std::vector<unsigned char> png = Fixture(std::string(c.name) + ".frames.png");
        TGifFrames frames;
        ASSERT_TRUE(DecodeGif(gif.data(), gif.size(), frames));
        TImageInfo* expected = CRenderEngine::LoadImageFromMemory(png.data(), static_cast<int>(png.size()));
        ASSERT_NE(nullptr, expected);
        ASSERT_EQ(c.delays.size(), frames.frames.size());
        EXPECT_EQ(c.delays, frames.delays);
        ASSERT_EQ(expected->width, frames.width);
        ASSERT_EQ(expected->height, frames.height * static_cast<int>(frames.frames.size()));
        const DWORD* want = Pixels(expected->bitmap);
        ASSERT_NE(nullptr, want);
        const size_t framePixels = static_cast<size_t>(frames.width) * frames.height;
        for (size_t f = 0; f < frames.frames.size(); ++f) {
            const DWORD* got = Pixels(frames.frames[f]);
            ASSERT_NE(nullptr, got);
            int wrong = 0;
            for (size_t i = 0; i < framePixels; ++i) {
                if (got[i] == want[f * framePixels + i]) continue;
                if (++wrong <= 3)
                    ADD_FAILURE() << "frame " << f << " pixel " << i % frames.width << "," << i / frames.width
                                  << ": " << std::hex << got[i] << " instead of " << want[f * framePixels + i];
            }
            EXPECT_EQ(0, wrong) << "frame " << f;
        }
        CRenderEngine::FreeImage(expected);
        FreeGifFrames(frames);
    }
}

// Whatever the block structure, the frames counted before decoding are the frames decoded, and a
// graphic control of another size than 4 bytes, which readers skip in different ways, is refused
// together with everything it could hide.
TEST(GifDecode, TheFramesCountedAreTheFramesDecoded) {
    struct Case {
        const char* what;
        std::vector<unsigned char> data;
        bool decodes;
    } cases[] = {
        {"graphic control of 1 byte hiding one image", GifHiding(1, 1, 1, 1), false},
        {"graphic control of 0 bytes followed by an image", GifHiding(1, 1, 0, 1), false},
        {"graphic control of 6 bytes", GifHiding(1, 1, 6, 0), false},
        {"more hidden images than the frame limit", GifHiding(1, 1, 1, kMaxGifFrames + 1), false},
        {"graphic control of 4 bytes with more sub-blocks after it", GifHiding(1, 1, 4, 2), true},
        {"three images", GifWith(2, 2, 3), true},
        {"cut inside the last image's data", [] {
             std::vector<unsigned char> gif = GifWith(2, 2, 3);
             gif.resize(gif.size() - 4);
             return gif;
         }(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int w = 0, h = 0, counted = 0;
        ASSERT_TRUE(ScanGif(c.data.data(), c.data.size(), &w, &h, &counted));
        TGifFrames frames;
        const bool decoded = DecodeGif(c.data.data(), c.data.size(), frames);
        EXPECT_EQ(c.decodes, decoded);
        if (decoded) {
            EXPECT_EQ(counted, static_cast<int>(frames.frames.size()));
        } else {
            EXPECT_TRUE(frames.frames.empty());
        }
        FreeGifFrames(frames);
    }
}

// Frame and pixel limits are known from the block structure alone: a file past them is refused
// when it is opened, before the decoder has taken any memory for pixels.
TEST(GifDecode, LimitsAreCheckedWhenOpenedBeforeAnyPixelIsDecoded) {
    struct Case {
        const char* what;
        std::vector<unsigned char> data;
        GifOpen result;
    } cases[] = {
        {"one frame of exactly the pixel limit", GifWith(2048, 4096, 1), GifOpen::Ok},
        {"two such frames", GifWith(2048, 4096, 2), GifOpen::Refused},
        {"a large screen with hidden frames", GifHiding(2048, 4096, 1, 4), GifOpen::Refused},
        {"the frame limit", GifWith(1, 1, kMaxGifFrames), GifOpen::Ok},
        {"one frame more", GifWith(1, 1, kMaxGifFrames + 1), GifOpen::Refused},
        {"the largest screen", GifWith(65535, 65535, 1), GifOpen::Refused},
        {"an empty screen", GifWith(0, 5, 1), GifOpen::Refused},
        {"no image", GifWith(4, 4, 0), GifOpen::Refused},
        {"an image block far larger than its screen", [] {
             std::vector<unsigned char> gif = GifWith(1, 1, 1);
             for (int at : {19 + 5, 19 + 6, 19 + 7, 19 + 8}) gif[at] = 0xFF;
             return gif;
         }(), GifOpen::Refused},
        {"an LZW code size past 8", [] {
             std::vector<unsigned char> gif = GifWith(1, 1, 1);
             gif[13 + 6 + 10] = 9;
             return gif;
         }(), GifOpen::Refused},
        {"not a GIF", testpictures::BmpHeaderOnly(1, 1), GifOpen::NotGif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGifDecoder decoder;
        EXPECT_EQ(c.result, decoder.Open(c.data.data(), c.data.size()));
        if (c.result != GifOpen::Ok) EXPECT_FALSE(decoder.NextFrame());
    }
}

// A still picture's declared size is read before it is decoded, for every format: a header alone
// can ask for hundreds of megabytes.
TEST(ImageLoad, PicturesDeclaringTooManyPixelsAreRefusedUndecoded) {
    struct Case {
        const char* what;
        std::vector<unsigned char> data;
        bool loads;
    } cases[] = {
        {"BMP of 11000x11000", testpictures::BmpHeaderOnly(11000, 11000), false},
        {"BMP of 5000x5000", testpictures::BmpHeaderOnly(5000, 5000), false},
        {"BMP one row past the limit", testpictures::BmpHeaderOnly(4096, 2049), false},
        {"BMP at the limit", testpictures::BmpHeaderOnly(4096, 2048), true},
        {"GIF past the limit", GifWith(4096, 2049, 1), false},
        {"small GIF", GifWith(3, 2, 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int w = 0, h = 0;
        EXPECT_TRUE(ReadImageSize(c.data.data(), static_cast<int>(c.data.size()), &w, &h));
        TImageInfo* image = CRenderEngine::LoadImageFromMemory(c.data.data(), static_cast<int>(c.data.size()));
        EXPECT_EQ(c.loads, image != nullptr);
        if (image) {
            EXPECT_EQ(w, image->width);
            EXPECT_EQ(h, image->height);
        }
        CRenderEngine::FreeImage(image);
    }
}
