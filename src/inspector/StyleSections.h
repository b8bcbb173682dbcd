// The option-tree sections of the line, fill and symbol styles:
// "Line Properties", "Fill Properties" and "Symbol Properties".
//
// The object sections (CPILineSection, CPIFillSection, CPISymbolSection)
// edit a copy of the first selected object's style and give the whole copy
// to every selected object that has the style, as one "Properties" undo
// step. The dialog sections ("Dlg") work on one attribute that belongs to
// someone else (a dialog, the defaults of new objects, a layer format
// item): each change is written into it at once; they open no undo step
// and their Apply does nothing. A value refused by its check (message
// MSG_VALUE_RANGE) leaves the attribute alone and the row shows its old value again.
#pragma once

#include "doc/PropertyInspector.h"

#include <memory>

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

// The rows of the three styles, shared by the object and dialog sections.
namespace pistyle {
void AddLineRows(CPISection& s, const CLineAttr& a);
void AddLineEndRows(CPISection& s, const CLineAttr& a);
// A changed row's value into the attribute. The object sections check the
// arrow scale and recolour the style row.
void ReadLineRow(CPISection& s, vtpi::COptionTreeItem* item, CLineAttr& a, bool objectSection);
void ShowLineRows(CPISection& s, const CLineAttr& a, bool lineEnds);
void AddFillRows(CPISection& s, const CFillAttr& a);
void ReadFillRow(CPISection& s, vtpi::COptionTreeItem* item, CFillAttr& a);
void ShowFillRows(CPISection& s, const CFillAttr& a);
void AddSymbolRows(CPISection& s, const CMarkerAttr& a);
// The dialog section rebuilds the symbol row only for 301 and 305.
void ReadSymbolRow(CPISection& s, vtpi::COptionTreeItem* item, CMarkerAttr& a, bool rebuildOnColour);
void ShowSymbolRows(CPISection& s, const CMarkerAttr& a);
}  // namespace pistyle

class CPILineSection : public CPISection {
public:
    CPILineSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title);
    void AddLineEndItems();

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Update() override;
    void Apply(CUndo* step) override;
    bool ChangesObjectsAlone() const override { return true; }
    const CLineAttr& GetAttr() const;

private:
    std::unique_ptr<CLineAttr> m_attr;
    bool m_lineEnds = false;
};

class CPIFillSection : public CPISection {
public:
    CPIFillSection(vtpi::COptionTree* tree, CDisplayList* objects);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Update() override;
    // Read-only rows by the brush style of the fill.
    void Initialize() override;
    void Apply(CUndo* step) override;
    bool ChangesObjectsAlone() const override { return true; }
    const CFillAttr& GetAttr() const;

private:
    std::unique_ptr<CFillAttr> m_attr;
};

class CPISymbolSection : public CPISection {
public:
    CPISymbolSection(vtpi::COptionTree* tree, CDisplayList* objects);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Update() override;
    void Apply(CUndo* step) override;
    bool ChangesObjectsAlone() const override { return true; }
    const CMarkerAttr& GetAttr() const;

private:
    std::unique_ptr<CMarkerAttr> m_attr;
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
    CFillAttr* m_pFillAttr;
};

class CPISymbolDlgSection : public CPISection {
public:
    CPISymbolDlgSection(vtpi::COptionTree* tree, CMarkerAttr* attr, const CString& title);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Update() override;

private:

    CMarkerAttr* m_pMarkerAttr;
};

// Installs the three sections for the layer format items of the Layer
// Formatter: fill, line with its ends, symbol.
void InstallSchemeStyleSections();
