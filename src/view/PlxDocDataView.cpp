/*
 * Lists the current document's objects as rows of a virtual grid, where their data fields can be
 * edited, their visibility switched and the objects selected. Refresh collects object pointers
 * into m_Rows and RebuildColumns sets the parallel m_Kinds and m_Titles; the grid then gets its
 * cell contents from FillCell through a callback. Selection runs both ways: rows picked in the
 * grid select objects, and the drawing's selection is put back on the rows, with
 * m_SelectingObjects keeping the two from chasing each other. The rows hold plain pointers, so
 * they must be refreshed or cleared when the document's objects change.
 */
#include "view/PlxDocDataView.h"

#include "calib/CalibrationObject.h"
#include "calib/UnitConversions.h"
#include "doc/DocHooks.h"
#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/PropertyInspector.h"
#include "doc/Units.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoRecords.h"
#include "objects/DrawObject.h"
#include "objects/Layer.h"
#include "view/MainFrm.h"
#include "view/PlotixView.h"
#include "view/WindowUtils.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <mfc/Format.h>

#include <mfcwnd/Resources.h>
#include <winapi/VirtualKeys.h>

#include <QCursor>
#include <QScopedValueRollback>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace {
// Divides the type picture between its halves: the glyphs end by x = 16 and the eye starts at x =
// 19.
constexpr int kTypeIconWidth = 18;
constexpr UINT kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

// The pane whose window exists, set in OnCreate and reset when it goes; GetInstance answers null
// outside that time.
CPlxDocDataView* g_dataView = nullptr;

bool IsTextType(const CDrawObject& obj) { return obj.Type() == VTOBJ_TEXT || obj.Type() == VTOBJ_MTTEXT; }

// Widths are stored by column position, not by field name: column 3 uses "DV-CW-3" whichever field
// stands there.
CString WidthKey(int column) { return CString(mfc::Format(u"DV-CW-%d", column)); }

// The type pictures, 29 x 15 pixels: the object's glyph on the left (where
// a click switches visibility), an open or a shut eye on the right.
enum class Glyph { Polyline, Polygon, Symbol, Text, Posted, Image, Label, Other };

QImage DrawTypeBitmap(Glyph glyph, bool visible)
{
    QImage image(29, 15, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink = visible ? QColor(0, 0, 128) : QColor(150, 150, 150);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Polyline: p.drawPolyline(QPolygonF({QPointF(2, 12), QPointF(6, 4), QPointF(10, 10), QPointF(14, 3)})); break;
    case Glyph::Polygon:
        p.setBrush(visible ? QColor(170, 200, 255) : QColor(220, 220, 220));
        p.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(4, 3), QPointF(13, 2), QPointF(14, 12)}));
        break;
    case Glyph::Symbol:
        p.setBrush(ink);
        p.drawEllipse(QPointF(8, 7.5), 3.5, 3.5);
        break;
    case Glyph::Text:
    case Glyph::Label:
    case Glyph::Other: {
        QFont font;
        font.setPixelSize(12);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(1, 0, 15, 15), Qt::AlignCenter,
                   glyph == Glyph::Text ? QStringLiteral("T") : glyph == Glyph::Label ? QStringLiteral("L") : QStringLiteral("?"));
        break;
    }
    case Glyph::Posted:
        p.drawLine(QPointF(4, 7.5), QPointF(12, 7.5));
        p.drawLine(QPointF(8, 3.5), QPointF(8, 11.5));
        break;
    case Glyph::Image:
        p.setBrush(visible ? QColor(200, 230, 200) : QColor(220, 220, 220));
        p.drawRect(QRectF(2, 2.5, 12, 10));
        p.drawPolyline(QPolygonF({QPointF(3, 11), QPointF(7, 6), QPointF(10, 9), QPointF(13, 5)}));
        break;
    }
    // the eye
    p.setPen(QPen(visible ? QColor(0, 0, 0) : QColor(150, 150, 150), 1));
    p.setBrush(Qt::NoBrush);
    QPainterPath eye;
    eye.moveTo(19, 7.5);
    eye.quadTo(23.5, 2, 28, 7.5);
    eye.quadTo(23.5, 13, 19, 7.5);
    p.drawPath(eye);
    if (visible) {
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(23.5, 7.5), 1.5, 1.5);
    } else {
        p.drawLine(QPointF(19, 12.5), QPointF(28, 2.5));
    }
    return image;
}

