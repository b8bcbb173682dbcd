/*
 * Carries out the behaviour that drawn objects share: copying, the archive record, selection,
 * attributes, layer checks and small drawing aids. Operations that depend on the kind of object
 * are given neutral defaults, which the subclasses override. Changes flow outwards: a new
 * selection state is passed to the owning list, a new attribute value to the attached labels, and
 * new bounds raise a process-wide count of geometry changes. Layer and field questions go through
 * the document, and most helpers here accept that there is none. When a record is read, the
 * attribute objects must already exist, because the record does not say which of them it holds.
 */
#include "DrawObject.h"

#include "DrawLabel.h"
#include "DrawSupport.h"
#include "GeometryChanges.h"
#include "FillAttr.h"
#include "GraphicsPX.h"
#include "LineAttr.h"
#include "MarkerAttr.h"
#include "TextAttr.h"

#include <plotix_err/ErrorReporter.h>
#include <plvc/LibraryState.h>
#include <plvc/LineItem.h>
#include <plvc/LineStyleTable.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

IMPLEMENT_DYNAMIC(CDrawObject, CObject)

namespace {

// Written after the labels and again at the end of an object record, so that a reader which has
// lost its place stops there instead of taking later bytes for fields.
constexpr WORD kSentinel = 0xABCD;

// Objects whose record is being read: the label lists read inside them
// must not take them in (a record that refers back to its own object).
thread_local std::vector<const CDrawObject*> t_loading;

// Writes the marker word, or reads one and throws an archive exception if it differs, which
// abandons the load.
void SerializeSentinel(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << kSentinel;
        return;
    }
    WORD w = 0;
    ar >> w;
    if (w != kSentinel) AfxThrowArchiveException(CArchiveException::badIndex);
}

// Deep copy: the target gets its own object, so the two owners never share an attribute. An empty
// source leaves the target empty.
template <typename T>
void CopyAttr(std::unique_ptr<T>& target, const std::unique_ptr<T>& source)
{
    target.reset();
    if (source) target = std::make_unique<T>(*source);
}

// A width or size scaled by 1,000,000 / n in 64 bits, truncated toward zero
// and kept within 32 bits.
LONG RescaleSize(LONG v, int n)
{
    // The product is formed before the division to keep precision; a 32-bit value times 1,000,000
    // fits easily in 64 bits. For v = 7 and n = 2,000,000 this is 7,000,000 / 2,000,000 = 3. The
    // caller must keep n from being zero.
    const std::int64_t r = static_cast<std::int64_t>(v) * 1000000 / n;
    return static_cast<LONG>(std::clamp<std::int64_t>(r, INT32_MIN, INT32_MAX));
}

// Converting a double outside the int range is undefined in C++, so such values are held at the
// limits and NaN becomes 0. Inside the range the fraction is cut off: -2.7 gives -2.
int TruncToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

// True while Serialize is reading this object on the calling thread; another thread's loads are
// not seen, as the list is thread-local.
bool IsBeingLoaded(const CDrawObject* obj) { return std::find(t_loading.begin(), t_loading.end(), obj) != t_loading.end(); }

