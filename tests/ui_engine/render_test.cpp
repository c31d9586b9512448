// Pictures, fills and gradients drawn into off-screen DIBs under Wine, checked at chosen pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "controls/VerticalLayout.h"
#include "engine_test_support.h"
#include "render/RenderEngine.h"
#include "render/SoftAlphaBlend.h"
#include "render/SystemLibrary.h"

using namespace SkinUI;
using enginetest::Canvas;
using enginetest::ColorNear;

namespace {

class RenderTest : public ::testing::Test {
protected:
    // The static resource path points at the fixtures folder for each test and is reset
    // afterwards, so tests without the fixture do not inherit it.
    void SetUp() override { CPaintManagerUI::SetResourcePath(enginetest::FixtureDir().c_str()); }
    void TearDown() override { CPaintManagerUI::SetResourcePath(""); }

    // The control rectangle is `item`; the paint rectangle is the whole canvas, so anything drawn
    // outside `item` shows up on the canvas.
    bool Draw(Canvas& canvas, RECT item, const char* image, const char* modify = nullptr) {
        return CRenderEngine::DrawImageString(canvas.dc(), &manager, item, canvas.rect(), image, modify);
    }

    // Each test gets its own manager and so its own picture table.
    CPaintManagerUI manager;
};

struct Probe {
    int x, y;
    DWORD rgb;
};

// Streams the coordinates of every probe that misses the expected colour.
void ExpectProbes(const Canvas& canvas, std::initializer_list<Probe> probes, int tolerance = 8) {
    for (const Probe& p : probes) EXPECT_TRUE(ColorNear(canvas.Pixel(p.x, p.y), p.rgb, tolerance)) << p.x << "," << p.y;
}

// Untouched canvas pixels read as white in these tests, so counting white pixels shows where
// nothing was drawn.
bool IsWhite(DWORD rgb) { return rgb == 0xFFFFFF; }

}  // namespace

// The 30x30 source with 10-pixel corners is drawn into the 90x60 control at 10..100 by 10..70. The
// corners stay 10x10: the probes at 19,19 and 90,60 are the inner pixels of the top-left and
// bottom-right corners.
TEST_F(RenderTest, NineGridKeepsCornersUnscaledAndStretchesEdgesAndCentre) {
    Canvas canvas(110, 80);
    ASSERT_TRUE(Draw(canvas, {10, 10, 100, 70}, "file='grid.png' source='0,0,30,30' corner='10,10,10,10'"));
    ExpectProbes(canvas, {
        {12, 12, 0xFF0000}, {55, 12, 0x00FF00}, {97, 12, 0x0000FF},   // top row: corner, edge, corner
        {12, 40, 0xFF00FF}, {55, 40, 0x00FFFF}, {97, 40, 0x800000},   // middle row
        {12, 67, 0x008000}, {55, 67, 0x000080}, {97, 67, 0x808000},   // bottom row
        {19, 19, 0xFF0000}, {90, 60, 0x808000},                        // corners stay 10x10
        {5, 5, 0xFFFFFF},   {105, 75, 0xFFFFFF},                       // outside the control
    });
    // grid.png's column past the source (x 30..40) is yellow; none of it may bleed in through
    // stretching.
    EXPECT_EQ(0, canvas.Count(canvas.rect(), [](DWORD c) { return c == 0xFFFF00; })) << "yellow strip leaked in";
}