// The bitmaps of the type images in image order (12 and 13 are loaded too).
struct TypeBitmap {
    UINT id;
    Glyph glyph;
    bool visible;
};
// The position in this table is the image index that TypeImage returns. Kinds come in pairs, the
// visible picture at the even index and the hidden one after it; the last entry, 14, stands alone.
// Reordering entries means changing the numbers in TypeImage too.
constexpr TypeBitmap kTypeBitmaps[15] = {
    {221, Glyph::Polyline, true}, {339, Glyph::Polyline, false}, {222, Glyph::Polygon, true},
    {349, Glyph::Polygon, false}, {223, Glyph::Symbol, true},    {348, Glyph::Symbol, false},
    {224, Glyph::Text, true},     {350, Glyph::Text, false},     {346, Glyph::Posted, true},
    {347, Glyph::Posted, false},  {292, Glyph::Image, true},     {340, Glyph::Image, false},
    {379, Glyph::Label, true},    {340, Glyph::Image, false},    {294, Glyph::Other, true}};

HINSTANCE TypeBitmapModule()
{
    // A static local, so the pictures are registered once, at the first use, and later calls just
    // return the module. Registration lets BuildTypeImages load drawn pictures by id as if they
    // were bitmap resources.
    static HINSTANCE module = [] {
        HINSTANCE m = AfxRegisterModule("view-datapane");
        for (const TypeBitmap& b : kTypeBitmaps)
            AfxRegisterImage(m, b.id, IMAGE_BITMAP, [b](int, int) { return DrawTypeBitmap(b.glyph, b.visible); });
        return m;
    }();
    return module;
}

}  // namespace

IMPLEMENT_DYNAMIC(CPlxDocDataView, CDockPane)

BEGIN_MESSAGE_MAP(CPlxDocDataView, CDockPane)
ON_NOTIFY(shrgui::GVN_BEGINLABELEDIT, CPlxDocDataView::kGridId, OnGridBeginEdit)
ON_NOTIFY(plotix::kGridSetTextCode, CPlxDocDataView::kGridId, OnGridSetText)
ON_NOTIFY(shrgui::GVN_SELCHANGED, CPlxDocDataView::kGridId, OnGridSelChanged)
ON_NOTIFY(shrgui::GVN_SELCHANGING, CPlxDocDataView::kGridId, OnGridSelChanging)
ON_NOTIFY(shrgui::NM_CLICK, CPlxDocDataView::kGridId, OnGridClick)
ON_NOTIFY(shrgui::NM_RCLICK, CPlxDocDataView::kGridId, OnGridOtherClick)
ON_NOTIFY(NM_DBLCLK, CPlxDocDataView::kGridId, OnGridOtherClick)
END_MESSAGE_MAP()

CPlxDocDataView::CPlxDocDataView() : m_Grid(0, 0, 0, 0) {}

CPlxDocDataView::~CPlxDocDataView()
{
    // Covers a pane that is destroyed without OnDestroy; the comparison leaves the pointer alone
    // if another pane has taken it over.
    if (g_dataView == this) g_dataView = nullptr;
}

CPlxDocDataView* CPlxDocDataView::GetInstance() { return g_dataView; }

// --- creation and layout

int CPlxDocDataView::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CDockPane::OnCreate(createStruct) == -1) return -1;
    g_dataView = this;
    FillWithButtonFace(*this);
    if (!m_Grid.Create(CRect(0, 0, 0, 0), this, kGridId, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL)) return -1;
    // From here on the grid keeps no cell text: contents come from CellCallback, and text set into
    // a cell comes back to this pane as kGridSetTextCode.
    m_Grid.SetVirtualMode(TRUE);
    m_Grid.SetColumnCount(3);
    m_Grid.SetRowCount(1);
    // Row 0 holds the titles and column 0 the row numbers, which is why objects start at row 1 and
    // the code below keeps converting between row and index.
    m_Grid.SetFixedRowCount(1);
    m_Grid.SetFixedColumnCount(1);
    m_Grid.SetDefCellHeight(23);
    m_Grid.SetColumnWidth(0, 20);
    m_Grid.SetListMode(TRUE);
    m_Grid.SetSingleRowSelection(FALSE);
    m_Grid.SetSingleColSelection(TRUE);
    m_Grid.SetFixedColumnSelection(FALSE);
    m_Grid.SetFixedRowSelection(TRUE);
    m_Grid.SetEditable(TRUE);
    m_Grid.SetColumnResize(TRUE);
    // Needed by ScrollGridRowToCenter, which asserts that rows cannot be resized.
    m_Grid.SetRowResize(FALSE);
    m_Grid.SetCallbackFunc(&CPlxDocDataView::CellCallback, reinterpret_cast<LPARAM>(this));
    BuildTypeImages();
    // While this is set, Refresh rebuilds the columns whatever its argument says.
    m_Creating = true;
    if (CPlotixDoc::GetCurrent()) Refresh(true);
    // If Refresh has already loaded the widths through RebuildColumns, the column count matches
    // and this returns at once; it matters when there is no document yet.
    LoadColumnWidths();
    m_Creating = false;
    return 0;
}