namespace plotix {

namespace {
// Relaxed ordering is enough because the number guards no other data; readers only compare it with
// an earlier value.
std::atomic<std::uint64_t> g_geometryChanges{0};
// This thread's holds, and whether a change came while they were held.
thread_local int t_notesHeld = 0;
// Many changes under one hold collapse into this single flag, so they raise the count by one.
thread_local bool t_changeHeld = false;

// The flag is cleared before counting, so a held change is counted once even if both a read and
// the end of the hold come here.
void NoteHeldChange()
{
    if (!t_changeHeld) return;
    t_changeHeld = false;
    g_geometryChanges.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Outside a hold the count rises at once. Inside one only the thread's flag is set, which spares
// the shared counter when many objects move together.
void NoteGeometryChanged()
{
    if (t_notesHeld > 0) {
        t_changeHeld = true;
        return;
    }
    g_geometryChanges.fetch_add(1, std::memory_order_relaxed);
}

// A change held by this thread is published first, so code that asks in the middle of a hold still
// sees its own changes. Changes held by other threads show only once those threads publish them.
std::uint64_t GeometryChangeCount()
{
    NoteHeldChange();
    return g_geometryChanges.load(std::memory_order_relaxed);
}

GeometryNotesHeld::GeometryNotesHeld() { ++t_notesHeld; }

// Holds nest: with two alive, ending the inner one takes the depth from 2 to 1 and publishes
// nothing; ending the outer one reaches 0 and counts the held change. A hold must end on the
// thread that began it, since the depth is per thread.
GeometryNotesHeld::~GeometryNotesHeld()
{
    if (--t_notesHeld == 0) NoteHeldChange();
}

}  // namespace plotix

// Assigning an equal rectangle leaves the count alone, so a recalculation that moves nothing does
// not make indexes over the bounds stale.
ObjectBounds& ObjectBounds::operator=(const CRect& r)
{
    if (r != m_r) {
        m_r = r;
        plotix::NoteGeometryChanged();
    }
    return *this;
}

CDrawObject::CDrawObject() = default;

CDrawObject::CDrawObject(const CDrawObject& other) : CObject() { *this = other; }

// Takes over state, bounds, matrix and deep copies of the four attributes. The attached labels and
// the data-attribute values are not part of the copy. Self-assignment must leave early, as
// CopyAttr would otherwise destroy the source before reading it.
CDrawObject& CDrawObject::operator=(const CDrawObject& other)
{
    if (this == &other) return *this;
    // The copy belongs to no list (the owner's record of it is given up).
    if (m_pDisplayList) m_pDisplayList->Disown(this);
    // Set directly rather than through SetSelectState, so that no list is told of a selection for
    // an object it has just given up.
    m_nSelectState = other.m_nSelectState;
    m_bRectSelectable = other.m_bRectSelectable;
    m_bVisible = other.m_bVisible;
    m_nLayer = other.m_nLayer;
    m_nType = other.m_nType;
    m_Matrix = other.m_Matrix;
    m_rcBounds = other.m_rcBounds;
    m_wAttrFlags = other.m_wAttrFlags;
    m_wStatus = other.m_wStatus;
    m_nHelpId = other.m_nHelpId;
    CopyAttr(m_pLineAttr, other.m_pLineAttr);
    CopyAttr(m_pFillAttr, other.m_pFillAttr);
    CopyAttr(m_pTextAttr, other.m_pTextAttr);
    CopyAttr(m_pMarkerAttr, other.m_pMarkerAttr);
    return *this;
}

// The owner is told while the members still exist, so its record does not keep a pointer to a dead
// object.
CDrawObject::~CDrawObject()
{
    if (m_pDisplayList) m_pDisplayList->Disown(this);
    ForgetTracked(this);
}

// ---- record

void CDrawObject::Serialize(CArchive& ar)
{
    // The storing and loading branches must keep the same field order. Storing writes the newest
    // layout; only loading branches on the file version.
    CObject::Serialize(ar);
    const int version = GetCurrentFileVersion();
    if (ar.IsStoring()) {
        m_Labels.Serialize(ar);
        SerializeSentinel(ar);
        ar << static_cast<DWORD>(m_nSelectState) << m_nLayer << m_nType << m_Matrix;
        ar.Write(static_cast<const RECT*>(&m_rcBounds.Get()), sizeof(RECT));
        ar << m_wAttrFlags << m_wStatus << static_cast<DWORD>(m_bRectSelectable) << static_cast<DWORD>(m_bVisible);
        // No flag in the record tells which attributes follow. The reader relies on its object
        // having been built with the same set as the writer's; a different set shifts what
        // follows, which the closing sentinel is there to catch.
        if (m_pLineAttr) m_pLineAttr->Serialize(ar);
        if (m_pFillAttr) m_pFillAttr->Serialize(ar);
        if (m_pTextAttr) m_pTextAttr->Serialize(ar);
        if (m_pMarkerAttr) m_pMarkerAttr->Serialize(ar);
        m_DataAttributes.Serialize(ar);
        SerializeSentinel(ar);
        return;
    }

    // Scope guard: the mark is also removed when a read below throws, so a failed load leaves no
    // stale pointer in the thread's list.
    struct LoadingMark {
        const CDrawObject* obj;
        explicit LoadingMark(const CDrawObject* o) : obj(o) { t_loading.push_back(o); }
        // Searching from the back removes the innermost mark. The base of a reverse iterator lies
        // one past the element found, hence the step back: with the match at index 2, base is 3
        // and index 2 is erased.
        ~LoadingMark() { t_loading.erase(std::find(t_loading.rbegin(), t_loading.rend(), obj).base() - 1); }
    } mark(this);

    // Before version 267 the data attributes stood at the head of the record as a plain string
    // array; from 267 on they follow the style attributes. Exactly one of the two places is read.
    if (version < 267) {
        CStringArray legacy;
        legacy.Serialize(ar);
        // Checked before any value is stored, so an oversized count from the file does not reach
        // the attribute table.
        if (legacy.GetSize() >= kMaxDataFields) AfxThrowArchiveException(CArchiveException::badIndex);
        for (int i = 0; i < legacy.GetSize(); ++i) m_DataAttributes.SetAt(i, legacy.GetAt(i));
    }
    m_Labels.Serialize(ar);
    SerializeSentinel(ar);
    DWORD select = 0, rectSelectable = 0;
    ar >> select >> m_nLayer >> m_nType >> m_Matrix;
    // Goes through the setter so that an owning list, if there is one already, keeps its selection
    // record in step.
    SetSelectState(select);
    RECT bounds;
    if (ar.Read(&bounds, sizeof bounds) != sizeof bounds) AfxThrowArchiveException(CArchiveException::endOfFile);
    m_rcBounds = bounds;
    ar >> m_wAttrFlags >> m_wStatus >> rectSelectable;
    m_bRectSelectable = rectSelectable;
    // The word is present in these older records and has to be read to keep the position, but its
    // value is dropped.
    if (version <= 258) m_wStatus = 0;
    // Records before 268 have no visible flag; the member then keeps the value it had, which is 1
    // for a newly built object.
    if (version >= 268) {
        DWORD visible = 0;
        ar >> visible;
        m_bVisible = visible;
    }
    if (m_pLineAttr) m_pLineAttr->Serialize(ar);
    if (m_pFillAttr) m_pFillAttr->Serialize(ar);
    if (m_pTextAttr) m_pTextAttr->Serialize(ar);
    if (m_pMarkerAttr) m_pMarkerAttr->Serialize(ar);
    if (version >= 267) m_DataAttributes.Serialize(ar);
    SerializeSentinel(ar);
}

// ---- operations of the table

void CDrawObject::RescaleStyleSizes(int n)
{
    // A density of zero or less has no scale.
    if (n <= 0) return;
    // With n = 2,000,000 sizes are halved, and n = 1,000,000 leaves them as they are. The dash
    // count is clamped to the array length, since it may come from a file.
    if (m_pLineAttr) {
        auto& dashes = m_pLineAttr->m_dashes;
        const int count = std::clamp(dashes.numDash, 0, plvc::IMALINESTYLE::kMaxDashes);
        for (int i = 0; i < count; ++i) dashes.dash[i] = dashes.dash[i] * 1000000.0 / n;
        m_pLineAttr->m_width = RescaleSize(m_pLineAttr->m_width, n);
    }
    if (m_pMarkerAttr) m_pMarkerAttr->m_size = RescaleSize(m_pMarkerAttr->m_size, n);
    // Labels are drawn objects with styles of their own, so the same scale is passed down to them.
    for (POSITION pos = m_Labels.GetHeadPosition(); pos;) m_Labels.GetNext(pos)->RescaleStyleSizes(n);
}

// Only the trimming differs from StoreAttribute; code that must keep a file's blanks calls that
// one directly.
void CDrawObject::SetAttribute(int index, const CString& value)
{
    CString trimmed = value;
    trimmed.Trim();
    StoreAttribute(index, trimmed);
}

void CDrawObject::StoreAttribute(int index, const CString& value)
{
    m_DataAttributes.SetAt(index, value);
    bool relabeled = false;
    for (POSITION pos = m_Labels.GetHeadPosition(); pos;) {
        // The list can hold objects that are not attached labels; for those the conversion gives
        // null and they are passed over.
        IAttachedLabel* label = AsAttachedLabel(m_Labels.GetNext(pos));
        if (label && label->GetLabelField() == index) {
            label->SetLabelText(value);
            UpdateLabels();
            relabeled = true;
        }
    }
    // Only a label that shows the value can change the bounds.
    if (relabeled) RecalcBounds();
}

// The attribute flags decide which sections appear. For lines the presence of a fill attribute
// also counts: an object without one gets the variant with line ends.
void CDrawObject::FillPropertySections(IPropertyInspector& inspector, CDisplayList& list)
{
    inspector.AddSection(PropertySection::DataAttributes, list, u"Data Attributes");
    if (m_wAttrFlags & ATTR_LINE)
        inspector.AddSection(m_pFillAttr ? PropertySection::Line : PropertySection::LineWithEnds, list,
                             u"Line Properties");
    if (m_wAttrFlags & ATTR_FILL) inspector.AddSection(PropertySection::Fill, list, nullptr);
    if (m_wAttrFlags & ATTR_MARKER) inspector.AddSection(PropertySection::Symbol, list, nullptr);
    inspector.AddSection(PropertySection::LabelPosition, list, nullptr);
}

int CDrawObject::LogicalToReal(IObjectCalibration&) { return 0; }

void CDrawObject::ProjectToLogical(const PositionLib::CoordinateSystemTransformer& transformer) { Project(transformer); }

void CDrawObject::RecordReshapeUndo(IUndoStep*) {}

CRect CDrawObject::GetBounds() const { return m_rcBounds.Get(); }

void CDrawObject::EditContent(int) {}

DPoint2 CDrawObject::GetAnchor(int) { return DPoint2(0, 0); }

bool CDrawObject::IsSelected() const { return m_nSelectState == 1; }

// This can also deselect: invalid coordinates, or a locked layer when locks are respected, set the
// state to 0 even if the object was selected before.
void CDrawObject::Select(bool respectLock)
{
    SetSelectState((m_wStatus & STATUS_COORDS_INVALID) || (respectLock && IsLayerLocked()) ? 0 : 1);
}

void CDrawObject::Deselect() { SetSelectState(0); }

// Only a change into or out of state 1 is reported, so going from 2 to 0 tells the list nothing.
// The member is updated first, so the list finds the new state if it asks the object.
void CDrawObject::SetSelectState(UINT state)
{
    const bool was = m_nSelectState == 1;
    m_nSelectState = state;
    if (m_pDisplayList && was != (state == 1)) m_pDisplayList->NoteSelection(*this, state == 1);
}

void CDrawObject::DrawVertexHandles(GraphicsPX&) {}

void CDrawObject::AppendXYZData(IXYZData&, int, int) const {}

void CDrawObject::DrawForExport(GraphicsPX&, IExportContext&) {}

void CDrawObject::WriteExportAttributes(GraphicsPX&, IExportContext& ctx) const
{
    IObjectDocument* doc = GetDoc(true);
    if (!doc) return;
    const int n = doc->GetFieldCount();
    for (int i = 0; i < n; ++i) {
        CString name = doc->GetFieldName(i);
        // Blanks in field names become underscores in the metadata key: "Well Name" is written as
        // "Well_Name".
        name.Replace(u' ', u'_');
        ctx.Metadata(name, GetAttribute(i));
    }
    // For objects with editable vertices, the value of the document's level field is written a
    // second time under a fixed key. A negative index means that no such field is set.
    if (HasEditableVertices()) {
        const int z = doc->GetZLevelField();
        if (z >= 0) ctx.Metadata(u"ZLEVEL", GetAttribute(z));
    }
}

void CDrawObject::Transform(const DMat2&) {}

DMat2 CDrawObject::GetMatrix() const { return m_Matrix; }

shr::Mat3d CDrawObject::GetMatrix3d() const { return m_Matrix.Mat3d(); }

void CDrawObject::UpdateLabels() {}

void CDrawObject::ScaleForImport(double f)
{
    if (!m_pLineAttr) return;
    CLineAttr& line = *m_pLineAttr;
    const LONG w = line.m_width;
    // The reference for an unchanged width: the document's default line if there is a document,
    // else the built-in one.
    CLineAttr defaults;
    if (IObjectDocument* doc = GetDoc(true)) doc->LoadDefaultLineAttr(defaults);
    if (w < 0) {
        // A negative width is in thousandths and is converted as well as scaled: w = -250 with f =
        // 2 gives 0.25 * 2 * 100000 = 50000, before the limit of kMaxWidth applies.
        line.m_width = std::clamp(TruncToInt((-static_cast<double>(w) / 1000.0) * f * 100000.0), 0, CLineAttr::kMaxWidth);
        RecalcBounds();
    } else if (w >= 1 && w != defaults.m_width) {
        // Only a positive width that differs from the default is scaled; zero and the default
        // width stay as they are.
        line.m_width = std::clamp(TruncToInt(w * f), 0, CLineAttr::kMaxWidth);
        RecalcBounds();
    }

    const int count = std::min(line.m_dashes.numDash, plvc::IMALINESTYLE::kMaxDashes);
    if (count <= 0) return;
    std::int16_t lengths[plvc::IMALINESTYLE::kMaxDashes];
    for (int i = 0; i < count; ++i) {
        const double d = line.m_dashes.dash[i] * 1000.0;
        // One dash of length zero makes the whole pattern solid, and no style is looked up or
        // registered.
        if (d == 0.0) {
            line.m_style = CLineAttr::STYLE_SOLID;
            return;
        }
        // The style table takes 16-bit lengths, so 0.25 becomes 250, while 50 would be 50000 and
        // is held at 32767. A tiny or negative length becomes 1.
        lengths[i] = static_cast<std::int16_t>(std::clamp(d, 1.0, 32767.0));
    }
    plvc::LINEITEM item(u"Import Style", lengths, count);
    plvc::CLineStyleTable* table = plvc::GetGlobalLineStyleTable();
    if (!table) return;
    // An equal pattern already in the table is reused, so that importing many lines alike does not
    // add an entry for each.
    const int found = table->Find(item, 2, 0);
    if (found >= 0) {
        line.m_style = table->GetImaStyle(found);
        return;
    }
    item.RegisterStyle(false);
    // If the table takes no new entry the line falls back to solid rather than pointing at a style
    // that is not there.
    if (table->Add(item, true, 11, 0) == -1) {
        line.m_style = CLineAttr::STYLE_SOLID;
        return;
    }
    // The line keeps the number of its own entry, so that it draws with its
    // own dashes.
    line.m_style = item.GetImaStyle();
}

void CDrawObject::SetLogicalPoint(CPoint) {}

// Mode 0 replaces the matrix, 1 and 2 multiply m in on one side or the other, which matters
// because matrix products do not commute. Another mode leaves the matrix alone, yet the bounds are
// still recalculated.
void CDrawObject::SetMatrix(const DMat2& m, int mode)
{
    switch (mode) {
    case 0: m_Matrix = m; break;
    case 1: m_Matrix.PreMultiply(m); break;
    case 2: m_Matrix.PostMultiply(m); break;
    default: break;
    }
    RecalcBounds();
}

int CDrawObject::BakeMatrix(IObjectView*, IUndoStep*) { return 0; }

void CDrawObject::SetPoints(const DPoint2*, const DPoint2*, int, IUndoStep*) {}

// The base has no measures; -1 is an answer that no real length or area can give.
double CDrawObject::GetLength() const { return -1.0; }

double CDrawObject::GetArea() const { return -1.0; }

int CDrawObject::GetDirection() const { return -1; }

void CDrawObject::RecalcMeasures() {}

void CDrawObject::GetParts(std::vector<DPoint2>) {}

void CDrawObject::AppendParts(std::vector<DPoint2>&) const {}

void CDrawObject::ClearParts() {}

CTextAttr* CDrawObject::GetTextAttr() const { return m_pTextAttr.get(); }
CMarkerAttr* CDrawObject::GetMarkerAttr() const { return m_pMarkerAttr.get(); }
CLineAttr* CDrawObject::GetLineAttr() const { return m_pLineAttr.get(); }
CFillAttr* CDrawObject::GetFillAttr() const { return m_pFillAttr.get(); }

// The four setters work alike: an object that does not own the attribute ignores the call, and the
// undo step is given the old value before it is overwritten. Bounds are not recalculated here, so
// a caller whose change affects the extent must do that.
void CDrawObject::SetTextAttr(const CTextAttr& a, IUndoStep* undo)
{
    if (!m_pTextAttr) return;
    if (undo) undo->AddAttributeMemento(*this, AttrKind::Text, *m_pTextAttr, a);
    *m_pTextAttr = a;
}

void CDrawObject::SetMarkerAttr(const CMarkerAttr& a, IUndoStep* undo)
{
    if (!m_pMarkerAttr) return;
    if (undo) undo->AddAttributeMemento(*this, AttrKind::Marker, *m_pMarkerAttr, a);
    *m_pMarkerAttr = a;
}

void CDrawObject::SetLineAttr(const CLineAttr& a, IUndoStep* undo)
{
    if (!m_pLineAttr) return;
    if (undo) undo->AddAttributeMemento(*this, AttrKind::Line, *m_pLineAttr, a);
    *m_pLineAttr = a;
}

void CDrawObject::SetFillAttr(const CFillAttr& a, IUndoStep* undo)
{
    if (!m_pFillAttr) return;
    if (undo) undo->AddAttributeMemento(*this, AttrKind::Fill, *m_pFillAttr, a);
    *m_pFillAttr = a;
}

// These answer from the flag word, not from the owned pointers, so a subclass has to keep the two
// in step.
bool CDrawObject::HasLineAttr() const { return (m_wAttrFlags & ATTR_LINE) != 0; }
bool CDrawObject::HasFillAttr() const { return (m_wAttrFlags & ATTR_FILL) != 0; }
bool CDrawObject::HasTextAttr() const { return (m_wAttrFlags & ATTR_TEXT) != 0; }
bool CDrawObject::HasMarkerAttr() const { return (m_wAttrFlags & ATTR_MARKER) != 0; }
WORD CDrawObject::GetAttrFlags() const { return m_wAttrFlags; }
WORD CDrawObject::GetStatus() const { return m_wStatus; }
bool CDrawObject::HasValidCoordinates() const { return (m_wStatus & STATUS_COORDS_INVALID) == 0; }
bool CDrawObject::IsFlag10Set() const { return (m_wAttrFlags & ATTR_FLAG10) != 0; }

WORD CDrawObject::SetFlag10()
{
    m_wAttrFlags |= ATTR_FLAG10;
    return m_wAttrFlags;
}

DPoint2* CDrawObject::GetLogicalPoints() { return nullptr; }
DPoint2* CDrawObject::GetRealPoints() { return nullptr; }
int CDrawObject::GetPointCount() const { return -1; }
void CDrawObject::AddContextMenuItems(IObjectMenu&) {}
// Leaves its arguments untouched, which GetRealExtents uses to recognise an object without
// corners.
void CDrawObject::GetCornerPoints(DPoint2&, DPoint2&, DPoint2&, DPoint2&) const {}
bool CDrawObject::HasEditableVertices() const { return false; }

// ---- layer and visibility

std::shared_ptr<CLayer> CDrawObject::LookupLayer() const
{
    IObjectDocument* doc = GetDoc(true);
    return doc ? doc->GetLayerById(m_nLayer) : nullptr;
}

bool CDrawObject::IsLayerLocked() const
{
    auto layer = LookupLayer();
    return layer && layer->m_Locked != 0;
}

// Attached labels move to the layer with their object, so that locking or hiding it affects both.
void CDrawObject::SetLayer(BYTE id)
{
    m_nLayer = id;
    m_Labels.SetLayerOfAll(id);
}

bool CDrawObject::IsVisible() const
{
    IObjectDocument* doc = GetDoc(true);
    if (doc) {
        // Asked before the lookup, because fetching a missing layer may create it, and a
        // visibility test must not change the document.
        if (!doc->LayerExist(m_nLayer)) return false;
        auto layer = doc->GetLayerById(m_nLayer);
        if (!layer || !layer->m_Visible) return false;
    }
    return m_bVisible != 0;
}

void CDrawObject::ToggleVisibility()
{
    IObjectDocument* doc = GetDoc();
    // Recorded before the flag changes, so that the step holds the old value.
    if (IUndoStep* undo = doc->AddUndo(UNDO_VISIBILITY)) undo->AddVisibility(*this);
    m_bVisible = IsVisible() ? 0 : 1;
    CRect r;
    if (HasValidCoordinates()) r = GetBounds();
    if (IPropertyPane* pane = objsvc::GetPropertyPane()) pane->ShowSelection();
    // With invalid coordinates r stays empty and no rectangle is given, so the update is not
    // limited to bounds that mean nothing.
    doc->UpdateAllViews(r.IsRectEmpty() ? nullptr : &r);
}

WORD CDrawObject::ClearStatusBits(WORD mask)
{
    // The complement is computed as int and cut back to a WORD: status 0x03 with mask 0x01 leaves
    // 0x02.
    m_wStatus &= static_cast<WORD>(~mask);
    return m_wStatus;
}

// ---- data attributes

void CDrawObject::CopyAttributesTo(CDrawObject& other) const
{
    // Uses the target's SetAttribute, so values arrive trimmed and the target's labels are
    // refreshed. The target's attribute count is not adjusted here.
    for (int i = 0; i < GetAttribCount(); ++i) other.SetAttribute(i, GetAttribute(i));
}

void CDrawObject::GetAttributes(CStringArray& out) const
{
    out.SetSize(GetAttribCount());
    for (int i = 0; i < GetAttribCount(); ++i) out.SetAt(i, GetAttribute(i));
}

// ---- geometry

DRect CDrawObject::GetRealExtents() const
{
    DRect r;
    r.SetBogus();
    DPoint2 pts[4];
    // DBL_MAX marks a corner as not supplied. If any is still unset after the call, or the
    // projection fails, the result is the bogus rectangle, which callers must test for.
    for (auto& p : pts) p.Set(DBL_MAX, DBL_MAX);
    GetCornerPoints(pts[0], pts[1], pts[2], pts[3]);
    for (const auto& p : pts)
        if (p.x == DBL_MAX || p.y == DBL_MAX) return r;
    if (IObjectDocument* doc = GetDoc(true)) {
        IObjectCalibration& calib = doc->GetTabCalib();
        if (calib.HasCoordSystem() && !calib.ApplyAxesAndProjection(pts, 4, true)) return r;
    }
    r.left = pts[0].x;
    r.right = pts[1].x;
    r.top = pts[2].y;
    r.bottom = pts[3].y;
    return r;
}

bool CDrawObject::IsInRect(const CRect& r, bool touch) const
{
    if (!m_bRectSelectable || (m_wStatus & STATUS_COORDS_INVALID)) return false;
    CRect both;
    if (!both.IntersectRect(m_rcBounds, r)) return false;
    if (!touch) {
        CRect u;
        // Without touch the bounds must lie wholly inside r, which holds exactly when joining them
        // does not enlarge r. With r from 0 to 100 on both axes and bounds from 90 to 110, the
        // union reaches 110, so the object is refused.
        u.UnionRect(m_rcBounds, r);
        if (u != r) return false;
    }
    // The layer last: its lookup costs the most.
    if (auto layer = LookupLayer())
        if (layer->m_Locked || !layer->m_Visible) return false;
    return true;
}

void CDrawObject::UnionLabelBounds(CRect& r)
{
    for (POSITION pos = m_Labels.GetHeadPosition(); pos;) {
        CDrawObject* label = m_Labels.GetNext(pos);
        // The label's bounds are refreshed before use, so they follow a move of the parent. Labels
        // with invalid coordinates add nothing.
        label->RecalcBounds();
        if (!label->HasValidCoordinates()) continue;
        if (r.IsRectEmpty())
            r = label->GetBounds();
        else
            r.UnionRect(r, label->GetBounds());
    }
}

std::vector<DPoint2> CDrawObject::GetRealPointVector() const
{
    const int n = GetPointCount();
    const DPoint2* pts = GetRealPoints();
    if (n <= 0 || !pts) return {};
    return std::vector<DPoint2>(pts, pts + n);
}

namespace {

// Smallest x and y into left and top, largest into right and bottom.
template <typename R, typename P, typename V>
R Bounds(const P* pts, int count, V lowest, V highest)
{
    if (!pts || count <= 0) return R();
    // Starts inside out, so the first point sets all four sides. The points (3, 7) and (5, 2) give
    // left 3, top 2, right 5 and bottom 7.
    R r(highest, highest, lowest, lowest);
    for (int i = 0; i < count; ++i) {
        r.left = std::min<V>(r.left, pts[i].x);
        r.right = std::max<V>(r.right, pts[i].x);
        r.top = std::min<V>(r.top, pts[i].y);
        r.bottom = std::max<V>(r.bottom, pts[i].y);
    }
    return r;
}

}  // namespace

CRect GetPointsBounds(const POINT* pts, int count) { return Bounds<CRect>(pts, count, INT_MIN, INT_MAX); }

// The sides are computed in 64 bits and then clamped, so a left side already at INT_MIN stays
// there when grown by 10 instead of jumping to a large positive value.
CRect GrownRect(const CRect& r, std::int64_t dx, std::int64_t dy)
{
    auto held = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); };
    return CRect(held(r.left - dx), held(r.top - dy), held(r.right + dx), held(r.bottom + dy));
}

