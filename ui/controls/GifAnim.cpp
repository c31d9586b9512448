/*
 * Plays an animated picture frame by frame. _LoadFrames reads and decodes the picture named by the
 * bkimage text into m_frames, PaintBkImage draws the current frame, and a timer on the manager
 * advances m_nFrame on each tick. Only _UpdateTimer arms the timer, and only when the control is
 * playing, visible, attached to a manager with a paint window and the picture has more than one
 * frame; the setters that change these conditions call it. Bytes that fail to decode and that
 * ScanGif does not accept are loaded as a single still frame.
 */
#include "controls/GifAnim.h"

#include <cstdlib>
#include <cstring>

#include "core/CodePage.h"
#include "render/ImageSource.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// Timer id checked in DoEvent, so other timer ticks go on to the base class.
const UINT kFrameTimer = 11;

// The picture an image text names: a bare file name, or "file='...'" / "res='...' restype='...'"
// items as in any image text (the other items do not apply to an animation).
void ParseSource(const char* text, CUIString& name, CUIString& type) {
    // The name starts as the whole text, so a text without quotes is a plain file name. Example:
    // "res='101' restype='PNG'" gives name "101" and type "PNG".
    name = text;
    type.Empty();
    if (!strchr(text, '\'')) return;
    const char* p = text;
    while (*p) {
        while (*p >= 1 && static_cast<unsigned char>(*p) <= 32) ++p;
        const char* keyStart = p;
        while (*p && *p != '=' && *p != ' ') p += CharSize(p);
        CUIString key(keyStart, static_cast<int>(p - keyStart));
        while (*p == ' ') ++p;
        // A malformed item ends parsing and keeps whatever was read so far.
        if (*p++ != '=') return;
        while (*p == ' ') ++p;
        if (*p++ != '\'') return;
        const char* valueStart = p;
        while (*p && *p != '\'') p += CharSize(p);
        if (*p != '\'') return;
        CUIString value(valueStart, static_cast<int>(p - valueStart));
        ++p;
        if (key == "file" || key == "res")
            name = value;
        else if (key == "restype")
            type = value;
        // After a value, only a space lets parsing go on to another item.
        if (*p != ' ') return;
        ++p;
    }
}

}  // namespace

CGifAnimUI::CGifAnimUI() = default;

CGifAnimUI::~CGifAnimUI() {
    // The timer stops before the frames are freed, so no tick comes in for freed frames.
    _KillTimer();
    FreeGifFrames(m_frames);
}

LPCSTR CGifAnimUI::GetClass() const { return "GifAnimUI"; }

LPVOID CGifAnimUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "GifAnim") == 0) return this;
    return CControlUI::GetInterface(name);
}

void CGifAnimUI::DoInit() {
    _LoadFrames();
    if (m_bAutoPlay) PlayGif();
}

void CGifAnimUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    // A timer belongs to its manager's window: leaving one ends it there.
    if (manager != m_pManager) _KillTimer();
    CControlUI::SetManager(manager, parent, init);
    // After the base class has attached it, the timer is armed on the new manager if the
    // conditions hold there.
    _UpdateTimer();
}

void CGifAnimUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    _UpdateTimer();
}

void CGifAnimUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    _UpdateTimer();
}

void CGifAnimUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (!name) return;
    if (!value) value = "";
    if (strcmp(name, "bkimage") == 0)
        SetGifImage(value);
    else if (strcmp(name, "autoplay") == 0)
        SetAutoPlay(IsTrueText(value));
    else if (strcmp(name, "autosize") == 0)
        SetAutoSize(IsTrueText(value));
    else
        CControlUI::SetAttribute(name, value);
}

void CGifAnimUI::DoEvent(TEventUI& event) {
    if (event.kind == TimerTick && event.wParam == kFrameTimer) {
        // A tick after the timer was stopped, or with no frames, is ignored.
        if (!m_bTimerRunning || m_frames.frames.empty()) return;
        // Wraps to the first frame: with 3 frames, frame 2 goes to (2+1)%3 = 0.
        m_nFrame = (m_nFrame + 1) % static_cast<int>(m_frames.frames.size());
        Invalidate();
        // Frames may have delays of their own: the timer follows the frame now shown.
        if (m_frames.delays[m_nFrame] != m_nTimerDelay) {
            // _UpdateTimer returns early while the timer runs, so it must be killed first; it is
            // then armed again with the new frame's delay.
            _KillTimer();
            _UpdateTimer();
        }
        return;
    }
    CControlUI::DoEvent(event);
}

SIZE CGifAnimUI::EstimateSize(SIZE available) {
    // With autosize on, a zero side of the base estimate takes the frame's size: a 40x30 picture
    // with no size set gives 40x30, while a nonzero base width is kept.
    if (m_bAutoSize && _LoadFrames()) {
        SIZE size = CControlUI::EstimateSize(available);
        if (size.cx == 0) size.cx = m_frames.width;
        if (size.cy == 0) size.cy = m_frames.height;
        return size;
    }
    return CControlUI::EstimateSize(available);
}

void CGifAnimUI::PaintBkImage(HDC hDC) {
    if (!_LoadFrames()) return;
    // An out-of-range index falls back to the first frame.
    const int frame = m_nFrame < static_cast<int>(m_frames.frames.size()) ? m_nFrame : 0;
    const RECT source = {0, 0, m_frames.width, m_frames.height};
    const RECT corners = {0, 0, 0, 0};
    // Alpha blending is used for frames with alpha, or when the manager's background is
    // transparent.
    const bool alpha = m_frames.alpha || (m_pManager && m_pManager->IsBackgroundTransparent());
    CRenderEngine::DrawImage(hDC, m_frames.frames[frame], itemRect, paintRect, source, corners, alpha);
}