void CPlxDocDataView::BuildTypeImages()
{
    m_TypeImages.DeleteImageList();
    m_TypeImages.Create(29, 15, ILC_COLOR32, 15, 1);
    // Images must be added in table order, because the list numbers them as they come.
    for (const TypeBitmap& b : kTypeBitmaps) {
        CBitmap bitmap;
        bitmap.Attach(LoadImageW(TypeBitmapModule(), MAKEINTRESOURCE(b.id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
        m_TypeImages.Add(&bitmap);
    }
    m_Grid.SetImageList(&m_TypeImages);
}

void CPlxDocDataView::OnDestroy()
{
    // Must come before the base class handler: the widths are read from the grid, and nothing is
    // saved once its window is gone.
    SaveColumnWidths();
    if (g_dataView == this) g_dataView = nullptr;
    m_Rows.clear();
    CDockPane::OnDestroy();
}

void CPlxDocDataView::OnSize(UINT type, int cx, int cy)
{
    CDockPane::OnSize(type, cx, cy);
    // A size message can arrive before OnCreate has made the grid.
    if (!m_Grid.GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    // Pushes the grid's edge outside the client area: a client of 200 x 100 gets a grid of 204 x
    // 104 placed at (-2, -2).
    client.InflateRect(2, 2);
    m_Grid.MoveWindow(client);
}

// --- rows and columns

void CPlxDocDataView::Refresh(bool rebuildColumns)
{
    if (!GetGlobalOptions().IsDrawingEnabled() || !m_Grid.GetSafeHwnd()) return;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc) {
        m_Rows.clear();
        m_Grid.SetRowCount(0);
        return;
    }
    // Read before the rows are emptied, so that the list can return to about the same place. With
    // rows 11 to 20 visible the target is (11 + 20) / 2 = 15; -9999 means that there is no place
    // to return to. A selected object found below replaces this target.
    const shrgui::CCellRange visible = m_Grid.GetVisibleRange();
    int target = visible.GetMaxRow() > 0 ? (visible.GetMinRow() + visible.GetMaxRow()) / 2 : -9999;
    m_Rows.clear();
    m_Grid.SetRowCount(1);
    if (rebuildColumns || m_Creating) RebuildColumns();
    CDisplayList& list = doc->m_DispList;
    m_Rows.reserve(static_cast<std::size_t>(list.GetCount()));
    const CDrawObject* firstSelected = list.GetFirstSelected();
    // Walks from the tail to the head, so the last object of the display list becomes row 1.
    for (POSITION pos = list.GetTailPosition(); pos;) {
        CDrawObject* obj = list.GetPrev(pos);
        m_Rows.push_back(obj);
        // The size after the push is the grid row, since row 0 is the title: the third object
        // added sits at index 2 and in row 3.
        if (obj == firstSelected) target = static_cast<int>(m_Rows.size());
    }
    const int rows = static_cast<int>(m_Rows.size()) + 1;
    m_Grid.SetRowCount(rows);
    m_Grid.SetRowHeight(0, 30);
    // Needs both m_Rows and the new row count, so it cannot move above them.
    HighlightSelectedRows();
    // A remembered row can lie beyond the end of a list that has become shorter; the grid is then
    // not scrolled to it.
    if (target > 0 && target < rows) plotix::ScrollGridRowToCenter(m_Grid, target);
    m_Grid.Refresh();
    ShowSelectionStatus();
}

void CPlxDocDataView::RebuildColumns()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    const int fields = doc ? doc->m_DataListMgr.GetFieldCount() : 0;
    m_Kinds.clear();
    // Tested by subtraction, because fields + 7 could itself overflow an int.
    if (fields > INT_MAX - 7)
        plotix_err::CErrorReporter::Instance().Throw(
            u"This document has more fields than the grid can represent (2,147,483,648)! ", nullptr,
            plotix_err::SourceName(__FILE__), __LINE__);
    // Two columns stand before the fields and five after them. Three fields make 10 columns:
    // number and type at 0 and 1, the fields at 2 to 4, Layer to Direction at 5 to 9.
    const int n = fields + 7;
    m_Titles.assign(static_cast<std::size_t>(n), CString());
    m_Grid.SetColumnCount(n);
    // m_Kinds and m_Titles share one index, the grid column; a column added to one needs its
    // counterpart in the other, and the 7 above must follow.
    m_Kinds = {ROW_NUMBER, OBJECT_TYPE};
    m_Titles[1] = u"Object Type";
    for (int f = 0; f < fields; ++f) {
        m_Kinds.push_back(DATA_FIELD);
        m_Titles[static_cast<std::size_t>(f + 2)] = doc->m_DataListMgr.GetFieldName(f);
    }
    CString length = u"Length";
    CString area = u"Area";
    // Units are named only when the calibration uses a coordinate system; an empty abbreviation
    // leaves the plain title without brackets.
    if (doc && doc->GetTabCalib().m_UseCoordSys) {
        if (const CString abbr = LengthUnitAbbreviation(*doc); !abbr.IsEmpty())
            length += CString(u" (") + abbr + u")";
        if (const CString abbr = GetArealUnitAbbreviation(doc->m_AreaUnits); !abbr.IsEmpty())
            area += CString(u" (") + abbr + u")";
    }
    const std::pair<ColumnKind, CString> tail[] = {{LAYER, u"Layer"},          {POINT_COUNT, u"Point Count"},
                                                   {LENGTH, length},           {AREA, area},
                                                   {DIRECTION, u"Direction"}};
    for (std::size_t i = 0; i < std::size(tail); ++i) {
        m_Kinds.push_back(tail[i].first);
        m_Titles[static_cast<std::size_t>(fields + 2) + i] = tail[i].second;
    }
    LoadColumnWidths();
}

// Forgets the object pointers but keeps the title row, so that the grid has no object rows to ask
// about until the next Refresh. It works without a document.
void CPlxDocDataView::ClearRows()
{
    m_Rows.clear();
    if (m_Grid.GetSafeHwnd()) m_Grid.SetRowCount(1);
}

void CPlxDocDataView::LoadColumnWidths()
{
    // Loads again only when the number of columns has changed. A refresh with the same count thus
    // keeps widths the user has dragged since the last load.
    if (!m_Grid.GetSafeHwnd() || m_Grid.GetColumnCount() == m_WidthColumnCount) return;
    IDocSettings& settings = GetDocSettings();
    for (int c = 0; c < m_Grid.GetColumnCount(); ++c) {
        // A missing setting reads as -1; that or a stored 0 leaves the column at its present
        // width.
        const int width = settings.GetSettingInt(u"Settings", WidthKey(c).GetString(), -1);
        if (width > 0) m_Grid.SetColumnWidth(c, width);
    }
    m_WidthColumnCount = m_Grid.GetColumnCount();
}

// Writes the present columns only. Settings for higher positions, left by a document with more
// fields, stay as they were.
void CPlxDocDataView::SaveColumnWidths()
{
    if (!m_Grid.GetSafeHwnd()) return;
    IDocSettings& settings = GetDocSettings();
    for (int c = 0; c < m_Grid.GetColumnCount(); ++c)
        settings.SetSettingInt(u"Settings", WidthKey(c).GetString(), m_Grid.GetColumnWidth(c));
}

CDrawObject* CPlxDocDataView::GetRowObject(int row) const
{
    // Row 1 is m_Rows[0]. The title row, negative rows and rows past the end give null, and
    // callers rely on that as their range check. The pointer itself is as old as the last Refresh.
    return row >= 1 && static_cast<std::size_t>(row) <= m_Rows.size() ? m_Rows[static_cast<std::size_t>(row - 1)]
                                                                        : nullptr;
}

// Finds the row by comparing addresses and does not look into the object, so a pointer that is not
// listed simply has no effect.
void CPlxDocDataView::ScrollToObject(const CDrawObject* obj)
{
    for (std::size_t i = 0; i < m_Rows.size(); ++i)
        if (m_Rows[i] == obj) {
            const int row = static_cast<int>(i) + 1;
            if (m_Grid.GetSafeHwnd() && m_Grid.GetRowCount() > row) m_Grid.EnsureVisible(row, 0);
            return;
        }
}

// Despite the name, this makes the rows match the drawing's selection; they end up clear only when
// nothing is selected there. The plot view calls it whenever it updates its selection status.
void CPlxDocDataView::ClearGridSelection()
{
    // the grid's own selection is what selected the objects just now
    if (m_SelectingObjects || !m_Grid.GetSafeHwnd()) return;
    HighlightSelectedRows();
    m_Grid.Refresh();
}

void CPlxDocDataView::HighlightSelectedRows(int focusRow)
{
    if (!m_Grid.GetSafeHwnd()) return;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    std::vector<int> rows;
    if (doc && doc->m_DispList.GetSelCount() > 0) {
        // rows are matched to the objects still listed: a row may name an
        // object that went before the rows were rebuilt
        std::unordered_set<const CDrawObject*> selected;
        CDisplayList& list = doc->m_DispList;
        for (POSITION pos = list.GetHeadPosition(); pos;)
            if (const CDrawObject* obj = list.GetNext(pos); obj->IsSelected()) selected.insert(obj);
        // Rows are gathered in ascending order, which the binary search below depends on.
        for (std::size_t i = 0; i < m_Rows.size(); ++i)
            if (selected.count(m_Rows[i])) rows.push_back(static_cast<int>(i) + 1);
    }
    // A negative focusRow leaves the choice to this code: the focus stays if its row is selected,
    // else it goes to the first selected row. With rows 3, 5 and 9 selected, a focus on 5 stays
    // and a focus on 4 moves to 3.
    if (focusRow < 0 && !rows.empty() && !std::binary_search(rows.begin(), rows.end(), m_Grid.GetFocusCell().row))
        focusRow = rows.front();
    m_Grid.SelectRows(rows, focusRow);
}

// --- cells

int CPlxDocDataView::TypeImage(const CDrawObject& obj, bool layerVisible)
{
    // The picture for types without one of their own. It has no hidden variant, so the default
    // case returns it directly instead of reaching the step to the next index.
    int first = 14;
    switch (obj.Type()) {
    case VTOBJ_POLYLINE: first = 0; break;
    case VTOBJ_POLYGON: first = 2; break;
    case VTOBJ_MARKER: first = 4; break;
    case VTOBJ_TEXT:
    case VTOBJ_MTTEXT: first = 6; break;
    case VTOBJ_POST: first = 8; break;
    case VTOBJ_BACKDROP: first = 10; break;
    default: return 14;
    }
    // The object and its layer must both be visible for the open eye. A polygon on a hidden layer
    // gives 2 + 1 = 3, even if the polygon itself is visible.
    return obj.IsVisible() && layerVisible ? first : first + 1;
}

BOOL CPlxDocDataView::CellCallback(shrgui::GV_DISPINFO* info, LPARAM context)
{
    // The context is the pane's address that OnCreate registered with the callback, so the cast
    // must match the type given there.
    const auto* pane = reinterpret_cast<const CPlxDocDataView*>(context);
    if (!pane) {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"%s: Couldn't find control!.", u"CPlxDocDataView::SetObjectDataInfo");
        return TRUE;
    }
    pane->FillCell(info->item);
    return TRUE;
}

// Fills a fresh item by the same route as the grid's callback, so a caller sees what the grid is
// given without any drawing.
shrgui::GV_ITEM CPlxDocDataView::GetCell(int row, int column) const
{
    shrgui::GV_ITEM item;
    item.row = row;
    item.col = column;
    FillCell(item);
    return item;
}

void CPlxDocDataView::FillCell(shrgui::GV_ITEM& item) const
{
    const int r = item.row, c = item.col;
    // The title row is served from m_Titles and needs no document; the corner cell stays empty.
    if (r == 0) {
        if (c == 0 || c >= static_cast<int>(m_Titles.size())) return;
        item.strText = m_Titles[static_cast<std::size_t>(c)];
        item.fontWeight = 700;
        item.nFormat = kCentred;
        return;
    }
    // Row numbers come before the object lookup, so they appear even if a row has no object.
    if (c == 0) {
        item.strText = CString(mfc::Format(u"%i", r));
        item.nFormat = kCentred;
        return;
    }
    CDrawObject* obj = GetRowObject(r);
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!obj || !doc) {
        if (c >= 2)
            shr::g_Logger.SendVA(shr::LOG_WARNING, u"%s: Object not found in control's map.",
                                 u"CPlxDocDataView::SetObjectDataInfo");
        return;
    }
    // The highlight follows the object's own selected flag and is set before the column is
    // examined, so the type, field and computed cells of a row agree.
    if (obj->IsSelected()) item.nState |= shrgui::GVIS_SELECTED;
    if (c >= static_cast<int>(m_Kinds.size())) return;
    const int kind = m_Kinds[static_cast<std::size_t>(c)];
    if (kind == DATA_FIELD) {
        // Fields start at column 2, so column 4 shows attribute 2. Text objects show an empty
        // cell, and CanEditCell refuses them as well.
        if (!IsTextType(*obj)) item.strText = obj->GetAttribute(c - 2);
        return;
    }
    std::shared_ptr<CLayer> layer = doc->GetLayerById(obj->GetLayer());
    // The code below dereferences the layer, so an object must belong to a layer that the document
    // knows.
    Passert(layer);
    if (kind == OBJECT_TYPE) {
        item.iImage = TypeImage(*obj, layer->m_Visible != 0);
        // Marks iImage as filled in; the other columns leave the flag alone.
        item.mask |= shrgui::GVIF_IMAGE;
        return;
    }
    // Shadow grey sets the computed columns apart from the editable fields.
    item.crFgClr = GetSysColor(COLOR_BTNSHADOW);
    item.nFormat = kCentred;
    const int decimals = doc->GetDecimals();
    switch (kind) {
    case LAYER: item.strText = layer->GetName(); break;
    case POINT_COUNT: item.strText = CString(mfc::Format(u"%i", obj->GetPointCount())); break;
    case LENGTH: {
        const double length = obj->GetLength();
        // Exactly -1 means no length, so a length of 0 is still printed as a number. The area
        // below differs: 0 also shows as "NC".
        item.strText = length == -1.0 ? CString(u"NC") : FormatFixed(decimals, length);
        break;
    }
    case AREA: {
        const double area = obj->GetArea();
        item.strText = area <= 0.0 ? CString(u"NC") : FormatFixed(decimals, area);
        break;
    }
    case DIRECTION: {
        const int direction = obj->GetDirection();
        // A direction other than 1, 0 and -1 leaves the cell blank.
        item.strText = direction == 1 ? u"Reverse" : direction == 0 ? u"Forward" : direction == -1 ? u"NC" : u"";
        break;
    }
    default: break;
    }
}