TEST_F(RenderTest, SourceAndDestPickPartOfThePictureAndStayInsideTheControl) {
    Canvas canvas(80, 60);
    // dest is relative to the control, so the yellow source fills 10..29 by 10..29 and nothing
    // else, checked with zero tolerance.
    ASSERT_TRUE(Draw(canvas, {0, 0, 50, 50}, "file='grid.png' source='30,0,40,30' dest='10,10,30,30'"));
    ExpectProbes(canvas, {{12, 12, 0xFFFF00}, {28, 28, 0xFFFF00}, {5, 5, 0xFFFFFF}, {35, 35, 0xFFFFFF}}, 0);

    // A destination wider than the control is cut at the control's right and bottom edges.
    Canvas wide(80, 60);
    ASSERT_TRUE(Draw(wide, {0, 0, 40, 20}, "file='grid.png' source='30,0,40,30' dest='0,0,200,200'"));
    // A dest of 200x200 is cut at the 40x20 control: 39,19 is yellow, while x 41 and y 21 stay
    // white.
    ExpectProbes(wide, {{39, 19, 0xFFFF00}, {41, 10, 0xFFFFFF}, {10, 21, 0xFFFFFF}}, 0);
}

// Results are checked at x 5, 15 and 25 inside a 30x10 control. In the first case the second file
// is parsed after the first file's source and dest. The state so far (source 30..40, dest 0..10)
// is drawn first. The second file is then drawn with the same source and its own dest, 20..30.
TEST_F(RenderTest, EachFurtherFileDrawsTheStateSoFarAndTheModifierAddsToTheString) {
    // More traces. A modifier string carries the only dest, so it alone places the picture at
    // 10..20. A doubled space between attributes is harmless. An unquoted value, or a key with
    // different case, is ignored, so the picture fills the whole control.
    struct Case {
        const char* image;
        const char* modify;
        bool left, middle, right;  // yellow at x 5, 15 and 25
    } cases[] = {
        {"file='grid.png' source='30,0,40,30' dest='0,0,10,10' file='grid.png' dest='20,0,30,10'", nullptr,
         true, false, true},
        {"file='grid.png' source='30,0,40,30'", "dest='10,0,20,10'", false, true, false},
        // The count of pending pictures starts again in the modifier: its file replaces the first.
        {"file='grid.png' source='30,0,40,30' dest='0,0,10,10'", "file='grid.png' dest='20,0,30,10'",
         false, false, true},
        {"file='grid.png' source='30,0,40,30'  dest='0,0,10,10'", nullptr, true, false, false},
        {"file='grid.png' source='30,0,40,30' dest=0,0,10,10", nullptr, true, true, true},  // unquoted: ignored
        {"file='grid.png' source='30,0,40,30' Dest='0,0,10,10'", nullptr, true, true, true},  // keys keep case
    };
    for (const Case& c : cases) {
        Canvas canvas(40, 20);
        ASSERT_TRUE(Draw(canvas, {0, 0, 30, 10}, c.image, c.modify));
        const bool seen[] = {c.left, c.middle, c.right};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(seen[i], ColorNear(canvas.Pixel(5 + 10 * i, 5), 0xFFFF00, 0)) << c.image << " x " << 5 + 10 * i;
    }
}

TEST_F(RenderTest, TilingRepeatsTheCentreUnscaledAndCutsTheLastTile) {
    Canvas canvas(60, 20);
    // A 20x10 tile, red then green halves, repeated over 50 pixels: red, green, red, green, red (cut).
    ASSERT_TRUE(Draw(canvas, {0, 0, 50, 10}, "file='grid.png' source='0,0,20,10' xtiled='true'"));
    // The probe at x 55 is outside the 50-wide control and stays white.
    ExpectProbes(canvas, {{5, 5, 0xFF0000}, {15, 5, 0x00FF00}, {25, 5, 0xFF0000}, {35, 5, 0x00FF00},
                          {45, 5, 0xFF0000}, {55, 5, 0xFFFFFF}}, 0);
}