DRect GetDPointsBounds(const DPoint2* pts, int count) { return Bounds<DRect>(pts, count, -DBL_MAX, DBL_MAX); }

CRect GetDPointsRect(const DPoint2* pts, int count)
{
    if (!pts || count <= 0) return CRect();
    CRect r(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int i = 0; i < count; ++i) {
        if (pts[i].x < r.left) r.left = TruncToInt(pts[i].x);
        if (pts[i].x > r.right) r.right = TruncToInt(pts[i].x);
        if (pts[i].y < r.top) r.top = TruncToInt(pts[i].y);
        if (pts[i].y > r.bottom) r.bottom = TruncToInt(pts[i].y);
    }
    return r;
}

void IUndoStep::AddObjectState(CDrawObject& obj)
{
    AddXform(obj);
    // The flag is recorded by address and size, so the member must remain a plain value that can
    // be copied as bytes.
    AddFieldCopy(obj, &obj.m_bVisible, sizeof obj.m_bVisible);
    AddDataAttrMods(obj);
}

void RecordObjectStateUndo(CDrawObject& obj, IUndoStep* undo)
{
    if (undo) undo->AddObjectState(obj);
}

DWORD SetOrClearBits(DWORD* word, DWORD mask, bool set)
{
    if (set)
        *word |= mask;
    else
        *word &= ~mask;
    return *word;
}