// --- edits

bool CPlxDocDataView::CanEditCell(int row, int column) const
{
    // Rejects the title row, the number and type columns and positions past the end before m_Kinds
    // is indexed.
    if (row <= 0 || column <= 1 || column >= static_cast<int>(m_Kinds.size())) return false;
    if (m_Kinds[static_cast<std::size_t>(column)] != DATA_FIELD) return false;
    CDrawObject* obj = GetRowObject(row);
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!obj || !doc || IsTextType(*obj)) return false;
    std::shared_ptr<CLayer> layer = doc->GetLayerById(obj->GetLayer());
    // A layer that cannot be found counts as locked. A hidden layer does not prevent editing.
    return layer && !layer->m_Locked;
}

LRESULT CPlxDocDataView::StoreCellText(int row, int column, const CString& text)
{
    if (row < 0 || column < 0) return 0;
    // The column is judged before the row: a column that is not a data field answers -1, while a
    // row without an object answers 0. The layer's lock is tested in CanEditCell when the edit
    // begins, not here.
    if (column >= static_cast<int>(m_Kinds.size()) || m_Kinds[static_cast<std::size_t>(column)] != DATA_FIELD)
        return -1;
    if (row < 1 || static_cast<std::size_t>(row) > m_Rows.size()) return 0;
    CDrawObject* obj = m_Rows[static_cast<std::size_t>(row - 1)];
    Passert(obj != nullptr);
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc || IsTextType(*obj)) return 0;
    const int index = column - 2;
    // The record takes the old value, so it must be made before SetAttribute. If AddUndo gives
    // null, the edit still goes ahead without a record.
    if (CUndo* undo = doc->AddUndo(UNDO_OBJECT_ID, &doc->m_DispList, HookedView(), nullptr))
        undo->AddRecord(new CUndoObjID(obj, obj->GetAttribute(index), index));
    CRect bounds;
    // The extent before the change. The new value and the layer scheme applied after it can alter
    // the object's bounds, so the area to repaint is the union of before and after; otherwise
    // traces of the old shape could remain.
    if (obj->HasValidCoordinates()) bounds = obj->GetBounds();
    CString trimmed = text;
    trimmed.Trim();
    // Surrounding blanks are dropped before storing, so text of blanks alone is stored as empty.
    obj->SetAttribute(index, trimmed);
    doc->ApplyLayerScheme(obj->GetLayer(), *obj);
    if (obj->HasValidCoordinates()) {
        const CRect after = obj->GetBounds();
        bounds.UnionRect(bounds, after);
    }
    doc->UpdateAllViews(nullptr, 0, this);
    if (IDocViewHooks* hooks = GetDocViewHooks())
        hooks->InvalidateLogicalRect(HookedView(), bounds.IsRectEmpty() ? nullptr : &bounds, true, 0);
    return 0;
}