TEST_F(RenderTest, AlphaIsPremultipliedAndMaskColoursBecomeTransparent) {
    // alpha.png: pixel 0 is red at alpha 129, pixel 1 opaque magenta.
    struct Case {
        const char* image;
        DWORD secondPixel;
    } cases[] = {
        {"file='alpha.png'", 0xFF00FF},
        {"file='alpha.png' mask='#FFFF00FF'", 0xFFFFFF},  // opaque magenta is keyed out
        {"file='alpha.png' mask='FF00FF'", 0xFF00FF},     // alpha 0 in the key matches no opaque pixel
    };
    for (const Case& c : cases) {
        CPaintManagerUI fresh;  // pictures are cached by name, so each mask needs its own table
        Canvas canvas(2, 1);
        ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.dc(), &fresh, {0, 0, 2, 1}, canvas.rect(), c.image));
        // Red at alpha 129 over white leaves green and blue at 255 - 129 = 126 (0x7E), with red at
        // full.
        EXPECT_TRUE(ColorNear(canvas.Pixel(0, 0), 0xFF7E7E, 3)) << c.image;
        EXPECT_TRUE(ColorNear(canvas.Pixel(1, 0), c.secondPixel, 0)) << c.image;
    }
}

// Opaque yellow at a fade of 128 over white leaves blue at 255 - 128 = 127 (0x7F).
TEST_F(RenderTest, FadeBlendsAnOpaquePictureWithConstantAlpha) {
    Canvas canvas(10, 10);
    ASSERT_TRUE(Draw(canvas, {0, 0, 10, 10}, "file='grid.png' source='30,0,40,30' fade='128'"));
    EXPECT_TRUE(ColorNear(canvas.Pixel(5, 5), 0xFFFF7F, 2));
}

TEST_F(RenderTest, BadPicturesAndOddGeometryDrawNothingOutsideTheControl) {
    // Undecodable or missing pictures draw nothing at all.
    for (const char* image : {"file='bad.png'", "file='truncated.png'", "file='missing.png'", "res='113'",
                              "res='grid.png' restype='png'", "file=''", "file='grid.png", "nonsense"}) {
        Canvas canvas(40, 40);
        // A failed or missing picture, an unterminated quote or plain nonsense still returns true
        // and leaves all 1600 pixels white.
        EXPECT_TRUE(Draw(canvas, {0, 0, 40, 40}, image)) << image;
        EXPECT_EQ(40 * 40, canvas.Count(canvas.rect(), IsWhite)) << image;
    }
    // Geometry out of range is clamped: no crash, nothing outside the control's rectangle.
    for (const char* image : {"file='grid.png' corner='50,50,50,50'", "file='grid.png' source='-5,-5,900,900'",
                              "file='grid.png' source='30,30,10,10'", "file='grid.png' dest='20,20,5,5'",
                              "file='grid.png' source='0,0,0,5' xtiled='true' ytiled='true'",
                              "file='grid.png' corner='10,10,10,10' xtiled='true' ytiled='true' hole='true'",
                              "file='grid.png' dest='-2147483648,0,2147483647,9999'"}) {
        Canvas canvas(60, 60);
        EXPECT_TRUE(Draw(canvas, {10, 10, 30, 30}, image)) << image;
        // White pixels outside the control are the total minus those inside it. All 3200 outside
        // pixels must stay white.
        const int outside = canvas.Count(canvas.rect(), IsWhite) - canvas.Count({10, 10, 30, 30}, IsWhite);
        EXPECT_EQ(60 * 60 - 20 * 20, outside) << image;
    }
}

TEST_F(RenderTest, WithoutManagerOrDeviceContextNothingIsDrawn) {
    Canvas canvas(10, 10);
    // A null device context or a null manager returns false before drawing anything.
    EXPECT_FALSE(CRenderEngine::DrawImageString(nullptr, &manager, {0, 0, 10, 10}, {0, 0, 10, 10}, "file='grid.png'"));
    EXPECT_FALSE(CRenderEngine::DrawImageString(canvas.dc(), nullptr, {0, 0, 10, 10}, {0, 0, 10, 10}, "x"));
}

