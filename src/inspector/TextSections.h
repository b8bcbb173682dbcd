// "Basic Text Properties" of the selected multi-line texts and "Simple
// Text Properties " of the selected single-line texts.
//
// The multi-line section writes only the property of the row changed last
// to every selected text (each keeps its other properties). The
// single-line section gives every selected text the first one's whole text
// attribute, and its string only when the "Text" row was changed since the
// last apply. Both apply as one "Properties" undo step.
#pragma once

#include "doc/PropertyInspector.h"

#include <memory>

class CTextAttr;

enum : UINT {
    IDC_PI_TEXT_FACE = 100,
    IDC_PI_TEXT_POINTS = 101,
    IDC_PI_TEXT_BOLD = 102,
    IDC_PI_TEXT_ITALIC = 103,
    IDC_PI_TEXT_UNDERLINE = 104,
    IDC_PI_TEXT_STRIKEOUT = 105,
    IDC_PI_TEXT_COLOR = 106,
    IDC_PI_TEXT_HALIGN = 107,
    IDC_PI_TEXT_VALIGN = 108,
    IDC_PI_TEXT_STRING = 109,
    IDC_PI_TEXT_OPACITY = 1000,
};

class CPITextSection : public CPISection {
public:
    CPITextSection(vtpi::COptionTree* tree, CDisplayList* objects);
    ~CPITextSection() override;

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Apply(CUndo* step) override;

    int m_Color = 0;
    int m_Style = 0;  // 0x10 bold, 0x20 italic, 0x40 strikethrough, 0x80 underline
    double m_Points = 0;
    double m_Opacity = 100;
    UINT m_LastId = 0;
    CString m_Face;
};

class CPIRegularTextSection : public CPISection {
public:
    CPIRegularTextSection(vtpi::COptionTree* tree, CDisplayList* objects);
    ~CPIRegularTextSection() override;

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Apply(CUndo* step) override;
    const CTextAttr& GetAttr() const { return *m_attr; }
    const CString& GetText() const { return m_Text; }

private:
    std::unique_ptr<CTextAttr> m_attr;
    CString m_Text;
};