void CPlxDocDataView::OnRowsSelected()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc) return;
    CRect repaint;
    // Taken before SelectRowObjects deselects everything, so that objects losing their selection
    // are repainted too.
    doc->m_DispList.GetSelectedExtents(repaint);
    {
        // the view tells the pane of the new selection: the rows are that already
        const QScopedValueRollback<bool> selecting(m_SelectingObjects, true);
        SelectRowObjects(*doc, repaint);
    }
    // rows of objects on locked or hidden layers lose their highlight
    HighlightSelectedRows();
    m_Grid.Refresh();
    if (m_Grid.GetSafeHwnd()) m_Grid.SetFocus();
}

void CPlxDocDataView::SelectRowObjects(CPlotixDoc& doc, CRect& repaint)
{
    CDisplayList& list = doc.m_DispList;
    // The grid's rows replace the drawing's selection rather than add to it.
    list.DeselectAll();
    for (int row : m_Grid.GetSelectedRows()) {
        // The title row can be among the selected rows; column 1 stands for the whole row in this
        // test.
        if (row < 1 || !m_Grid.IsCellSelected(row, 1)) continue;
        CDrawObject* obj = GetRowObject(row);
        Passert(obj != nullptr);
        std::shared_ptr<CLayer> layer = doc.GetLayerById(obj->GetLayer());
        // Objects on a locked, hidden or unknown layer stay unselected, though their bounds still
        // join the repaint area. OnRowsSelected then takes the highlight off their rows.
        if (layer && !layer->m_Locked && layer->m_Visible) obj->Select(false);
        if (obj->HasValidCoordinates()) {
            const CRect b = obj->GetBounds();
            repaint.UnionRect(repaint, b);
        }
    }
    if (CPropertyInspector* inspector = GetPropertyInspector()) {
        inspector->Clear();
        inspector->ShowSelection(list, HookedView());
    }
    ShowSelectionStatus();
    doc.UpdateAllViews(nullptr, 0, this);
    if (IDocViewHooks* hooks = GetDocViewHooks())
        hooks->InvalidateLogicalRect(HookedView(), repaint.IsRectEmpty() ? nullptr : &repaint, true, 0);
}