void CGifAnimUI::PlayGif() {
    m_bPlaying = true;
    _UpdateTimer();
}

void CGifAnimUI::PauseGif() {
    m_bPlaying = false;
    _UpdateTimer();
}

void CGifAnimUI::StopGif() {
    PauseGif();
    if (m_nFrame != 0) {
        m_nFrame = 0;
        Invalidate();
    }
}

bool CGifAnimUI::IsPlaying() const { return m_bPlaying; }
bool CGifAnimUI::IsAutoPlay() const { return m_bAutoPlay; }
void CGifAnimUI::SetAutoPlay(bool autoPlay) { m_bAutoPlay = autoPlay; }
bool CGifAnimUI::IsAutoSize() const { return m_bAutoSize; }

void CGifAnimUI::SetAutoSize(bool autoSize) {
    if (m_bAutoSize == autoSize) return;
    m_bAutoSize = autoSize;
    NeedParentUpdate();
}

LPCSTR CGifAnimUI::GetGifImage() const { return m_sGifImage; }

void CGifAnimUI::SetGifImage(LPCSTR image) {
    // Null is compared as an empty string, and the same text does nothing.
    if (m_sGifImage == (image ? image : "")) return;
    m_sGifImage = image;
    _KillTimer();
    // Clearing the frames and the tried flag makes the next _LoadFrames read the new picture.
    FreeGifFrames(m_frames);
    m_bLoadTried = false;
    m_nFrame = 0;
    _UpdateTimer();
    Invalidate();
}

int CGifAnimUI::GetFrameCount() {
    _LoadFrames();
    return static_cast<int>(m_frames.frames.size());
}

int CGifAnimUI::GetCurrentFrame() const { return m_nFrame; }
bool CGifAnimUI::IsTimerRunning() const { return m_bTimerRunning; }

bool CGifAnimUI::_LoadFrames() {
    // Frames that are already there mean the picture is loaded.
    if (!m_frames.frames.empty()) return true;
    // A picture that cannot be read is tried once per picture text, not at every paint and tick.
    if (m_bLoadTried || m_sGifImage.IsEmpty()) return false;
    m_bLoadTried = true;
    CUIString name, type;
    ParseSource(m_sGifImage, name, type);
    if (name.IsEmpty()) return false;
    std::vector<unsigned char> bytes;
    STRINGorID source(static_cast<LPCSTR>(name));
    if (!type.IsEmpty()) {
        // Resources are numbered, as for still pictures.
        const char* id = name;
        // A resource name must start with a digit. Example: "101" becomes id 101; the 0xFFFF mask
        // keeps the low 16 bits, so "65537" becomes 1.
        if (id[0] < '0' || id[0] > '9') return false;
        source = STRINGorID(static_cast<UINT>(strtol(name, nullptr, 10) & 0xFFFF));
    }
    if (!ReadImageBytes(source, type.IsEmpty() ? nullptr : static_cast<LPCSTR>(type), bytes)) return false;
    if (DecodeGif(bytes.data(), bytes.size(), m_frames)) return true;
    int w = 0, h = 0, n = 0;
    // Bytes that ScanGif accepts are not tried again as a still picture. More than 0x7FFFFFFF
    // bytes would not fit the int length that the loader takes.
    if (ScanGif(bytes.data(), bytes.size(), &w, &h, &n) || bytes.size() > 0x7FFFFFFF) return false;
    // Any other picture shows as a single frame, which needs no timer.
    TImageInfo* still = CRenderEngine::LoadImageFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    if (!still) return false;
    m_frames.frames.push_back(still->bitmap);
    m_frames.delays.push_back(kGifDefaultDelayMs);
    m_frames.width = still->width;
    m_frames.height = still->height;
    m_frames.alpha = still->alphaChannel;
    // The bitmap now belongs to m_frames, so its pointer is cleared before FreeImage gets the
    // info.
    still->bitmap = nullptr;
    CRenderEngine::FreeImage(still);
    return true;
}

void CGifAnimUI::_UpdateTimer() {
    // _LoadFrames runs here too, so arming the timer can be what loads the picture first.
    const bool wanted = m_bPlaying && IsVisible() && m_pManager && m_pManager->GetPaintWindow() && _LoadFrames() &&
                        m_frames.frames.size() > 1;
    if (!wanted) {
        _KillTimer();
        return;
    }
    if (m_bTimerRunning) return;
    // Keeps the frame index within the loaded frames before reading its delay.
    if (m_nFrame >= static_cast<int>(m_frames.frames.size())) m_nFrame = 0;
    m_nTimerDelay = m_frames.delays[m_nFrame];
    // Records whether SetTimer succeeded, so a failure leaves the timer disarmed and a later call
    // tries again.
    m_bTimerRunning = m_pManager->SetTimer(this, kFrameTimer, m_nTimerDelay);
}

void CGifAnimUI::_KillTimer() {
    if (!m_bTimerRunning) return;
    // The flag is cleared even without a manager, so a later manager arms the timer again.
    m_bTimerRunning = false;
    if (m_pManager) m_pManager->KillTimer(this, kFrameTimer);
}

}  // namespace SkinUI
