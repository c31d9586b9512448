// Animated GIF pictures: decoding and its limits, frames painted in DIBs, and the frame timer in a
// real window, which runs only while the animation plays and is visible.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/GifAnim.h"
#include "controls/VerticalLayout.h"
#include "engine_test_support.h"

using namespace SkinUI;
using enginetest::Canvas;
using enginetest::ColorNear;
using enginetest::HostedWindow;

namespace {

const DWORD kFrameColours[] = {0xFF0000, 0x00FF00, 0x0000FF};

// A GIF header with a logical screen of w x h, a global table of two colours, then `frames` image
// blocks of one LZW-coded pixel each, and the trailer.
std::vector<unsigned char> TinyGif(int w, int h, int frames) {
    std::vector<unsigned char> gif = {'G', 'I', 'F', '8', '9', 'a', static_cast<unsigned char>(w & 0xFF),
                                      static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(h & 0xFF),
                                      static_cast<unsigned char>(h >> 8), 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    for (int i = 0; i < frames; ++i) {
        const unsigned char image[] = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00};
        for (unsigned char byte : image) gif.push_back(byte);
    }
    gif.push_back(0x3B);
    return gif;
}

std::vector<unsigned char> Cut(std::vector<unsigned char> data, size_t count) {
    data.resize(data.size() - count);
    return data;
}

}  // namespace

TEST(GifDecode, FramesAndDelaysComeFromTheFileAndOversizedOnesAreRefused) {
    TGifFrames frames;
    const std::vector<unsigned char> one = TinyGif(1, 1, 1);
    ASSERT_TRUE(DecodeGif(one.data(), one.size(), frames));
    EXPECT_EQ(1u, frames.frames.size());
    EXPECT_EQ(kGifDefaultDelayMs, frames.delays[0]);  // no delay given
    FreeGifFrames(frames);

    struct Case {
        const char* what;
        std::vector<unsigned char> data;
        int frames;  // -1: not a GIF at all
    } cases[] = {
        {"three frames", TinyGif(1, 1, 3), 3},
        {"cut after the second frame", Cut(TinyGif(1, 1, 3), 16), 2},
        {"not a GIF", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"header only", {'G', 'I', 'F', '8', '9', 'a'}, -1},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0, n = 0;
        const bool ok = ScanGif(c.data.data(), c.data.size(), &w, &h, &n);
        EXPECT_EQ(c.frames >= 0, ok) << c.what;
        if (ok) {
            EXPECT_EQ(c.frames, n) << c.what;
        }
    }

    // Each of these would need more memory than any skin picture: refused before decoding.
    const std::vector<unsigned char> refused[] = {TinyGif(65535, 65535, 1), TinyGif(2048, 2048, 3),
                                                  TinyGif(1, 1, kMaxGifFrames + 1)};
    for (const auto& data : refused) {
        EXPECT_FALSE(DecodeGif(data.data(), data.size(), frames));
        EXPECT_TRUE(frames.frames.empty());
    }
}

// The three-frame fixture (red 50 ms, green 50 ms, blue 100 ms) in a window.
class GifInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        CPaintManagerUI::SetResourcePath(enginetest::FixtureDir().c_str());
        ASSERT_NE(nullptr, host.hwnd());
        auto* root = new CVerticalLayoutUI;
        gif = new CGifAnimUI;
        gif->ApplyAttributeList("float=\"true\" pos=\"10,10,30,30\" bkimage=\"frames.gif\"");
        root->Add(gif);
        host.Attach(root);
    }
    void TearDown() override { CPaintManagerUI::SetResourcePath(""); }

    DWORD PaintedColour() {
        Canvas canvas(40, 40);
        gif->DoPaint(canvas.dc(), canvas.rect());
        return canvas.Pixel(20, 20);
    }
    // Whether the manager still holds a running timer for the animation (killing it tells).
    bool ManagerTimerRunning() {
        if (!host.manager().KillTimer(gif, 11)) return false;
        host.manager().SetTimer(gif, 11, 50);
        return true;
    }

    HostedWindow host{100, 100};
    CGifAnimUI* gif = nullptr;
};

