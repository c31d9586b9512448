/*
 * Builds a control tree from skin markup, taken from a resource, a markup string or a file. The
 * first pass over the root's direct children registers images, fonts and default attribute lists
 * with the paint manager. A "Window" root also sets the window from its attributes. `_Parse` then
 * walks the elements recursively: it makes each control from the element table, a plug-in or the
 * callback, then adds it to its parent and applies attributes. Nesting depth, include depth and a
 * step budget shared with every included builder bound the work, so a hostile or looping skin
 * ends.
 */
#include "DialogBuilder.h"

#include <cstring>

#include "DebugTrace.h"
#include "PaintManager.h"
#include "controls/Button.h"
#include "controls/CheckBox.h"
#include "controls/ChildLayout.h"
#include "controls/Container.h"
#include "controls/Control.h"
#include "controls/GifAnim.h"
#include "controls/HorizontalLayout.h"
#include "controls/Label.h"
#include "controls/Option.h"
#include "controls/Progress.h"
#include "controls/ScrollBar.h"
#include "controls/Shadow.h"
#include "controls/Slider.h"
#include "controls/TabLayout.h"
#include "controls/Text.h"
#include "controls/TileLayout.h"
#include "controls/VerticalLayout.h"
#include "render/ValueParse.h"

namespace SkinUI {
namespace {

// Exact, case-sensitive match: "button" does not find the "Button" entry.
bool Is(LPCSTR a, LPCSTR b) { return std::strcmp(a, b) == 0; }

// Starts from 0, so text from which ReadIntList fills nothing reads as 0.
int ReadInt(LPCSTR text) {
    int value = 0;
    ReadIntList(text, &value, 1);
    return value;
}

// The first two integers of the text as cx and cy, as in a window "size".
SIZE ReadPair(LPCSTR text) {
    int v[2];
    ReadIntList(text, v, 2);
    return SIZE{v[0], v[1]};
}

RECT ReadRect(LPCSTR text) {
    int v[4];
    ReadIntList(text, v, 4);
    return RECT{v[0], v[1], v[2], v[3]};
}

// Maker used by the element table; the caller owns the new control.
template <class T>
CControlUI* Make() {
    return new T;
}

// Why the classes of the element table that this engine leaves out are left out.
const char kNothingToType[] = "nothing to type in an updater";
const char kNothingToChoose[] = "nothing to choose in an updater";
const char kUnsafeHost[] = "embedded content would run with the updater's administrator rights";

// The element table: each name with its class, and how to make one. Classes without a maker are
// skipped with one log line, unless a plug-in or the callback makes them.
struct ElementClass {
    LPCSTR name;
    LPCSTR className;
    // Null for a left-out class; `_CreateControl` then still tries plug-ins and the callback
    // before logging the reason.
    CControlUI* (*create)();
    LPCSTR leftOutBecause;
};

// Names are distinct, so the linear scan in FindElementClass finds at most one entry per element
// name.
const ElementClass kElementClasses[] = {
    {"Control", "CControlUI", Make<CControlUI>, nullptr},
    {"Container", "CContainerUI", Make<CContainerUI>, nullptr},
    {"VerticalLayout", "CVerticalLayoutUI", Make<CVerticalLayoutUI>, nullptr},
    {"HorizontalLayout", "CHorizontalLayoutUI", Make<CHorizontalLayoutUI>, nullptr},
    {"TileLayout", "CTileLayoutUI", Make<CTileLayoutUI>, nullptr},
    {"TabLayout", "CTabLayoutUI", Make<CTabLayoutUI>, nullptr},
    {"ChildLayout", "CChildLayoutUI", Make<CChildLayoutUI>, nullptr},
    {"Label", "CLabelUI", Make<CLabelUI>, nullptr},
    {"Text", "CTextUI", Make<CTextUI>, nullptr},
    {"Button", "CButtonUI", Make<CButtonUI>, nullptr},
    {"Option", "COptionUI", Make<COptionUI>, nullptr},
    {"CheckBox", "CCheckBoxUI", Make<CCheckBoxUI>, nullptr},
    {"Progress", "CProgressUI", Make<CProgressUI>, nullptr},
    {"Slider", "CSliderUI", Make<CSliderUI>, nullptr},
    {"ScrollBar", "CScrollBarUI", Make<CScrollBarUI>, nullptr},
    {"GifAnim", "CGifAnimUI", Make<CGifAnimUI>, nullptr},
    {"Edit", "CEditUI", nullptr, kNothingToType},
    {"RichEdit", "CRichEditUI", nullptr, kNothingToType},
    {"Combo", "CComboUI", nullptr, kNothingToChoose},
    {"ComboBox", "CComboBoxUI", nullptr, kNothingToChoose},
    {"DateTime", "CDateTimeUI", nullptr, kNothingToChoose},
    {"List", "CListUI", nullptr, kNothingToChoose},
    {"ListHeader", "CListHeaderUI", nullptr, kNothingToChoose},
    {"ListHeaderItem", "CListHeaderItemUI", nullptr, kNothingToChoose},
    {"ListTextElement", "CListTextElementUI", nullptr, kNothingToChoose},
    {"ListLabelElement", "CListLabelElementUI", nullptr, kNothingToChoose},
    {"ListContainerElement", "CListContainerElementUI", nullptr, kNothingToChoose},
    {"TreeView", "CTreeViewUI", nullptr, kNothingToChoose},
    {"TreeNode", "CTreeNodeUI", nullptr, kNothingToChoose},
    {"ActiveX", "CActiveXUI", nullptr, kUnsafeHost},
    {"WebBrowser", "CWebBrowserUI", nullptr, kUnsafeHost},
    {"Flash", "CFlashUI", nullptr, kUnsafeHost},
};

// Null for a name not in the table; `_CreateControl` logs nothing for such names.
const ElementClass* FindElementClass(LPCSTR name) {
    for (const ElementClass& entry : kElementClasses)
        if (Is(name, entry.name)) return &entry;
    return nullptr;
}

void LogLeftOut(const ElementClass& entry) {
    DebugTrace("SkinUI: <%s> skipped: %s is left out (%s)\n", entry.name, entry.className, entry.leftOutBecause);
}

// A plain function pointer, which is why every entry below is a lambda without captures.
typedef void (*WindowSetter)(CPaintManagerUI* manager, LPCSTR value);

// The shadow belongs to the control library; a manager may have none.
template <class F>
void WithShadow(CPaintManagerUI* manager, F apply) {
    // With no shadow, every shadow attribute of the window is ignored without a message.
    if (CShadowUI* shadow = manager->GetShadow()) apply(shadow);
}

// Root attributes not named here are ignored; each name takes the first matching entry.
const struct {
    LPCSTR name;
    WindowSetter apply;
} kWindowSettings[] = {
    {"size", [](CPaintManagerUI* m, LPCSTR v) { SIZE s = ReadPair(v); m->SetInitSize(s.cx, s.cy); }},
    {"sizebox", [](CPaintManagerUI* m, LPCSTR v) { RECT r = ReadRect(v); m->SetSizeBox(r); }},
    {"caption", [](CPaintManagerUI* m, LPCSTR v) { RECT r = ReadRect(v); m->SetCaptionRect(r); }},
    {"roundcorner", [](CPaintManagerUI* m, LPCSTR v) { SIZE s = ReadPair(v); m->SetRoundCorner(s.cx, s.cy); }},
    {"mininfo", [](CPaintManagerUI* m, LPCSTR v) { SIZE s = ReadPair(v); m->SetMinInfo(s.cx, s.cy); }},
    {"maxinfo", [](CPaintManagerUI* m, LPCSTR v) { SIZE s = ReadPair(v); m->SetMaxInfo(s.cx, s.cy); }},
    {"alpha", [](CPaintManagerUI* m, LPCSTR v) { m->SetTransparent(ReadInt(v)); }},
    {"bktrans", [](CPaintManagerUI* m, LPCSTR v) { m->SetBackgroundTransparent(IsTrueText(v)); }},
    {"disabledfontcolor", [](CPaintManagerUI* m, LPCSTR v) { m->SetDefaultDisabledColor(ReadColor(v)); }},
    {"defaultfontcolor", [](CPaintManagerUI* m, LPCSTR v) { m->SetDefaultFontColor(ReadColor(v)); }},
    {"linkfontcolor", [](CPaintManagerUI* m, LPCSTR v) { m->SetDefaultLinkFontColor(ReadColor(v)); }},
    {"linkhoverfontcolor", [](CPaintManagerUI* m, LPCSTR v) { m->SetDefaultLinkHoverFontColor(ReadColor(v)); }},
    {"selectedcolor", [](CPaintManagerUI* m, LPCSTR v) { m->SetDefaultSelectedBkColor(ReadColor(v)); }},
    {"shadowsize", [](CPaintManagerUI* m, LPCSTR v) { WithShadow(m, [v](CShadowUI* s) { s->SetSize(ReadInt(v)); }); }},
    {"shadowsharpness",
     [](CPaintManagerUI* m, LPCSTR v) { WithShadow(m, [v](CShadowUI* s) { s->SetSharpness(ReadInt(v)); }); }},
    {"shadowdarkness",
     [](CPaintManagerUI* m, LPCSTR v) { WithShadow(m, [v](CShadowUI* s) { s->SetDarkness(ReadInt(v)); }); }},
    {"shadowposition", [](CPaintManagerUI* m, LPCSTR v) {
         WithShadow(m, [v](CShadowUI* s) { SIZE p = ReadPair(v); s->SetPosition(p.cx, p.cy); });
     }},
    {"shadowcolor", [](CPaintManagerUI* m, LPCSTR v) { WithShadow(m, [v](CShadowUI* s) { s->SetColor(ReadColor(v)); }); }},
    {"shadowcorner",
     [](CPaintManagerUI* m, LPCSTR v) { WithShadow(m, [v](CShadowUI* s) { s->SetShadowCorner(ReadRect(v)); }); }},
    {"shadowimage", [](CPaintManagerUI* m, LPCSTR v) { WithShadow(m, [v](CShadowUI* s) { s->SetImage(v); }); }},
    {"showshadow", [](CPaintManagerUI* m, LPCSTR v) { WithShadow(m, [v](CShadowUI* s) { s->ShowShadow(IsTrueText(v)); }); }},
    {"gdiplustext", [](CPaintManagerUI* m, LPCSTR v) { m->SetUseGdiplusText(IsTrueText(v)); }},
};

// Counts one element level for as long as it is being built.
class NestingLevel {
public:
    // Decrements on every return path of `_Parse`, early ones included, so `nesting` always equals
    // the levels still being built.
    explicit NestingLevel(int& counter) : counter_(counter) { ++counter_; }
    ~NestingLevel() { --counter_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    int& counter_;
};

}  // namespace

CDialogBuilder::CDialogBuilder() = default;

// Loads the markup and builds from it; returns null when the resource, text or file cannot be
// loaded or parsed.
CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCSTR type, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager, CControlUI* parent) {
    if (xml.IsResourceId()) {
        HINSTANCE module = CPaintManagerUI::GetResourceDll();
        // Here `m_lpstr` carries the resource id, not text.
        HRSRC resource = FindResourceA(module, xml.m_lpstr, type);
        if (resource == nullptr) return nullptr;
        HGLOBAL loaded = LoadResource(module, resource);
        if (loaded == nullptr) return nullptr;
        DWORD size = SizeofResource(module, resource);
        const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded));
        if (bytes == nullptr || size == 0) return nullptr;
        if (!markup.LoadFromMem(bytes, size, XmlEncodingUtf8)) return nullptr;
        // Kept for "Include" elements, which name further resources of the same type.
        if (IS_INTRESOURCE(type)) {
            resourceType = type;
        } else {
            resourceTypeText = type;
            resourceType = resourceTypeText.GetData();
        }
    } else if (xml.m_lpstr[0] == '<') {
        if (!markup.Load(xml.m_lpstr)) return nullptr;
    } else if (!markup.LoadFromFile(xml.m_lpstr, XmlEncodingUtf8)) {
        return nullptr;
    }
    return Create(callback, manager, parent);
}

