// The window shadow: the generated picture's fall-off, and the shadow window following its
// window through moves, hiding and destruction.
#include <gtest/gtest.h>

#include <vector>

#include "controls/Shadow.h"
#include "controls/VerticalLayout.h"
#include "engine_test_support.h"

using namespace SkinUI;
using enginetest::HostedWindow;

TEST(ShadowPicture, DarknessAtTheEdgeFadesOverTheSizeTheFasterTheSharper) {
    const int w = 40, h = 30;
    const RECT inner = {10, 10, 30, 20};
    struct Case {
        int sharpness;
        int alphaAt[4];  // at the window's edge, 1, 5 and 10 pixels left of it
    } cases[] = {
        {0, {200, 200, 200, 0}},   // a hard edge: full darkness over the whole size
        {5, {200, 180, 100, 0}},   // linear
        {10, {200, 162, 50, 0}},   // quadratic
    };
    // The window itself sits 3 pixels right of the shadow's own rectangle, as with a position of -3.
    const RECT hole = {13, 10, 33, 20};
    for (const Case& c : cases) {
        std::vector<BYTE> bits(w * h * 4);
        CShadowUI::RenderShadow(bits.data(), w, h, inner, hole, 10, c.sharpness, 200, 0xFF804020);
        EXPECT_EQ(0, bits[(15 * w + 20) * 4 + 3]);  // under the window: clear
        const int xs[] = {10, 9, 5, 0};
        for (int i = 0; i < 4; ++i) {
            const BYTE* p = &bits[(15 * w + xs[i]) * 4];
            EXPECT_EQ(c.alphaAt[i], p[3]) << "sharpness " << c.sharpness << " x " << xs[i];
            // Premultiplied colour: B, G, R scaled by the alpha.
            EXPECT_EQ(0x20 * p[3] / 255, p[0]);
            EXPECT_EQ(0x80 * p[3] / 255, p[2]);
        }
    }
    // Corners fade by their distance from the window's corner, not from its sides.
    std::vector<BYTE> bits(w * h * 4);
    CShadowUI::RenderShadow(bits.data(), w, h, inner, hole, 10, 5, 200, 0);
    EXPECT_EQ(0, bits[(2 * w + 2) * 4 + 3]);  // (8, 8) pixels away diagonally: beyond the size
}

TEST(ShadowWindow, FollowsItsWindowAndGoesWithIt) {
    CShadowUI idle;
    EXPECT_FALSE(idle.Create(nullptr));

    HWND shadowWindow = nullptr;
    {
        HostedWindow host(120, 80);
        ASSERT_NE(nullptr, host.hwnd());
        CShadowUI* shadow = host.manager().GetShadow();
        shadow->SetSize(8);
        shadow->SetPosition(2, 3);
        shadow->SetDarkness(9999);  // kept within an alpha byte
        EXPECT_EQ(255, shadow->GetDarkness());
        host.Attach(new CVerticalLayoutUI);
        EXPECT_EQ(nullptr, shadow->GetHWND());  // the skin did not ask for one

        shadow->ShowShadow(true);
        ASSERT_TRUE(shadow->Create(&host.manager()));
        shadowWindow = shadow->GetHWND();
        EXPECT_FALSE(::IsWindowVisible(shadowWindow));  // its window is hidden still

        struct Step {
            int x, y;
            bool show;
        } steps[] = {{100, 50, true}, {300, 200, true}, {300, 200, false}, {40, 60, true}};
        for (const Step& s : steps) {
            ::SetWindowPos(host.hwnd(), nullptr, s.x, s.y, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (s.show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
            EXPECT_EQ(s.show, ::IsWindowVisible(shadowWindow) != FALSE) << s.x << "," << s.y;
            if (!s.show) continue;
            RECT rc;
            ::GetWindowRect(shadowWindow, &rc);
            EXPECT_EQ(s.x - 8 + 2, rc.left);
            EXPECT_EQ(s.y - 8 + 3, rc.top);
            EXPECT_EQ(120 + 16, rc.right - rc.left);
            EXPECT_EQ(80 + 16, rc.bottom - rc.top);
            // Right below its window, never over it.
            EXPECT_EQ(host.hwnd(), ::GetWindow(shadowWindow, GW_HWNDPREV));
        }
    }
    EXPECT_FALSE(::IsWindow(shadowWindow));
}