void CPlxDocDataView::OnTypeIconClick(int row, CPoint point)
{
    CDrawObject* obj = GetRowObject(row);
    if (!obj) return;
    CRect cell;
    if (!m_Grid.GetCellRect(row, 1, &cell)) return;
    // Narrows the cell to the glyph, so a click on the eye does nothing. For a cell starting at x
    // = 20, hits run from 20 to 37, because PtInRect leaves out the right edge.
    cell.right = cell.left + kTypeIconWidth;
    if (!cell.PtInRect(point)) return;
    // Switches the object's own flag only; on a hidden layer the picture keeps its shut eye.
    obj->ToggleVisibility();
    ShowSelectionStatus();
    m_Grid.RedrawRow(row);
    m_Grid.SetFocus();
}

void CPlxDocDataView::OnDeleteKey()
{
    // Read before the deletion, which can rebuild the rows and move the focus.
    const shrgui::CCellID focus = m_Grid.GetFocusCell();
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        if (CPlotixView* view = frame->GetActivePlotView()) view->OnEditDelete();
    m_Grid.SetFocus();
    // the focus goes to the row above, which stays as the drawing's
    // selection shows it
    if (focus.row - 1 >= 1 && focus.row - 1 < m_Grid.GetRowCount()) HighlightSelectedRows(focus.row - 1);
}

