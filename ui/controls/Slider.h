// A progress bar whose value the player sets: a thumb dragged along the bar, a click on the bar,
// the wheel or the arrow keys. Sends "valuechanged" when a change is done and, with sendmove,
// "movevaluechanged" while the thumb is dragged.
#pragma once
#include "controls/Progress.h"
#include "controls/StateImages.h"

namespace SkinUI {

class CSliderUI : public CProgressUI {
public:
    CSliderUI();

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    UINT GetControlFlags() const override;
    void SetEnabled(bool enable = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;
    void PaintStatusImage(HDC hDC) override;

    SIZE GetThumbSize() const;
    void SetThumbSize(SIZE size);
    int GetChangeStep() const;
    void SetChangeStep(int step);
    bool IsSendMove() const;
    void SetSendMove(bool send);
    LPCSTR GetThumbImage() const;
    void SetThumbImage(LPCSTR image);

    RECT GetThumbRect() const;
    // The value whose thumb centre lies at pt (along the bar's axis), within min..max.
    int GetValueAt(POINT pt) const;

protected:
    // Sets the value clamped into the range; true when it changed.
    bool _MoveTo(long long value);
    void _Changed(LPCSTR notification);

    SIZE m_szThumb = {10, 10};
    int m_nStep = 1;
    bool m_bSendMove = false;
    bool m_bHot = false;
    bool m_bPushed = false;
    POINT m_ptGrab = {0, 0};
    int m_nValueAtPress = 0;
    CStateImages m_thumb;
};

}  // namespace SkinUI