// Returns the first control built under the root, or null when the markup has no root.
CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* callback, CPaintManagerUI* manager, CControlUI* parent) {
    this->callback = callback;
    CMarkupNode root = markup.GetRoot();
    if (!root.IsValid()) return nullptr;
    if (manager != nullptr) {
        _RegisterResources(root, manager);
        // A root other than "Window", such as an included fragment, leaves the window untouched,
        // as does a manager without a window.
        if (Is(root.GetName(), "Window") && manager->GetPaintWindow() != nullptr) _ApplyWindowAttributes(root, manager);
    }
    return _Parse(&root, parent, manager);
}

// Only the root's direct children are registered, and only those with a "name"; a nested Image,
// Font or Default is skipped without use.
void CDialogBuilder::_RegisterResources(CMarkupNode& root, CPaintManagerUI* manager) {
    for (CMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
        LPCSTR element = node.GetName();
        if (!node.HasAttribute("name")) continue;
        LPCSTR name = node.GetAttributeValue("name");
        if (Is(element, "Image")) {
            LPCSTR type = node.HasAttribute("restype") ? node.GetAttributeValue("restype") : nullptr;
            // No "mask" attribute means a mask of 0.
            DWORD mask = node.HasAttribute("mask") ? ReadColor(node.GetAttributeValue("mask")) : 0;
            manager->AddImage(name, type, mask);
        } else if (Is(element, "Font")) {
            // A font without "size" gets 12; a missing bold, underline or italic attribute is
            // passed to IsTrueText as it is.
            int size = node.HasAttribute("size") ? ReadInt(node.GetAttributeValue("size")) : 12;
            bool bold = IsTrueText(node.GetAttributeValue("bold"));
            bool underline = IsTrueText(node.GetAttributeValue("underline"));
            bool italic = IsTrueText(node.GetAttributeValue("italic"));
            manager->AddFont(name, size, bold, underline, italic);
            // A font marked default is also added to the manager's fonts above, under its name.
            if (IsTrueText(node.GetAttributeValue("default"))) manager->SetDefaultFont(name, size, bold, underline, italic);
        } else if (Is(element, "Default")) {
            manager->AddDefaultAttributeList(name, node.GetAttributeValue("value"));
        }
    }
}