// Thins out handles on long outlines: 9 points use step 1, 10 use 3, 100 use 20, and 1000 or more
// use 100.
int VertexHandleStep(int count)
{
    if (count < 10) return 1;
    if (count < 100) return 3;
    if (count < 1000) return 20;
    return 100;
}

// ---- text attributes of the text kinds

void CDrawObject::SetTextAlignment(int code)
{
    if (!m_pTextAttr) return;
    // Edits a copy and hands it to the virtual setter, so a subclass that reacts to new text
    // attributes also sees this change. No undo is recorded.
    CTextAttr copy(*m_pTextAttr);
    copy.m_align = code;
    SetTextAttr(copy, nullptr);
}

void CDrawObject::SetTextAlignRight()
{
    // Only the second byte of the code is replaced and the other bits survive: 0x0102 becomes
    // 0x0302.
    if (m_pTextAttr) SetTextAlignment((m_pTextAttr->m_align & ~0xFF00) | 0x300);
}

void CDrawObject::SetTextAlignLeft()
{
    if (m_pTextAttr) SetTextAlignment((m_pTextAttr->m_align & ~0xFF00) | 0x100);
}

void CDrawObject::ScaleTextForImport(double v)
{
    // For v = 2 the factor is 1 / 144, and a size of 10 becomes 10 * 144 = 1440. A zero, negative
    // or non-finite v leaves the text alone, as the division would give no usable size.
    if (m_pTextAttr && v > 0.0 && std::isfinite(v)) {
        CTextAttr copy(*m_pTextAttr);
        copy.m_sizeFactor = 1.0 / (72.0 * v);
        copy.m_size = static_cast<float>(copy.m_size / copy.m_sizeFactor);
        SetTextAttr(copy, nullptr);
    }
    RecalcBounds();
}

