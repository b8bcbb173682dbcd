// The abstract base of every object that a project draws. It keeps what all
// kinds share: owner list, selection and visibility, layer, type code,
// bounds, attribute flags, the four owned attributes, the attached labels,
// the data-attribute values, a status word and the object matrix. Every
// object has two coordinate sets, logical (page units, y down) and real
// (world); the subclasses own the arrays.
#pragma once

#include "DisplayList.h"
#include "DrawDataAttributes.h"
#include "Services.h"

#include <plotix_geom/DMat.h>
#include <plotix_geom/DPoint2.h>

#include <commonlib/Vec2d.h>
#include <mfc/CObject.h>
#include <mfc/Geometry.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CLineAttr;
class CFillAttr;
class CTextAttr;
class CMarkerAttr;
class GraphicsPX;
namespace vtio {
class IoManager;
struct TrCellFmt;
}  // namespace vtio

namespace PositionLib {
class CoordinateSystemTransformer;
}

// An object's bounds (logical units). Every change goes through the
// assignment, which counts it as a change of geometry (a new value only), so
// that indexes over the bounds of a list learn that they have fallen behind
// without each place that moves an object telling them.
class ObjectBounds {
public:
    ObjectBounds() = default;
    ObjectBounds(const ObjectBounds& other) : m_r(other.m_r) {}
    ObjectBounds& operator=(const ObjectBounds& other) { return *this = other.m_r; }
    ObjectBounds& operator=(const CRect& r);
    operator const CRect&() const { return m_r; }
    const CRect& Get() const { return m_r; }

private:
    CRect m_r;
};

// Object type codes.
enum : short {
    VTOBJ_NONE = 0,
    VTOBJ_POLYLINE = 1,
    VTOBJ_POLYGON = 2,
    VTOBJ_TEXT = 3,
    VTOBJ_BITMAP = 4,
    VTOBJ_BACKDROP = 5,
    VTOBJ_MARKER = 6,
    VTOBJ_LABEL = 7,
    VTOBJ_POST = 9,
    VTOBJ_MTTEXT = 11,
};

// Attribute flags: which attribute kinds an object offers.
enum : WORD {
    ATTR_LINE = 0x01,
    ATTR_FILL = 0x02,
    ATTR_TEXT = 0x04,
    ATTR_MARKER = 0x08,
    ATTR_FLAG10 = 0x10,
    ATTR_MTTEXT = 0x20,
};

// Status bits.
enum : WORD {
    STATUS_COORDS_INVALID = 0x01,
    STATUS_REAL_INVALID = 0x02,
    STATUS_BIT4 = 0x04,
};

class CDrawObject : public CObject {
    DECLARE_DYNAMIC(CDrawObject)
public:
    CDrawObject();
    CDrawObject(const CDrawObject& other);
    CDrawObject& operator=(const CDrawObject& other);
    ~CDrawObject() override;

