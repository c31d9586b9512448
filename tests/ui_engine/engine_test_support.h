// Off-screen canvases, fixture paths and colour checks shared by the engine's test files.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "PaintManager.h"
#include "controls/Control.h"
#include "render/Dib32.h"
#include "message_pump.h"
#include "test_env.h"

namespace enginetest {

// A white 32-bit top-down DIB selected into its own memory DC.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        dc_ = ::CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = SkinUI::CreateDib32(dc_, width, height, &bits);
        bits_ = static_cast<DWORD*>(bits);
        old_ = ::SelectObject(dc_, bitmap_);
        Fill(0xFFFFFF);
    }
    ~Canvas() {
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return dc_; }
    RECT rect() const { return {0, 0, width_, height_}; }
    void Fill(DWORD rgb) {
        ::GdiFlush();
        for (int i = 0; i < width_ * height_; ++i) bits_[i] = rgb;
    }
    void SetRaw(int x, int y, DWORD argb) {
        ::GdiFlush();
        bits_[y * width_ + x] = argb;
    }
    // 0xRRGGBB; the alpha byte is left out because plain GDI output does not set it.
    DWORD Pixel(int x, int y) const {
        ::GdiFlush();
        return bits_[y * width_ + x] & 0xFFFFFF;
    }
    // Counts pixels inside rc (clipped to the canvas) for which pred(rgb) holds.
    template <class Pred>
    int Count(RECT rc, Pred pred) const {
        ::GdiFlush();
        int n = 0;
        for (int y = std::max(0L, rc.top); y < std::min(static_cast<LONG>(height_), rc.bottom); ++y)
            for (int x = std::max(0L, rc.left); x < std::min(static_cast<LONG>(width_), rc.right); ++x)
                if (pred(bits_[y * width_ + x] & 0xFFFFFF)) ++n;
        return n;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    DWORD* bits_ = nullptr;
};

inline int Channel(DWORD rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

inline ::testing::AssertionResult ColorNear(DWORD actual, DWORD expected, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance) {
            char text[96];
            snprintf(text, sizeof(text), "pixel #%06lX, expected #%06lX (+-%d)", static_cast<unsigned long>(actual),
                     static_cast<unsigned long>(expected), tolerance);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

inline std::string FixtureDir() { return testenv::SourcePath("tests/ui_engine/fixtures") + "\\"; }

using testenv::PumpUntil;

// A hidden popup window whose messages all go through its own paint manager; the manager owns the
// root control given to Attach. The window goes with the object.
class HostedWindow {
public:
    HostedWindow(int width, int height) {
        WNDCLASSA wc = {};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "KorvaneEngineTestHostedWindow";
        ::RegisterClassA(&wc);
        hwnd_ = ::CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP, 0, 0, width, height, nullptr,
                                  nullptr, wc.hInstance, this);
        if (hwnd_) manager_.Init(hwnd_);
        size_ = {width, height};
    }
    ~HostedWindow() {
        if (hwnd_) ::DestroyWindow(hwnd_);
    }
    HostedWindow(const HostedWindow&) = delete;
    HostedWindow& operator=(const HostedWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    SkinUI::CPaintManagerUI& manager() { return manager_; }
    // Attaches the tree and lays it out over the whole window.
    void Attach(SkinUI::CControlUI* root) {
        manager_.AttachDialog(root);
        root->SetPos({0, 0, size_.cx, size_.cy});
    }
    LRESULT Send(UINT msg, int x, int y, WPARAM wParam = 0) {
        return ::SendMessageA(hwnd_, msg, wParam, MAKELPARAM(x, y));
    }
    // A press at one point, moves through the others and the release at the last.
    void Drag(std::initializer_list<POINT> points) {
        const POINT* p = points.begin();
        Send(WM_MOUSEMOVE, p->x, p->y);
        Send(WM_LBUTTONDOWN, p->x, p->y, MK_LBUTTON);
        for (const POINT& q : points) Send(WM_MOUSEMOVE, q.x, q.y, MK_LBUTTON);
        const POINT& last = *(points.end() - 1);
        Send(WM_LBUTTONUP, last.x, last.y);
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
            ::SetWindowLongPtrA(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<HostedWindow*>(::GetWindowLongPtrA(h, GWLP_USERDATA));
        LRESULT result = 0;
        if (self && self->hwnd_ == h && self->manager_.MessageHandler(msg, wParam, lParam, result)) return result;
        return ::DefWindowProcA(h, msg, wParam, lParam);
    }

    HWND hwnd_ = nullptr;
    SIZE size_ = {0, 0};
    SkinUI::CPaintManagerUI manager_;
};

}  // namespace enginetest
