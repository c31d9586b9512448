// Places non-floating children in a grid, row by row: cells of "itemsize" (as many columns as fit),
// or "columns" equal cells sharing the width. A row is as high as its tallest child unless the
// item size gives the height.
#pragma once
#include "controls/Container.h"

namespace SkinUI {

class CTileLayoutUI : public CContainerUI {
public:
    // More columns than this would be narrower than a pixel on any screen.
    static constexpr int kMaxColumns = 4096;

    CTileLayoutUI() = default;

    LPCSTR GetClass() const override;
    LPVOID GetInterface(LPCSTR name) override;
    void SetPos(RECT rc) override;
    void SetAttribute(LPCSTR name, LPCSTR value) override;

    SIZE GetItemSize() const;
    void SetItemSize(SIZE size);
    int GetColumns() const;
    void SetColumns(int columns);

protected:
    SIZE m_szItem = {0, 0};
    int m_nColumns = 1;
};

}  // namespace SkinUI
