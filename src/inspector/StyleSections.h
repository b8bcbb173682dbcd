// The option-tree sections over one line, fill or symbol attribute that
// belongs to someone else (a dialog, the defaults of new objects, a layer
// format item): "Line Properties", "Fill Properties" and "Symbol
// Properties". Each change is written into the attribute at once; they
// open no undo step and their Apply does nothing. A value refused by its
// check (message 5225) leaves the attribute alone and the row shows the
// attribute's value again.
#pragma once

#include "doc/PropertyInspector.h"

class CFillAttr;
class CLineAttr;
class CMarkerAttr;

// Row ids.
enum : UINT {
    IDC_PI_LINE_STYLE = 100,
    IDC_PI_LINE_COLOR = 101,
    IDC_PI_LINE_WIDTH = 102,
    IDC_PI_LINE_START = 103,
    IDC_PI_LINE_END = 104,
    IDC_PI_LINE_SCALE = 105,
    IDC_PI_OPACITY = 1000,
    IDC_PI_BACK_OPACITY = 1001,
    IDC_PI_FILL_PATTERN = 200,
    IDC_PI_FILL_FORE = 201,
    IDC_PI_FILL_BACK = 202,
    IDC_PI_FILL_SCALE = 204,
    IDC_PI_FILL_COVER = 205,
    IDC_PI_SYMBOL = 300,
    IDC_PI_SYMBOL_SET = 301,
    IDC_PI_SYMBOL_FILL = 302,
    IDC_PI_SYMBOL_SIZE = 303,
    IDC_PI_SYMBOL_FILL_OPACITY = 304,
    IDC_PI_SYMBOL_DRAW_FILL = 305,
    IDC_PI_SYMBOL_LINE = 306,
    IDC_PI_SYMBOL_LINE_OPACITY = 307,
};

class CPILineDlgSection : public CPISection {
public:
    // Creates the section in the tree at once; the attribute must outlive it.
    CPILineDlgSection(vtpi::COptionTree* tree, CLineAttr* attr, const CString& title);
    // "Start Style", "End Style" and "Scale" of the line ends.
    void AddLineEndItems();

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Update() override;

private:
    CLineAttr* m_plineAttr;
    bool m_lineEnds = false;
};

class CPIFillDlgSection : public CPISection {
public:
    CPIFillDlgSection(vtpi::COptionTree* tree, CFillAttr* attr, const CString& title);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Update() override;
    // "Scale" is editable for pattern indices 9 and 10, "Cover Mode" for 10.
    void Initialize() override;

private:
    // The pattern row's sample follows the attribute.
    void RefreshPattern();

    CFillAttr* m_pFillAttr;
};

class CPISymbolDlgSection : public CPISection {
public:
    CPISymbolDlgSection(vtpi::COptionTree* tree, CMarkerAttr* attr, const CString& title);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Update() override;

private:
    void RefreshSymbol();

    CMarkerAttr* m_pMarkerAttr;
};

// Installs the three sections for the layer format items of the Layer
// Formatter: fill, line with its ends, symbol.
void InstallSchemeStyleSections();