TEST_F(RenderTest, ImageTableCachesLoadsButRetriesFailures) {
    const testenv::TempDir temp("images");
    const std::string dir = temp.Path();
    ASSERT_FALSE(dir.empty());
    CPaintManagerUI::SetResourcePath(dir.c_str());
    // A failed load is not kept, so once the file exists the next GetImageEx tries again and
    // succeeds.
    EXPECT_EQ(nullptr, manager.GetImageEx("late.png"));

    ASSERT_TRUE(::CopyFileA((enginetest::FixtureDir() + "grid.png").c_str(), (dir + "\\late.png").c_str(), FALSE));
    const TImageInfo* image = manager.GetImageEx("late.png");
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(40, image->width);
    EXPECT_EQ(30, image->height);
    EXPECT_FALSE(image->alphaChannel);
    // Later requests hand back the same record pointer, through both GetImageEx and GetImage.
    EXPECT_EQ(image, manager.GetImageEx("late.png"));
    EXPECT_EQ(image, manager.GetImage("late.png"));

    // A resource type needs a numeric name; none of these is in the test program anyway.
    EXPECT_EQ(nullptr, manager.AddImage("abc", "png"));
    EXPECT_EQ(nullptr, manager.AddImage("999", "png"));
    // A null bitmap is not added to the table.
    EXPECT_EQ(nullptr, manager.AddImage("x", static_cast<HBITMAP>(nullptr), 10, 10, false));
    EXPECT_TRUE(manager.RemoveImage("late.png"));
    // The file still exists, yet GetImage returns nullptr after removal: GetImage only looks in
    // the table, while GetImageEx loads.
    EXPECT_EQ(nullptr, manager.GetImage("late.png"));
    ::DeleteFileA((dir + "\\late.png").c_str());
    ::RemoveDirectoryA(dir.c_str());
}

TEST_F(RenderTest, DecodingRejectsBadDataAndZeroSizes) {
    const unsigned char junk[] = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    // Eight bytes that are not a whole picture, a zero length, null data and a resource with no
    // type each give nullptr.
    EXPECT_EQ(nullptr, CRenderEngine::LoadImageFromMemory(junk, sizeof(junk)));
    EXPECT_EQ(nullptr, CRenderEngine::LoadImageFromMemory(junk, 0));
    EXPECT_EQ(nullptr, CRenderEngine::LoadImageFromMemory(nullptr, 10));
    EXPECT_EQ(nullptr, CRenderEngine::LoadImage(STRINGorID(113u), nullptr));
}

TEST(RenderFill, ColourFillsBlendByAlphaAndSkipTransparentColours) {
    CPaintManagerUI manager;  // starts GDI+
    Canvas canvas(30, 10);
    CRenderEngine::DrawColor(canvas.dc(), {0, 0, 10, 10}, 0xFFFF0000);
    CRenderEngine::DrawColor(canvas.dc(), {10, 0, 20, 10}, 0x80FF0000);
    CRenderEngine::DrawColor(canvas.dc(), {20, 0, 30, 10}, 0x00FF0000);
    EXPECT_TRUE(ColorNear(canvas.Pixel(5, 5), 0xFF0000, 0));
    // Red at alpha 0x80 over white leaves green and blue at 255 - 128 = 127; alpha 0 draws
    // nothing.
    EXPECT_TRUE(ColorNear(canvas.Pixel(15, 5), 0xFF7F7F, 2));
    EXPECT_TRUE(ColorNear(canvas.Pixel(25, 5), 0xFFFFFF, 0));
}

