#include "controls/ChildLayout.h"

#include <cstring>
#include <vector>

#include "DialogBuilder.h"

namespace SkinUI {
namespace {

// Loads under way on the window's thread, and files built since the outermost one began.
int g_nesting = 0;
int g_loadsInTree = 0;

// A resource number: decimal digits only, 1 to 65535.
bool ReadResourceNumber(LPCSTR text, UINT& id) {
    if (!text || !*text || strlen(text) > 5) return false;
    UINT value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<UINT>(*p - '0');
    }
    if (value == 0 || value > 0xFFFF) return false;
    id = value;
    return true;
}

}  // namespace

LPCSTR CChildLayoutUI::GetClass() const { return "ChildLayoutUI"; }

LPVOID CChildLayoutUI::GetInterface(LPCSTR name) {
    if (name && strcmp(name, "ChildLayout") == 0) return this;
    return CContainerUI::GetInterface(name);
}

void CChildLayoutUI::SetAttribute(LPCSTR name, LPCSTR value) {
    if (name && strcmp(name, "xmlfile") == 0)
        SetChildLayoutXML(value);
    else
        CContainerUI::SetAttribute(name, value);
}

void CChildLayoutUI::SetChildLayoutXML(LPCSTR xmlFile) { m_sXmlFile = xmlFile; }
LPCSTR CChildLayoutUI::GetChildLayoutXML() const { return m_sXmlFile; }

void CChildLayoutUI::Init() {
    CContainerUI::Init();
    if (m_bLoaded || m_sXmlFile.IsEmpty() || !m_pManager) return;
    if (g_nesting == 0) g_loadsInTree = 0;
    if (g_nesting >= kMaxNesting || g_loadsInTree >= kMaxLoadsPerTree) return;
    m_bLoaded = true;
    ++g_nesting;
    ++g_loadsInTree;

    // Built into a holder without a manager, so that each control has its attributes (its name
    // among them) before it joins the window below.
    CContainerUI holder;
    CDialogBuilder builder;
    UINT id = 0;
    if (ReadResourceNumber(m_sXmlFile, id))
        builder.Create(STRINGorID(id), "xml", nullptr, m_pManager, &holder);
    else if (m_sXmlFile[0] != '<')  // a file name, never document text
        builder.Create(static_cast<LPCSTR>(m_sXmlFile), nullptr, nullptr, m_pManager, &holder);
    std::vector<CControlUI*> built;
    for (int i = 0; i < holder.GetCount(); ++i) built.push_back(holder.GetItemAt(i));
    holder.SetAutoDestroy(false);
    holder.RemoveAll();
    for (CControlUI* control : built)
        if (!Add(control)) delete control;
    --g_nesting;
}

}  // namespace SkinUI