// Each root attribute is matched against kWindowSettings; its value goes to the setter unparsed,
// and the setter reads it.
void CDialogBuilder::_ApplyWindowAttributes(CMarkupNode& root, CPaintManagerUI* manager) {
    for (int i = 0; i < root.GetAttributeCount(); ++i) {
        LPCSTR name = root.GetAttributeName(i);
        for (const auto& setting : kWindowSettings) {
            if (Is(name, setting.name)) {
                setting.apply(manager, root.GetAttributeValue(i));
                break;
            }
        }
    }
}

CControlUI* CDialogBuilder::_CreateControl(LPCSTR name) {
    const ElementClass* entry = FindElementClass(name);
    if (entry && entry->create) return entry->create();
    // Plug-ins are tried in their registered order and the first non-null control wins; this also
    // covers names absent from the table.
    if (CStdPtrArray* plugins = CPaintManagerUI::GetPlugins()) {
        for (int i = 0; i < plugins->GetSize(); ++i) {
            LPCREATECONTROL create = reinterpret_cast<LPCREATECONTROL>(plugins->GetAt(i));
            if (create == nullptr) continue;
            if (CControlUI* control = create(name)) return control;
        }
    }
    if (callback != nullptr)
        if (CControlUI* control = callback->CreateControl(name)) return control;
    // Only a left-out class is logged; a name nobody knows returns null silently and its element,
    // children included, is skipped.
    if (entry) LogLeftOut(*entry);
    return nullptr;
}