CString CPlxDocDataView::SelectionStatusText(int count)
{
    if (count <= 0) return u"Nothing selected";
    if (count == 1) return u"1 object selected";
    return CString(mfc::Format(u"%i objects selected", count));
}

void CPlxDocDataView::ShowSelectionStatus()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    // The main window may be missing or of another class, in which case the cast gives null and
    // the status bar is left alone.
    if (!doc || !frame) return;
    const CString text = SelectionStatusText(doc->m_DispList.GetSelCount());
    frame->GetStatusBar().SetPaneTextIfCreated(0, text.GetString());
    frame->GetStatusBar().SetIdleText(text.GetString());
}

// --- grid notifications

void CPlxDocDataView::OnGridBeginEdit(NMHDR* header, LRESULT* result)
{
    // The answer -1 refuses the edit and 0 lets it begin.
    const auto* nm = reinterpret_cast<const shrgui::NM_GRIDVIEW*>(header);
    *result = CanEditCell(nm->iRow, nm->iColumn) ? 0 : -1;
}

void CPlxDocDataView::OnGridSetText(NMHDR* header, LRESULT* result)
{
    // The cast works because hdr is the first member of the record that PltGridCtrl::SetItemText
    // sends. That sender ignores the result, so a refused text is simply not stored.
    const auto* nm = reinterpret_cast<const plotix::NMGRIDSETTEXT*>(header);
    *result = StoreCellText(nm->row, nm->column, nm->text);
}