TEST(RenderFill, GradientsRunBetweenTheirColoursAndBlendByMeanAlpha) {
    Canvas canvas(100, 40);
    CRenderEngine::DrawGradient(canvas.dc(), {0, 0, 100, 10}, 0xFF000000, 0xFFFFFFFF, false, 16);
    EXPECT_TRUE(ColorNear(canvas.Pixel(0, 5), 0x000000, 6));
    EXPECT_TRUE(ColorNear(canvas.Pixel(50, 5), 0x808080, 8));
    EXPECT_TRUE(ColorNear(canvas.Pixel(99, 5), 0xFFFFFF, 6));
    // Red at x 25 is below red at x 75, so the horizontal gradient rises from left to right.
    EXPECT_LT(enginetest::Channel(canvas.Pixel(25, 5), 0), enginetest::Channel(canvas.Pixel(75, 5), 0));

    // Vertical, red to blue.
    CRenderEngine::DrawGradient(canvas.dc(), {0, 10, 10, 40}, 0xFFFF0000, 0xFF0000FF, true, 8);
    EXPECT_TRUE(ColorNear(canvas.Pixel(5, 10), 0xFF0000, 12));
    EXPECT_TRUE(ColorNear(canvas.Pixel(5, 39), 0x0000FF, 12));

    // Alphas 0x80 and 0x80: black blended at about half over white.
    CRenderEngine::DrawGradient(canvas.dc(), {20, 10, 40, 40}, 0x80000000, 0x80000000, true, 8);
    // Black at alpha 0x80 over white gives 255 - 128 = 127 in each channel.
    EXPECT_TRUE(ColorNear(canvas.Pixel(30, 25), 0x7F7F7F, 3));

    // Alphas 0x00 and 0x01 average to 0: nothing at all.
    CRenderEngine::DrawGradient(canvas.dc(), {50, 10, 70, 40}, 0x00FF0000, 0x010000FF, true, 8);
    // Every one of the 20x30 pixels in the gradient's area stays white.
    EXPECT_EQ(20 * 30, canvas.Count({50, 10, 70, 40}, IsWhite));
}

TEST(RenderFill, SoftwareAlphaBlendMatchesTheSystemOne) {
    ASSERT_NE(nullptr, SystemAlphaBlend());
    // A premultiplied source: opaque green left, half-transparent blue right.
    Canvas source(2, 1);
    source.SetRaw(0, 0, 0xFF00FF00);
    source.SetRaw(1, 0, 0x80000080);

    // The 2x1 source is stretched over 20 pixels, so x 2 samples the green pixel and x 17 the blue
    // one. Both blends start from the same grey for each constant alpha.
    for (BYTE constant : {255, 200, 64}) {
        Canvas system(20, 10), soft(20, 10);
        system.Fill(0x808080);
        soft.Fill(0x808080);
        BLENDFUNCTION bf = {AC_SRC_OVER, 0, constant, AC_SRC_ALPHA};
        ASSERT_TRUE(SystemAlphaBlend()(system.dc(), 0, 0, 20, 10, source.dc(), 0, 0, 2, 1, bf));
        ASSERT_TRUE(SoftAlphaBlend(soft.dc(), 0, 0, 20, 10, source.dc(), 0, 0, 2, 1, bf));
        for (int x : {2, 17})
            EXPECT_TRUE(ColorNear(soft.Pixel(x, 5), system.Pixel(x, 5), 2)) << "x " << x << " alpha " << int(constant);
    }
    BLENDFUNCTION bf = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    Canvas target(4, 4);
    // A zero-width target and a null source DC both return false.
    EXPECT_FALSE(SoftAlphaBlend(target.dc(), 0, 0, 0, 4, source.dc(), 0, 0, 2, 1, bf));
    EXPECT_FALSE(SoftAlphaBlend(target.dc(), 0, 0, 4, 4, nullptr, 0, 0, 2, 1, bf));
}

TEST(RenderColor, HueSaturationAndLightnessAdjustments) {
    struct Case {
        DWORD color;
        short h, s, l;
        DWORD expected;
    } cases[] = {
        {0xFF123456, 180, 100, 100, 0xFF123456},  // neutral settings leave the colour alone
        {0xFFFF0000, 300, 100, 100, 0xFF00FF00},  // red turned by +120 degrees is green
        {0x80FF0000, 60, 100, 100, 0x800000FF},   // -120 degrees wraps to blue, alpha kept
        {0xFFFF0000, 180, 0, 100, 0xFF808080},    // no saturation: grey of the same lightness
        {0xFFFF0000, 180, 100, 0, 0xFF000000},    // no lightness: black
    };
    for (const Case& c : cases) {
        DWORD out = CRenderEngine::AdjustColor(c.color, c.h, c.s, c.l);
        // Alpha must match exactly; the colour channels may differ by 1.
        EXPECT_EQ(c.expected >> 24, out >> 24);
        EXPECT_TRUE(ColorNear(out & 0xFFFFFF, c.expected & 0xFFFFFF, 1)) << std::hex << c.color;
    }
    DWORD black = 0xFF000000;
    // Pure black with full alpha comes back as 0xFF000001. The value is changed in place through
    // the reference.
    CRenderEngine::CheckAlphaColor(black);
    EXPECT_EQ(0xFF000001u, black);
}

