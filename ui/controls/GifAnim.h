// An animated GIF picture (its "bkimage"), each frame shown for its own delay. The frame timer runs
// only while the control is visible and playing, so a stopped or hidden animation costs nothing.
#pragma once
#include "controls/Control.h"
#include "render/GifDecode.h"

namespace SkinUI {

class CGifAnimUI : public CControlUI {
public:
    CGifAnimUI();
    ~CGifAnimUI() override;

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    void DoInit() override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void DoEvent(TEventUI& event) override;
    SIZE EstimateSize(SIZE available) override;
    void PaintBkImage(HDC hDC) override;

    void PlayGif();
    void PauseGif();
    // Pauses and goes back to the first frame.
    void StopGif();
    bool IsPlaying() const;
    bool IsAutoPlay() const;
    void SetAutoPlay(bool autoPlay = true);
    bool IsAutoSize() const;
    void SetAutoSize(bool autoSize = true);
    LPCSTR GetGifImage() const;
    void SetGifImage(LPCSTR image);

    int GetFrameCount();
    int GetCurrentFrame() const;
    // Whether the frame timer is armed now (playing, visible, attached, more than one frame).
    bool IsTimerRunning() const;

protected:
    bool _LoadFrames();
    void _UpdateTimer();
    void _KillTimer();

    CUIString m_sGifImage;
    TGifFrames m_frames;
    bool m_bLoadTried = false;
    bool m_bAutoPlay = true;
    bool m_bAutoSize = false;
    bool m_bPlaying = false;
    bool m_bTimerRunning = false;
    UINT m_nTimerDelay = 0;
    int m_nFrame = 0;
};

}  // namespace SkinUI