    // ---- the table of operations
    void Serialize(CArchive& ar) override;
    virtual CDrawObject* Clone() const = 0;
    virtual void RescaleStyleSizes(int logPerInch);
    // The value without the blanks around it, as an operator types it.
    virtual void SetAttribute(int index, const CString& value);
    // The value as it stands (a file's value, blanks and all).
    void StoreAttribute(int index, const CString& value);
    virtual void FillPropertySections(IPropertyInspector& inspector, CDisplayList& list);
    virtual int LogicalToReal(IObjectCalibration& calib);
    virtual void Project(const PositionLib::CoordinateSystemTransformer& transformer) = 0;
    virtual void ProjectToLogical(const PositionLib::CoordinateSystemTransformer& transformer);
    virtual void RecordReshapeUndo(IUndoStep* undo);
    virtual CRect GetBounds() const;
    virtual void RecalcBounds() = 0;
    virtual void EditContent(int flag);
    virtual DPoint2 GetAnchor(int alignment);
    virtual bool IsSelected() const;
    virtual void Select(bool respectLock);
    virtual void Deselect();
    // The stored selection state (1: selected); a change is told to the
    // owning list, which keeps the count and kinds of its selection.
    UINT GetSelectState() const { return m_nSelectState; }
    void SetSelectState(UINT state);
    virtual void Draw(GraphicsPX& g) = 0;
    virtual void DrawVertexHandles(GraphicsPX& g);
    virtual void AppendXYZData(IXYZData& data, int field, int unit) const;
    virtual void DrawForExport(GraphicsPX& g, IExportContext& ctx);
    virtual void WriteExportAttributes(GraphicsPX& g, IExportContext& ctx) const;
    virtual void Transform(const DMat2& m);
    virtual DMat2 GetMatrix() const;
    virtual shr::Mat3d GetMatrix3d() const;
    virtual void UpdateLabels();
    virtual void ScaleForImport(double factor);
    virtual void SetLogicalPoint(CPoint p);
    virtual void SetMatrix(const DMat2& m, int mode);
    virtual int BakeMatrix(IObjectView* view, IUndoStep* undo);
    virtual void SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo);
    virtual double GetLength() const;
    virtual double GetArea() const;
    virtual int GetDirection() const;
    virtual void RecalcMeasures();
    virtual void GetParts(std::vector<DPoint2> parts);
    virtual void AppendParts(std::vector<DPoint2>& parts) const;
    virtual void ClearParts();
    virtual CTextAttr* GetTextAttr() const;
    virtual CMarkerAttr* GetMarkerAttr() const;
    virtual CLineAttr* GetLineAttr() const;
    virtual CFillAttr* GetFillAttr() const;
    virtual void SetTextAttr(const CTextAttr& a, IUndoStep* undo);
    virtual void SetMarkerAttr(const CMarkerAttr& a, IUndoStep* undo);
    virtual void SetLineAttr(const CLineAttr& a, IUndoStep* undo);
    virtual void SetFillAttr(const CFillAttr& a, IUndoStep* undo);
    virtual bool HasLineAttr() const;
    virtual bool HasFillAttr() const;
    virtual bool HasTextAttr() const;
    virtual bool HasMarkerAttr() const;
    virtual WORD GetAttrFlags() const;
    virtual WORD GetStatus() const;
    virtual bool HasValidCoordinates() const;
    virtual bool IsFlag10Set() const;
    virtual WORD SetFlag10();
    virtual DPoint2* GetLogicalPoints();
    virtual const DPoint2* GetLogicalPoints() const = 0;
    virtual DPoint2* GetRealPoints();
    virtual const DPoint2* GetRealPoints() const = 0;
    virtual int GetPointCount() const;
    virtual void AddContextMenuItems(IObjectMenu& menu);
    virtual void GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const;
    virtual bool HasEditableVertices() const;

    // ---- layer, type, visibility
    BYTE GetLayer() const { return m_nLayer; }
    void SetLayer(BYTE id);
    short Type() const { return m_nType; }
    bool IsVisible() const;
    void SetVisible(bool visible) { m_bVisible = visible ? 1 : 0; }
    void ToggleVisibility();
    bool IsGeometryValid() const { return (m_wStatus & STATUS_REAL_INVALID) == 0; }
    WORD ClearStatusBits(WORD mask);
    UINT GetHelpId() const { return m_nHelpId; }

    // ---- data attributes
    int GetAttribCount() const { return m_DataAttributes.GetCount(); }
    CString GetAttribute(int index) const { return m_DataAttributes.GetAt(index); }
    void SetAttributeCount(int count, IUndoStep* undo) { m_DataAttributes.SetCount(count, undo); }
    void CopyAttributesTo(CDrawObject& other) const;
    void GetAttributes(CStringArray& out) const;

    // ---- geometry
    DRect GetRealExtents() const;
    bool IsInRect(const CRect& r, bool touch) const;
    void UnionLabelBounds(CRect& r);
    std::vector<DPoint2> GetRealPointVector() const;
    // One worksheet row per vertex from `row` on (AttribExport.cpp); false
    // when the object has no points or a cell failed.
    bool ExportPointRows(vtio::IoManager& io, vtio::TrCellFmt& format, unsigned& row) const;

    // ---- drawing support
    void DrawHandle(GraphicsPX& g, const DPoint2& p) const;
    void DrawHandle(GraphicsPX& g, CPoint p) const { DrawHandle(g, DPoint2(p)); }
    void DrawSquareHandle(GraphicsPX& g, const DPoint2& p) const;

    // ---- text attribute helpers of the text kinds
    void SetTextAlignment(int code);
    void SetTextAlignRight();
    void SetTextAlignLeft();
    void ScaleTextForImport(double factor);

    // The label list, for the label kinds and the loader.
    CDisplayList& GetLabels() { return m_Labels; }
    const CDisplayList& GetLabels() const { return m_Labels; }
    CDrawDataAttributes& GetDataAttributes() { return m_DataAttributes; }

    // Whether the record just read found all its points finite as it read
    // them; asked once by the list that loads it, which then need not look
    // at them again.
    bool TakePointsFoundFinite() { return std::exchange(m_pointsFoundFinite, false); }

    // The list that owns the object; only the lists set it, so that the
    // owner's record of its selection follows the object.
    CDisplayList* m_pDisplayList = nullptr;
    UINT m_bRectSelectable = 1;
    UINT m_bVisible = 1;
    BYTE m_nLayer = 1;
    short m_nType = VTOBJ_NONE;
    ObjectBounds m_rcBounds;
    WORD m_wAttrFlags = 0;
    std::unique_ptr<CLineAttr> m_pLineAttr;
    std::unique_ptr<CFillAttr> m_pFillAttr;
    std::unique_ptr<CTextAttr> m_pTextAttr;
    std::unique_ptr<CMarkerAttr> m_pMarkerAttr;
    CDisplayList m_Labels;
    CDrawDataAttributes m_DataAttributes;
    UINT m_nHelpId = 0;
    WORD m_wStatus = 0;
    DMat2 m_Matrix;