// Builds every element below `root` and adds each one to `parent`. Returns the first control made
// at this level, or null when none was made or the limit was reached.
CControlUI* CDialogBuilder::_Parse(CMarkupNode* root, CControlUI* parent, CPaintManagerUI* manager) {
    if (nesting >= kMaxNesting) return nullptr;
    NestingLevel level(nesting);

    IContainerUI* container = nullptr;
    bool containerAsked = false;
    CControlUI* first = nullptr;
    for (CMarkupNode node = root->GetChild(); node.IsValid(); node = node.GetSibling()) {
        LPCSTR name = node.GetName();
        // These were handled by `_RegisterResources`; they build no control at any depth.
        if (Is(name, "Image") || Is(name, "Font") || Is(name, "Default")) continue;
        if (Is(name, "Include")) {
            _ParseInclude(node, parent, manager);
            continue;
        }
        // Tree nodes have their own road through the builder, and trees are left out.
        if (Is(name, "TreeNode")) {
            LogLeftOut(*FindElementClass(name));
            continue;
        }
        // The budget is shared with every included builder, so one count bounds the whole tree:
        // each control and each include pass costs one step.
        if (budget->stepsLeft <= 0) break;

        CControlUI* control = _CreateControl(name);
        if (control == nullptr) continue;
        --budget->stepsLeft;
        // Children are built and added into `control` before `control` joins its parent; the
        // recursive result is unused because the children already sit in `control`.
        if (node.HasChildren()) _Parse(&node, control, manager);

        if (parent != nullptr) {
            if (!containerAsked) {
                // Asked once per level: all siblings share one parent.
                container = static_cast<IContainerUI*>(parent->GetInterface("IContainer"));
                containerAsked = true;
            }
            if (container == nullptr || !container->Add(control)) {
                delete control;
                // A parent that is no container would refuse every sibling, so the level stops at
                // its first control and nothing was added before it.
                if (container == nullptr) return nullptr;
                continue;
            }
        }
        if (manager != nullptr) {
            // The manager is attached only while attributes are applied. The element's default
            // list goes first so its own attributes override it, e.g. a Default named "Button"
            // sets a font and a Button element's own "font" replaces it.
            control->SetManager(manager, nullptr, false);
            if (LPCSTR defaults = manager->GetDefaultAttributeList(name)) control->ApplyAttributeList(defaults);
        }
        for (int i = 0; i < node.GetAttributeCount(); ++i) {
            control->SetAttribute(node.GetAttributeName(i), node.GetAttributeValue(i));
        }
        if (manager != nullptr) control->SetManager(nullptr, nullptr, false);
        // Later siblings live only in the parent; the return value names just the first.
        if (first == nullptr) first = control;
    }
    return first;
}

