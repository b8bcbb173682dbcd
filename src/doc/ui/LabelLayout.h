// The "Label Layout" page's work: the labels of one kind (symbol labels
// 9024, polyline labels 9023, polygon labels 9022) edited as copies, either
// an object's attached labels or the digitizing settings' label prototypes
// of that kind, with their field, font and placement, on a sample symbol,
// polyline or square.
//
// The page holds copies until the caller takes them: after OK TakeLabels
// moves them into the object's or the prototypes' list; after any other
// end the originals stay as they were. Offsets are entered in the page
// units and stored in logical units with y upward, so a label sits at its
// anchor plus (x, -y).
//
// The window (the page and its sheet "Label Position Editor") shows this
// state and forwards its controls here.
#pragma once

#include "objects/DisplayList.h"
#include "objects/TextAttr.h"

#include <mfc/CString.h>
#include <plotix_geom/DPoint2.h>
#include <winapi/wintypes.h>

#include <array>
#include <vector>

class CDrawLabel;
class CPlotixDoc;
class GraphicsPX;

// The label prototypes of the digitizing settings, by kind (9022, 9023,
// 9024), as the tools keep them; installed by the tools area. Without it
// only an object's labels can be edited.
class ILabelPrototypes {
public:
    virtual ~ILabelPrototypes() = default;
    // The list of the kind, or null for an unknown kind.
    virtual CDisplayList* GetPrototypes(int kind) = 0;
};
void SetLabelPrototypes(ILabelPrototypes* prototypes);
ILabelPrototypes* GetLabelPrototypes();

class CLabelLayout {
public:
    enum Kind { KIND_POLYGON = 9022, KIND_POLYLINE = 9023, KIND_SYMBOL = 9024 };
    // The nine position buttons, top left to bottom right as in the grid.
    enum : UINT {
        IDC_POS_TOP = 1015, IDC_POS_TOP_LEFT = 1016, IDC_POS_TOP_RIGHT = 1017, IDC_POS_LEFT = 1018,
        IDC_POS_RIGHT = 1019, IDC_POS_CENTER = 1020, IDC_POS_BOTTOM_LEFT = 1021, IDC_POS_BOTTOM = 1022,
        IDC_POS_BOTTOM_RIGHT = 1023,
    };

    // sourceLabels: the object's attached labels, or null for the prototypes.
    CLabelLayout(CPlotixDoc& doc, int kind, CDisplayList* sourceLabels);
    CLabelLayout(const CLabelLayout&) = delete;
    CLabelLayout& operator=(const CLabelLayout&) = delete;

    struct Row {
        CString field;
        CString face;
        CDrawLabel* label;
    };
    const std::vector<Row>& GetRows() const { return m_Rows; }
    int GetSelected() const { return m_Selected; }
    CDrawLabel* GetSelectedLabel() const;
    void Select(int row);
    const CPoint& GetSymbolPos() const { return m_symbolPos; }
    int GetSymbolSize() const { return m_symbolSize; }

    // "A&dd": a centred label of the field, selected.
    void Add(int fieldIndex);
    // "&Remove".
    void Remove();
    // A position button (symbol and polygon labels).
    void SetPosition(UINT buttonId);
    // The offset edits, as typed in page units; false after MSG_INVALID_NUMBER
    // or MSG_VALUE_RANGE (the label unchanged).
    bool OffsetEdited(bool x, const CString& text);
    // The angle edit; false after MSG_INVALID_NUMBER or MSG_VALUE_ABOVE.
    bool AngleEdited(const CString& text);
    // An arrow step of an offset spin, its number in page units (the
    // range is the spin's own).
    void OffsetStepped(bool x, double pageUnits);
    // The offsets of the selected label as the edits show them.
    CString OffsetText(bool x) const;
    // Polyline labels: placement along the line (1081: 0 "Before the
    // start" .. 4 "At the end"), on the line's extents (1083: 0 "Center" ..
    // 4 "Bottom") and the side of the line (1080: 0 "Above" .. 2 "Below").
    void SetFromExtents(bool fromExtents);
    void SetLinePosition(int index);
    void SetExtentsPosition(int index);
    void SetSide(int index);
    // "&Font...": the selected label's text attribute (the document's
    // default when it has none), and the edited one given back to it.
    CTextAttr GetSelectedFont() const;
    void SetSelectedFont(const CTextAttr& attr);

    // After OK: the edited labels replace those of the object or the
    // prototypes; the page keeps none.
    void TakeLabels();

    // The preview in logical units: the square (polygon labels), the
    // polyline through its first four points (polyline labels) or the
    // sample symbol, then the labels. The symbol and the labels are on the
    // current layer and are left out while it is hidden.
    void DrawPreview(GraphicsPX& g);
    const std::array<DPoint2, 5>& GetPreviewPoints() const { return m_previewPts; }

private:
    double LogicalPerThousandth() const;

    CPlotixDoc& m_Doc;
    int m_kind;
    CDisplayList* m_sourceLabels;
    CDisplayList m_labels;
    // The sample symbol, alone in a list of its own.
    CDisplayList m_previewSymbol;
    std::array<DPoint2, 5> m_previewPts{};
    std::vector<Row> m_Rows;
    int m_Selected = -1;
    CPoint m_symbolPos;
    int m_symbolSize = 200;
    int m_u = 1000;  // logical units per thousandth of an inch
};