TEST(RenderHtml, TagsColourMeasureAndCollectLinks) {
    CPaintManagerUI manager;
    Canvas canvas(200, 40);
    RECT rc = {0, 0, 200, 40};
    int links = 0;
    CRenderEngine::DrawHtmlText(canvas.dc(), &manager, rc, "<c #FF0000>WWWW</c>WWWW", 0xFF000000, nullptr, nullptr,
                                links, DT_SINGLELINE);
    auto red = [](DWORD c) { return enginetest::Channel(c, 16) > 150 && enginetest::Channel(c, 8) < 90; };
    auto dark = [](DWORD c) { return enginetest::Channel(c, 16) < 90 && enginetest::Channel(c, 8) < 90; };
    const int redPixels = canvas.Count(canvas.rect(), red);
    EXPECT_GT(redPixels, 10);
    EXPECT_GT(canvas.Count(canvas.rect(), dark), 10);
    // Red text comes first, black after it.
    EXPECT_EQ(redPixels, canvas.Count({0, 0, 100, 40}, red));

    RECT one = {0, 0, 200, 200}, two = {0, 0, 200, 200};
    // With DT_CALCRECT the rectangles are only measured. <n> breaks the line, so "a<n>b" is twice
    // as tall and narrower than "ab".
    CRenderEngine::DrawHtmlText(canvas.dc(), &manager, one, "ab", 0xFF000000, nullptr, nullptr, links, DT_CALCRECT);
    CRenderEngine::DrawHtmlText(canvas.dc(), &manager, two, "a<n>b", 0xFF000000, nullptr, nullptr, links, DT_CALCRECT);
    EXPECT_GT(one.bottom, 0);
    EXPECT_EQ(2 * one.bottom, two.bottom);
    EXPECT_LT(two.right, one.right);

    RECT linkRects[2] = {};
    CUIString linkTexts[2];
    // On input, links is the room in the two arrays; on output, it is the number of links found.
    links = 2;
    RECT area = {0, 0, 200, 40};
    CRenderEngine::DrawHtmlText(canvas.dc(), &manager, area, "go <a http://x>here</a> now", 0xFF000000, linkRects,
                                linkTexts, links, DT_SINGLELINE);
    EXPECT_EQ(1, links);
    EXPECT_STREQ("http://x", linkTexts[0]);
    EXPECT_GT(linkRects[0].right, linkRects[0].left);
    // The link's rectangle starts after the leading "go ", so its left edge is past 0.
    EXPECT_GT(linkRects[0].left, 0);
}

TEST(RenderHtml, FontTagsReuseTheFontTheyAddedAtEveryPaint) {
    CPaintManagerUI manager;
    const std::string longFace(40, 'F');  // kept as 31 characters in the font table
    for (const std::string& text : {std::string("<f Tahoma 13 bold>x</f>"), "<f " + longFace + " 13>x</f>", std::string("<b>x</b>")}) {
        const DWORD before = manager.GetCustomFontCount();
        for (int paint = 0; paint < 3; ++paint) {
            Canvas canvas(60, 20);
            RECT rc = {0, 0, 60, 20};
            int links = 0;
            // Three paints of the same markup add exactly one custom font. The 40-character face
            // matches on later paints because it is cut the same way as in the table.
            CRenderEngine::DrawHtmlText(canvas.dc(), &manager, rc, text.c_str(), 0xFF000000, nullptr, nullptr, links, 0);
        }
        EXPECT_EQ(before + 1, manager.GetCustomFontCount()) << text;
    }
}