void CPlxDocDataView::OnGridSelChanging(NMHDR*, LRESULT* result) { *result = -1; }

void CPlxDocDataView::OnGridSelChanged(NMHDR*, LRESULT* result)
{
    *result = -1;
    // The grid's selection is complete by now, so OnRowsSelected can read the rows from it.
    OnRowsSelected();
}

void CPlxDocDataView::OnGridClick(NMHDR* header, LRESULT* result)
{
    const auto* nm = reinterpret_cast<const shrgui::NM_GRIDVIEW*>(header);
    *result = 0;
    // Clicks outside the type column or on a row without an object keep the result 0; those on a
    // type cell answer -1, even when they miss the glyph.
    if (nm->iColumn != 1 || !GetRowObject(nm->iRow)) return;
    *result = -1;
    QWidget* grid = m_Grid.GetWidget();
    if (!grid) return;
    // The cursor's screen position is mapped to the grid's own coordinates, because
    // OnTypeIconClick compares it with a cell rectangle of the grid.
    const QPoint at = grid->mapFromGlobal(QCursor::pos());
    OnTypeIconClick(nm->iRow, CPoint(at.x(), at.y()));
}

void CPlxDocDataView::OnGridOtherClick(NMHDR* header, LRESULT* result)
{
    // Right and double clicks on a type cell get the same answer as a left click but do not switch
    // visibility.
    const auto* nm = reinterpret_cast<const shrgui::NM_GRIDVIEW*>(header);
    *result = nm->iColumn == 1 && GetRowObject(nm->iRow) ? -1 : 0;
}

BOOL CPlxDocDataView::PreTranslateMessage(MSG* msg)
{
    QWidget* grid = m_Grid.GetWidget();
    // Climbs the parent chain, since the message may be addressed to a child widget inside the
    // grid. Without a grid widget the answer is false.
    const auto onGrid = [&] {
        for (QWidget* w = mfcwnd::WidgetOf(msg->hwnd); w && grid; w = w->parentWidget())
            if (w == grid) return true;
        return false;
    };
    // While a cell is being edited, Delete must reach the editor and remove characters, not
    // objects. Returning TRUE ends the message here.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE && !m_Grid.IsEditing() && onGrid()) {
        OnDeleteKey();
        return TRUE;
    }
    // Right button messages over the grid stop here, before normal dispatch; elsewhere in the pane
    // they take the base class route.
    if ((msg->message == WM_RBUTTONDOWN || msg->message == WM_RBUTTONUP) && onGrid()) return TRUE;
    return CDockPane::PreTranslateMessage(msg);
}
