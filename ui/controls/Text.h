// Text over several lines, word-wrapped, optionally with inline tags (showhtml); links in tagged
// text send the "link" notification with their number when clicked.
#pragma once
#include "controls/Label.h"

namespace SkinUI {

class CTextUI : public CLabelUI {
public:
    // Links beyond this many in one text are drawn but cannot be clicked.
    static constexpr int kMaxLinks = 8;

    CTextUI();

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    UINT GetControlFlags() const override;
    void DoEvent(TEventUI& event) override;
    SIZE EstimateSize(SIZE available) override;
    void PaintText(HDC hDC) override;

    int GetLinkCount() const;
    // The text of a link of the last paint, or null.
    const CUIString* GetLinkContent(int index) const;
    // Where a link of the last paint lies; empty for a link that does not exist.
    RECT GetLinkRect(int index) const;

protected:
    int LinkAt(POINT pt) const;
    RECT TextRect(const RECT& rc) const;

    RECT m_rcLinks[kMaxLinks] = {};
    CUIString m_sLinks[kMaxLinks];
    int m_nLinks = 0;
    int m_nPressedLink = -1;
};

}  // namespace SkinUI