TEST(RenderHtml, MalformedMarkupIsDrawnWithoutStrayingOutside) {
    CPaintManagerUI manager;
    for (const char* text : {"<", "{", "<c", "</b></b></c></f>x", "<f 99>x</f>", "<f Tahoma -3 bold>x",
                             "<r>raw <b> text", "<i file='none.png'>", "<x 100000>far", "<x 2147483647><x 2147483647><x 2147483647>x",
                             "<p 2147483647><p 2147483647><p 2147483647>x", "<y -5>x", "<p 5><y 0><n><s>x</s>",
                             "\xB0", "<a", "<a>\xB0<"}) {
        Canvas canvas(60, 20);
        RECT rc = {10, 5, 50, 15};
        int links = 0;
        CRenderEngine::DrawHtmlText(canvas.dc(), &manager, rc, text, 0xFF000000, nullptr, nullptr, links, 0);
        // Every pixel outside the 40x10 text rectangle must stay white, whatever the markup.
        const int outside = canvas.Count(canvas.rect(), IsWhite) - canvas.Count({10, 5, 50, 15}, IsWhite);
        EXPECT_EQ(60 * 20 - 40 * 10, outside) << text;
    }
}

TEST_F(RenderTest, PicturesComeFromResourcesArchivesAndReloadInPlace) {
    // res= pictures are looked up in the test program's own module.
    CPaintManagerUI::SetInstance(::GetModuleHandleA(nullptr));
    struct Case {
        const char* image;
        bool drawn;
    } cases[] = {
        {"res='113' restype='png'", true},   // resource 113 of type PNG
        {"res='113' restype='PNG'", true},   // resource types match without case
        {"res='113'", false},                // no type: a file called 113, which does not exist
        {"res='114' restype='png'", false},  // a resource that does not decode
        {"res='115' restype='png'", false},  // no such resource
    };
    for (const Case& c : cases) {
        // A fresh manager per case, since pictures are cached by name.
        CPaintManagerUI fresh;
        Canvas canvas(30, 30);
        ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.dc(), &fresh, {0, 0, 30, 30}, canvas.rect(), c.image));
        EXPECT_EQ(c.drawn, ColorNear(canvas.Pixel(10, 15), 0x00FFFF, 0)) << c.image;
    }

    // From a packed skin: opened for each load, or kept open when cached.
    for (bool cached : {false, true}) {
        // Pictures come from the archive, either opened for each load or, when cached, kept open.
        CPaintManagerUI::SetResourceZip("pictures.zip", cached);
        CPaintManagerUI fresh;
        Canvas canvas(30, 30);
        ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.dc(), &fresh, {0, 0, 30, 30}, canvas.rect(),
                                                   "file='packed/grid.png'"));
        EXPECT_TRUE(ColorNear(canvas.Pixel(10, 15), 0x00FFFF, 0)) << (cached ? "cached" : "per load");
        EXPECT_EQ(nullptr, fresh.GetImageEx("grid.png")) << "only the archive is searched, not the folder";
    }
    // The archive setting is static and is cleared for later tests.
    CPaintManagerUI::SetResourceZip("", false);

    // Reloading replaces a picture's bitmap inside the record the table already hands out.
    const testenv::TempDir temp("reload");
    const std::string dir = temp.Path();
    const std::string file = dir + "\\skin.png";
    ASSERT_TRUE(::CopyFileA((enginetest::FixtureDir() + "ramp.png").c_str(), file.c_str(), FALSE));
    CPaintManagerUI::SetResourcePath(dir.c_str());
    // skin.png starts as the 518-pixel ramp and is then overwritten with the 40x30 grid.
    const TImageInfo* image = manager.GetImageEx("skin.png");
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(518, image->width);
    ASSERT_TRUE(::CopyFileA((enginetest::FixtureDir() + "grid.png").c_str(), file.c_str(), FALSE));
    manager.ReloadAllImages();
    // The same record pointer now holds the new size.
    EXPECT_EQ(image, manager.GetImage("skin.png"));
    EXPECT_EQ(40, image->width);
    EXPECT_EQ(30, image->height);
    ::DeleteFileA(file.c_str());
    manager.ReloadAllImages();  // a picture that cannot be read again keeps its bitmap
    EXPECT_EQ(40, image->width);
    ::RemoveDirectoryA(dir.c_str());
}

