// A container whose children come from a skin file of their own: a number names an "xml"
// resource of the program, anything else a file under the resource path or in the skin archive.
// The file is built once, when the layout joins a window's paint manager.
#pragma once
#include "controls/Container.h"

namespace SkinUI {

class CChildLayoutUI : public CContainerUI {
public:
    // A child file may name further child files (itself too): loads nest at most this deep, and one
    // outermost load builds at most this many files.
    static constexpr int kMaxNesting = 4;
    static constexpr int kMaxLoadsPerTree = 32;

    CChildLayoutUI() = default;

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    void Init() override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;

    void SetChildLayoutXML(LPCSTR xmlFile);
    LPCSTR GetChildLayoutXML() const;

protected:
    CUIString m_sXmlFile;
    bool m_bLoaded = false;
};

}  // namespace SkinUI