void CDialogBuilder::_ParseInclude(CMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager) {
    // An Include with no attributes, or one past the depth limit, builds nothing.
    if (!node.HasAttributes() || includeDepth >= kMaxIncludeDepth) return;
    // Values are read into fixed buffers: up to 499 characters and the terminating zero.
    char count[500] = {0};
    char source[500] = {0};
    int passes = 1;
    // "count" sets how many copies are built; 0 or a negative count builds none.
    if (node.GetAttributeValue("count", count, sizeof(count))) passes = ReadInt(count);
    if (!node.GetAttributeValue("source", source, sizeof(source))) return;
    for (int i = 0; i < passes && budget->stepsLeft > 0; ++i) {
        // A pass costs a step even when it builds nothing, so a huge count of an empty
        // document ends as well.
        --budget->stepsLeft;
        // Each pass uses a fresh builder that inherits the nesting count and the shared budget, so
        // the depth and step limits hold across included documents. Example: count="3" builds
        // three copies into the same parent at a cost of at least 3 steps.
        CDialogBuilder included;
        included.nesting = nesting;
        included.includeDepth = includeDepth + 1;
        included.budget = budget;
        // A builder loaded from a resource reads "source" as an integer id of the same resource
        // type; otherwise "source" is markup text or a file path, as in the first Create.
        if (resourceType != nullptr) {
            included.Create(STRINGorID(static_cast<UINT>(ReadInt(source))), resourceType, callback, manager, parent);
        } else {
            included.Create(source, nullptr, callback, manager, parent);
        }
    }
}

// Points at this builder's own markup, so it stays valid only while the builder lives.
CMarkup* CDialogBuilder::GetMarkup() { return &markup; }

// The message describes the last load or parse failure of the markup.
void CDialogBuilder::GetLastErrorMessage(LPSTR message, SIZE_T length) const {
    markup.GetLastErrorMessage(message, length);
}

void CDialogBuilder::GetLastErrorLocation(LPSTR source, SIZE_T length) const {
    markup.GetLastErrorLocation(source, length);
}

}  // namespace SkinUI
