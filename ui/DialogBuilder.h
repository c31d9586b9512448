// Turns a skin document into a control tree and registers its shared resources with a paint manager.
#pragma once
#include <windows.h>

#include "core/CoreTypes.h"

namespace SkinUI {

class CControlUI;
class CPaintManagerUI;

// Asked for controls of element names the builder does not know.
class IDialogBuilderCallback {
public:
    virtual CControlUI* CreateControl(const char* pstrClass) = 0;

protected:
    ~IDialogBuilderCallback() = default;
};

class CDialogBuilder {
public:
    // Skins nest controls far less deeply; anything deeper is skipped so that building, layout,
    // painting and destruction (all recursive) stay within the thread's stack.
    static constexpr int kMaxNesting = 64;
    // "Include" chains deeper than this are skipped (a document may include itself).
    static constexpr int kMaxIncludeDepth = 8;
    // Controls one build may create plus "Include" passes, over all included documents.
    static constexpr int kMaxBuildSteps = 20000;

    CDialogBuilder();
    CDialogBuilder(const CDialogBuilder&) = delete;
    CDialogBuilder& operator=(const CDialogBuilder&) = delete;

    // `xml` is a resource id (of resource type `type`), the document text itself (starting with "<"),
    // or a file name under the resource path or archive. Returns the first control created, or null.
    CControlUI* Create(STRINGorID xml, LPCSTR type = nullptr, IDialogBuilderCallback* callback = nullptr,
                       CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);
    // Builds from the document already loaded into the markup.
    CControlUI* Create(IDialogBuilderCallback* callback = nullptr, CPaintManagerUI* manager = nullptr,
                       CControlUI* parent = nullptr);

    CMarkup* GetMarkup();
    void GetLastErrorMessage(LPSTR message, SIZE_T length) const;
    void GetLastErrorLocation(LPSTR source, SIZE_T length) const;

private:
    // Shared by a builder and the builders of its "Include" elements.
    struct BuildBudget {
        int stepsLeft = kMaxBuildSteps;
    };

    CControlUI* _Parse(CMarkupNode* root, CControlUI* parent = nullptr, CPaintManagerUI* manager = nullptr);
    void _RegisterResources(CMarkupNode& root, CPaintManagerUI* manager);
    void _ApplyWindowAttributes(CMarkupNode& root, CPaintManagerUI* manager);
    void _ParseInclude(CMarkupNode& node, CControlUI* parent, CPaintManagerUI* manager);
    CControlUI* _CreateControl(LPCSTR name);

    CMarkup markup;
    IDialogBuilderCallback* callback = nullptr;
    LPCSTR resourceType = nullptr;  // a resource id, or the text in resourceTypeText
    CUIString resourceTypeText;

    int nesting = 0;       // element levels above the one being built, includes counted
    int includeDepth = 0;  // "Include" elements above this builder's document
    BuildBudget ownBudget;
    BuildBudget* budget = &ownBudget;
};

}  // namespace SkinUI
