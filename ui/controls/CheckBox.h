// A check box: an option that toggles on every click, with "selected" as its checked state.
#pragma once
#include "controls/Option.h"

namespace SkinUI {

class CCheckBoxUI : public COptionUI {
public:
    CCheckBoxUI();

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    bool Activate() override;

    void SetCheck(bool check, bool notify = true);
    bool GetCheck() const;
};

}  // namespace SkinUI
