/*
 * Holds one picture and one colour per control state and paints the right one for a given state.
 * SetAttribute strips the part prefix from a skin attribute name and then a state name, storing
 * the value in the slot for that state. Paint uses the state's picture, or else the normal
 * picture; without any picture it fills with the state's colour or the normal one. Out-of-range
 * states are ignored by the setters and read as empty or 0.
 */
#include "controls/StateImages.h"

#include <cstring>

#include "controls/Control.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// Indexed by State, so the order here must match the enum.
const char* const kStateNames[CStateImages::StateCount] = {"normal", "hot", "pushed", "disabled"};

// The part of `name` after `prefix`, or null when it does not start with it.
const char* After(const char* name, const char* prefix) {
    const size_t n = strlen(prefix);
    return strncmp(name, prefix, n) == 0 ? name + n : nullptr;
}

}  // namespace

CStateImages::State CStateImages::StateOf(bool enabled, bool pushed, bool hot) {
    if (!enabled) return Disabled;
    if (pushed) return Pushed;
    return hot ? Hot : Normal;
}

bool CStateImages::SetAttribute(LPCSTR part, LPCSTR name, LPCSTR value) {
    if (!part || !name) return false;
    const char* rest = After(name, part);
    // Names for other parts are left for the caller's next handler, which is why false is
    // returned.
    if (!rest) return false;
    if (!value) value = "";
    // A bare "<part>image" sets the normal picture.
    if (strcmp(rest, "image") == 0) {
        SetImage(Normal, value);
        return true;
    }
    for (int s = 0; s < StateCount; ++s) {
        // Worked example: part "thumb" and name "thumbhotcolor" leave "hotcolor". That matches
        // "hot" at index 1 and leaves "color", which sets the Hot colour.
        const char* kind = After(rest, kStateNames[s]);
        if (!kind) continue;
        if (strcmp(kind, "image") == 0) {
            SetImage(static_cast<State>(s), value);
            return true;
        }
        if (strcmp(kind, "color") == 0) {
            SetColor(static_cast<State>(s), ReadColor(value, true));
            return true;
        }
    }
    return false;
}

void CStateImages::SetImage(State state, LPCSTR image) {
    if (state >= 0 && state < StateCount) images_[state] = image;
}

LPCSTR CStateImages::GetImage(State state) const {
    return state >= 0 && state < StateCount ? static_cast<LPCSTR>(images_[state]) : "";
}

void CStateImages::SetColor(State state, DWORD color) {
    if (state >= 0 && state < StateCount) colors_[state] = color;
}

DWORD CStateImages::GetColor(State state) const { return state >= 0 && state < StateCount ? colors_[state] : 0; }

void CStateImages::Paint(CControlUI* owner, HDC hDC, const RECT& rc, State state) const {
    if (!owner || rc.right <= rc.left || rc.bottom <= rc.top) return;
    if (state < 0 || state >= StateCount) state = Normal;
    // A state without a picture borrows the normal picture, so a skin can define just one.
    const CUIString& image = images_[state].IsEmpty() ? images_[Normal] : images_[state];
    if (!image.IsEmpty()) {
        // Image destinations are relative to the control's own corner.
        const RECT& item = owner->GetPos();
        CUIString dest;
        // Worked example: an owner at (100, 50) and rc (110, 50, 120, 68) give dest='10,0,20,18'.
        dest.Format("dest='%ld,%ld,%ld,%ld'", rc.left - item.left, rc.top - item.top, rc.right - item.left,
                    rc.bottom - item.top);
        owner->DrawImage(hDC, image, dest);
        return;
    }
    // A colour of 0 counts as unset, so a state without a colour uses the normal colour; with
    // neither, nothing is drawn.
    const DWORD color = colors_[state] != 0 ? colors_[state] : colors_[Normal];
    if (color != 0) CRenderEngine::DrawColor(hDC, rc, owner->GetAdjustColor(color));
}

}  // namespace SkinUI