TEST_F(GifInWindow, FramesAdvanceInTurnWhilePlayingAndEachIsPainted) {
    EXPECT_EQ(3, gif->GetFrameCount());
    EXPECT_TRUE(gif->IsPlaying());  // autoplay is the default
    EXPECT_TRUE(gif->IsTimerRunning());
    EXPECT_TRUE(ColorNear(PaintedColour(), kFrameColours[0], 2));
    // Every frame comes in turn and the animation wraps round to the first.
    std::vector<int> seen = {0};
    ASSERT_TRUE(enginetest::PumpUntil([&] {
        if (gif->GetCurrentFrame() != seen.back()) {
            seen.push_back(gif->GetCurrentFrame());
            EXPECT_TRUE(ColorNear(PaintedColour(), kFrameColours[seen.back()], 2)) << "frame " << seen.back();
        }
        return seen.size() >= 5;
    }));
    EXPECT_EQ(std::vector<int>({0, 1, 2, 0, 1}), seen);
}

TEST_F(GifInWindow, HiddenPausedOrStoppedTheTimerEndsAndTheFrameStays) {
    struct Step {
        const char* what;
        void (*apply)(CGifAnimUI*);
        bool running;
    } steps[] = {
        {"hidden", [](CGifAnimUI* g) { g->SetVisible(false); }, false},
        {"shown again", [](CGifAnimUI* g) { g->SetVisible(true); }, true},
        {"parent hidden", [](CGifAnimUI* g) { g->GetParent()->SetVisible(false); }, false},
        {"parent shown", [](CGifAnimUI* g) { g->GetParent()->SetVisible(true); }, true},
        {"paused", [](CGifAnimUI* g) { g->PauseGif(); }, false},
        {"paused and shown", [](CGifAnimUI* g) { g->SetVisible(true); }, false},
        {"played", [](CGifAnimUI* g) { g->PlayGif(); }, true},
        {"stopped", [](CGifAnimUI* g) { g->StopGif(); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.apply(gif);
        EXPECT_EQ(s.running, gif->IsTimerRunning());
        EXPECT_EQ(s.running, ManagerTimerRunning());
        if (s.running) {
            const int from = gif->GetCurrentFrame();
            EXPECT_TRUE(enginetest::PumpUntil([&] { return gif->GetCurrentFrame() != from; }));
        } else {
            // Several frame times pass without a frame change: nothing is there to change it.
            const int from = gif->GetCurrentFrame();
            enginetest::PumpUntil([] { return false; }, 300);
            EXPECT_EQ(from, gif->GetCurrentFrame());
        }
    }
    EXPECT_EQ(0, gif->GetCurrentFrame());  // stopping goes back to the first frame
}

TEST_F(GifInWindow, PicturesFromResourcesAndBadOrStillPicturesNeedNoTimer) {
    struct Case {
        const char* image;
        int frames;
        bool running;
        DWORD colour;
    } cases[] = {
        {"res='115' restype='gif'", 3, true, 0xFF0000},
        {"file='frames.gif' dest='0,0,5,5'", 3, true, 0xFF0000},
        {"grid.png", 1, false, 0xFF0000},  // a still picture is one frame: nothing to animate
        {"bad.png", 0, false, 0xFFFFFF},
        {"res='abc' restype='gif'", 0, false, 0xFFFFFF},
        {"missing.gif", 0, false, 0xFFFFFF},
        {"", 0, false, 0xFFFFFF},
    };
    CPaintManagerUI::SetResourceDll(::GetModuleHandleA(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        gif->SetGifImage(c.image);
        EXPECT_EQ(c.frames, gif->GetFrameCount());
        EXPECT_EQ(c.running, gif->IsTimerRunning());
        EXPECT_EQ(c.running, ManagerTimerRunning());
        Canvas canvas(40, 40);
        gif->DoPaint(canvas.dc(), canvas.rect());
        EXPECT_TRUE(ColorNear(canvas.Pixel(12, 12), c.colour, 2));
    }
}