TEST(RenderBitmap, GeneratedBitmapHoldsAClippingContainerCutToItsRectangle) {
    CPaintManagerUI manager;
    // A container away from the origin clips its painting to its own rectangle.
    CVerticalLayoutUI box;
    // The box is blue; its floating child's pos is relative to the box, so its red square lands at
    // the bitmap's top-left.
    box.SetBkColor(0xFF0000FF);
    CControlUI* corner = new CControlUI;
    corner->ApplyAttributeList("float=\"true\" pos=\"0,0,10,10\" bkcolor=\"#FFFF0000\"");
    box.Add(corner);
    box.SetPos({30, 20, 50, 40});

    HBITMAP bitmap = CRenderEngine::GenerateBitmap(&manager, &box, {30, 20, 50, 40});
    ASSERT_NE(nullptr, bitmap);
    DIBSECTION dib = {};
    // A full DIBSECTION from GetObjectA shows the bitmap is a DIB, whose bits can be read
    // directly.
    ASSERT_EQ(static_cast<int>(sizeof(dib)), ::GetObjectA(bitmap, sizeof(dib), &dib));
    EXPECT_EQ(20, dib.dsBm.bmWidth);
    EXPECT_EQ(20, dib.dsBm.bmHeight);
    ::GdiFlush();
    const DWORD* bits = static_cast<const DWORD*>(dib.dsBm.bmBits);
    // Reads pixel x of row y at 20 pixels per row, without the alpha byte.
    auto pixel = [&](int x, int y) { return bits[y * 20 + x] & 0xFFFFFF; };
    EXPECT_TRUE(ColorNear(pixel(2, 2), 0xFF0000, 0));
    EXPECT_TRUE(ColorNear(pixel(15, 15), 0x0000FF, 0));
    EXPECT_TRUE(ColorNear(pixel(19, 0), 0x0000FF, 0));
    ::DeleteObject(bitmap);

    // A zero-width rectangle or a null manager gives no bitmap.
    EXPECT_EQ(nullptr, CRenderEngine::GenerateBitmap(&manager, &box, {30, 20, 30, 40}));
    EXPECT_EQ(nullptr, CRenderEngine::GenerateBitmap(nullptr, &box, {30, 20, 50, 40}));
}

TEST(SystemLibraries, AreLoadedFromTheSystemFolderOnly) {
    char systemDir[MAX_PATH], loaded[MAX_PATH];
    ASSERT_GT(::GetSystemDirectoryA(systemDir, MAX_PATH), 0u);
    HMODULE msimg32 = LoadSystemLibrary("msimg32.dll");
    ASSERT_NE(nullptr, msimg32);
    ASSERT_GT(::GetModuleFileNameA(msimg32, loaded, MAX_PATH), 0u);
    // The loaded module's path must start with the system directory, compared without case.
    EXPECT_EQ(0, _strnicmp(systemDir, loaded, strlen(systemDir))) << loaded;
    EXPECT_NE(nullptr, GetProcAs<AlphaBlendProc>(msimg32, "AlphaBlend"));
    EXPECT_EQ(nullptr, GetProcAs<AlphaBlendProc>(msimg32, "NoSuchExport"));

    EXPECT_EQ(nullptr, LoadSystemLibrary("no-such-library.dll"));
    EXPECT_EQ(nullptr, LoadSystemLibrary(""));
    // A 400-character name, an empty name or a missing library all give nullptr.
    EXPECT_EQ(nullptr, LoadSystemLibrary(std::string(400, 'x').c_str()));  // longer than a path may be
}
