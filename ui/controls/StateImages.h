// The pictures, or plain colours, that one part of a control (a thumb, an arrow button, a
// background) shows in its normal, hot, pushed and disabled states.
#pragma once
#include <windows.h>

#include "core/UIString.h"

namespace SkinUI {

class CControlUI;

class CStateImages {
public:
    enum State { Normal, Hot, Pushed, Disabled, StateCount };

    // The state a part shows: disabled wins, then pushed, then hot.
    static State StateOf(bool enabled, bool pushed, bool hot);

    // Takes "<part>normalimage" (also "<part>image"), "<part>hotimage", "<part>pushedimage",
    // "<part>disabledimage" and the same names ending in "color"; false for any other name.
    bool SetAttribute(LPCSTR part, LPCSTR name, LPCSTR value);

    void SetImage(State state, LPCSTR image);
    LPCSTR GetImage(State state) const;
    void SetColor(State state, DWORD color);
    DWORD GetColor(State state) const;

    // Draws the state's picture into rc (a missing one falls back to the normal picture); without
    // any picture, fills rc with the state's colour, or the normal colour.
    void Paint(CControlUI* owner, HDC hDC, const RECT& rc, State state) const;

private:
    CUIString images_[StateCount];
    DWORD colors_[StateCount] = {0, 0, 0, 0};
};

}  // namespace SkinUI