protected:
    bool m_pointsFoundFinite = false;
    UINT m_nSelectState = 0;
    // The layer of the object through the document (created when missing).
    std::shared_ptr<CLayer> LookupLayer() const;
    bool IsLayerLocked() const;
    // Draws the attached labels.
    void DrawLabels(GraphicsPX& g);
};

// Whether the object is an image: a bitmap or a backdrop.
inline bool IsImageObject(const CDrawObject* obj)
{
    return obj->Type() == VTOBJ_BITMAP || obj->Type() == VTOBJ_BACKDROP;
}

// Bounds of integer points: no points give (0, 0, 0, 0).
CRect GetPointsBounds(const POINT* pts, int count);
// The rectangle grown by dx and dy on each side, computed in 64 bits and
// held to the integer range, so that no side wraps around.
CRect GrownRect(const CRect& r, std::int64_t dx, std::int64_t dy);
// Width and height in 64 bits, which no rectangle overflows.
inline std::int64_t Width64(const RECT& r) { return std::int64_t{r.right} - r.left; }
inline std::int64_t Height64(const RECT& r) { return std::int64_t{r.bottom} - r.top; }
// Smallest x and y in left and top, largest in right and bottom; no points
// give (0, 0, 0, 0).
DRect GetDPointsBounds(const DPoint2* pts, int count);
// Integer bounds of double points, each side truncated toward zero.
CRect GetDPointsRect(const DPoint2* pts, int count);

// After a change of the logical points: the real points rebuilt through the
// document and its calibration, the labels placed and the bounds and
// measures recalculated (DisplayListExtents.cpp).
void RebuildRealPoints(CDrawObject& obj);

// With a step: the object's matrix, visible flag and data attributes.
void RecordObjectStateUndo(CDrawObject& obj, IUndoStep* undo);

// The styles of selection handles, highlights and vertex and end markers.
void UseSelectionStyle(GraphicsPX& g);
void UseHighlightStyle(GraphicsPX& g);
void UseVertexMarkerStyle(GraphicsPX& g);
void UseEndMarkerStyle(GraphicsPX& g);
void DrawVertexMarker(const CDrawObject& obj, GraphicsPX& g, const DPoint2& p);
void DrawEndMarker(const CDrawObject& obj, GraphicsPX& g, const DPoint2& p);

// ORs the mask into the word when `set`, else clears its bits; the new value.
DWORD SetOrClearBits(DWORD* word, DWORD mask, bool set);

// The vertex step of handle drawing: every k-th vertex.
int VertexHandleStep(int count);