// ---- drawing support

void CDrawObject::DrawLabels(GraphicsPX& g)
{
    if (!m_Labels.IsEmpty()) m_Labels.Draw(g, nullptr, false, false);
}

// The handle size belongs to the owning list, so an object without an owner draws no handle.
void CDrawObject::DrawHandle(GraphicsPX& g, const DPoint2& p) const
{
    if (!m_pDisplayList) return;
    const CSize& h = m_pDisplayList->m_szHandle;
    DrawEllipse(g, p, h.cx, h.cy);
}

void CDrawObject::DrawSquareHandle(GraphicsPX& g, const DPoint2& p) const
{
    if (!m_pDisplayList) return;
    const CSize& h = m_pDisplayList->m_szHandle;
    // The list's handle size is the half extent here: a size of 4 around x = 100 spans 96 to 104.
    g.DrawRectangle(shr::Box2d(p.x - h.cx, p.y - h.cy, p.x + h.cx, p.y + h.cy));
}

void UseSelectionStyle(GraphicsPX& g) { SetPenAndBrush(g, 0x0000FF, 1.0, true); }

void UseHighlightStyle(GraphicsPX& g) { SetPenAndBrush(g, 0x00FF00, 1.0, true); }

// The tolerance circles are outlined one device pixel wide (a pen of width
// 0): a width in logical units would vanish at any ordinary zoom.
void UseVertexMarkerStyle(GraphicsPX& g) { SetPenAndBrush(g, g.GetVertexMarkColor(), 0.0, false); }

void UseEndMarkerStyle(GraphicsPX& g) { SetPenAndBrush(g, g.GetEndPointMarkColor(), 0.0, false); }

// Sets no pen or brush itself; the caller selects the marker style once and then draws many
// markers with it.
void DrawVertexMarker(const CDrawObject&, GraphicsPX& g, const DPoint2& p)
{
    const double r = g.GetVertexMarkSize();
    DrawEllipse(g, p, r, r);
}

void DrawEndMarker(const CDrawObject&, GraphicsPX& g, const DPoint2& p)
{
    const double r = g.GetEndPointMarkSize();
    DrawEllipse(g, p, r, r);
}
