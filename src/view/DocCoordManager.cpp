/*
 * Fills a docking pane's grid with the points of one draw object, converted to the document's
 * display units, and writes an edited cell back into that object. ShowObjectVertices does the
 * listing: it settles the unit code, lays out the pane, fills the rows and only then remembers the
 * object in m_pObject. Editing, highlighting and repainting work through that pointer and touch no
 * object while it is null. Grid row r stands for point r - 1, row 0 being the header. A change of
 * units is stored in the calibration first, and the listing is then built again from it.
 */
#include "view/DocCoordManager.h"

#include "calib/CalibrationObject.h"
#include "doc/DocHooks.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoRecords.h"
#include "objects/DrawObject.h"
#include "objects/DrawSupport.h"
#include "objects/LineAttr.h"
#include "objects/Services.h"
#include "view/PlotixView.h"
#include "view/PlxDocDataView.h"
#include "view/WindowUtils.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <winapi/KeyState.h>

#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

// Position of the Lat/Long text in kUnitTexts; the two must change together.
constexpr int kUnitsLatLong = 6;

// A text's position is its unit code. The box is filled in this order and is not sorted, so its
// selection index is used directly as a code: picking Meters gives 8, which is also code 8. A
// sorted box would break OnUnitsChanged and ShowObjectVertices, which both rely on this.
const char16_t* const kUnitTexts[CDocCoordManager::kUnitCount] = {
    u"<unspecified>", u"Centimeters", u"Chains", u"Feet",  u"Inches", u"Kilometers",     u"Lat/Long (dec. deg.)",
    u"Links",         u"Meters",      u"Miles",  u"Millimeters", u"Nautical Miles", u"Rods", u"USFeet", u"Yards"};

CDocCoordManager* g_instance = nullptr;

// Projection method 1 counts as unprojected; both ShowObjectVertices and OnUnitsChanged then hold
// the display units at Lat/Long.
bool IsUnprojected(const CCalibrationObject& calib) { return calib.GetProjCalib().GetProjectionMethod() == 1; }

}  // namespace

IMPLEMENT_DYNAMIC(CDocCoordManager, CBCGPDockingControlBar)

BEGIN_MESSAGE_MAP(CDocCoordManager, CBCGPDockingControlBar)
ON_CBN_SELCHANGE(CDocCoordManager::kUnitsBoxId, OnUnitsChanged)
ON_NOTIFY(shrgui::GVN_BEGINLABELEDIT, CDocCoordManager::kGridId, OnGridBeginEdit)
ON_NOTIFY(shrgui::GVN_ENDLABELEDIT, CDocCoordManager::kGridId, OnGridEndEdit)
ON_NOTIFY(shrgui::GVN_SELCHANGED, CDocCoordManager::kGridId, OnGridSelChanged)
END_MESSAGE_MAP()

CDocCoordManager::CDocCoordManager() : m_Grid(1, 3, 1, 1) {}

CDocCoordManager::~CDocCoordManager()
{
    // Cleared only while it still names this pane, since a pane created later has taken the
    // pointer over and must keep it.
    if (g_instance == this) g_instance = nullptr;
}

CDocCoordManager* CDocCoordManager::GetInstance() { return g_instance; }

const char16_t* CDocCoordManager::UnitText(int code)
{
    // A code outside the table, such as -1 or 15, gives an empty text and not null, so the result
    // can be used as a string without a test.
    return code >= 0 && code < kUnitCount ? kUnitTexts[code] : u"";
}

// --- creation and layout

int CDocCoordManager::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CBCGPDockingControlBar::OnCreate(createStruct) == -1) return -1;
    g_instance = this;
    FillWithButtonFace(*this);
    if (!m_Grid.Create(CRect(0, 0, 0, 0), this, kGridId, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL)) return -1;
    m_Grid.SetColumnCount(3);
    m_Grid.SetRowCount(1);
    // The fixed row and column hold the axis titles and the vertex numbers; EditVertex ignores
    // cells in either.
    m_Grid.SetFixedRowCount(1);
    m_Grid.SetFixedColumnCount(1);
    m_Grid.SetColumnWidth(0, 40);
    m_Grid.SetColumnWidth(1, 85);
    m_Grid.SetColumnWidth(2, 85);
    // The header is a fifth taller than a normal row, cut to whole pixels: 21 becomes 25.
    m_Grid.SetRowHeight(0, static_cast<int>(m_Grid.GetRowHeight(0) * 1.2));
    const UINT centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    const char16_t* headers[3] = {u"", u"X", u"Y"};
    for (int c = 0; c < 3; ++c) {
        m_Grid.SetItemText(0, c, headers[c]);
        if (c == 0) continue;
        m_Grid.SetItemFormat(0, c, centred);
        m_Grid.SetItemFontWeight(0, c, 700);
    }
    m_Grid.SetListMode(TRUE);
    m_Grid.SetSingleRowSelection(TRUE);
    m_Grid.SetSingleColSelection(TRUE);
    m_Grid.SetFixedRowSelection(FALSE);
    m_Grid.SetFixedColumnSelection(FALSE);

    // Neither control gets WS_VISIBLE here; Layout shows them once the document and the pane's
    // height allow it.
    const bool box = m_UnitsBox.Create(CBS_DROPDOWNLIST | WS_VSCROLL | WS_CHILD, CRect(0, 0, 100, 500), this,
                                       kUnitsBoxId);
    const bool label = box && m_UnitsLabel.Create(u"  Display Units:", WS_CHILD, CRect(0, 0, 100, 20), this,
                                                  kUnitsLabelId);
    // The pane stays usable as a bare grid without the box. Returning 0 lets the creation succeed,
    // and m_HasUnitsBox remains false, which keeps the other methods away from the missing
    // controls.
    if (!box || !label) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_PROPERTY_CONTROLS_FAILED), nullptr,
                                                        plotix_err::SourceName(__FILE__), __LINE__);
        if (m_UnitsBox.GetSafeHwnd()) m_UnitsBox.DestroyWindow();
        return 0;
    }
    for (int code = 0; code < kUnitCount; ++code) {
        const int index = m_UnitsBox.AddString(kUnitTexts[code]);
        m_UnitsBox.SetItemData(index, static_cast<DWORD_PTR>(code));
    }
    m_HasUnitsBox = true;
    return 0;
}

void CDocCoordManager::OnDestroy()
{
    if (g_instance == this) g_instance = nullptr;
    m_pObject = nullptr;
    CBCGPDockingControlBar::OnDestroy();
}

void CDocCoordManager::GetUsableClientRect(CRect& rect) const
{
    GetClientRect(&rect);
    rect.bottom -= 2;
}

void CDocCoordManager::OnSize(UINT type, int cx, int cy)
{
    // Layout goes first because it decides whether the units box is visible, and the test below
    // passes the message to the base class only when it is.
    Layout(cx, cy);
    if (m_HasUnitsBox && m_UnitsBox.IsWindowVisible()) CBCGPDockingControlBar::OnSize(type, cx, cy);
}

// Both sizes are ignored: the rectangles are read from the window itself, so a caller can't lay
// the pane out for a size it doesn't have.
void CDocCoordManager::Layout(int, int)
{
    if (!m_Grid.GetSafeHwnd()) return;
    CRect usable;
    GetUsableClientRect(usable);
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    int boxHeight = 0;
    if (m_HasUnitsBox) {
        CRect box;
        m_UnitsBox.GetWindowRect(&box);
        // Index -1 asks for the height of the closed box's selection field; the window height
        // stands in when that gives nothing usable.
        boxHeight = m_UnitsBox.GetItemHeight(-1);
        if (boxHeight <= 0) boxHeight = box.Height();
    }
    // The box needs a document that uses a coordinate system and a pane at least two box heights
    // tall: with a 20 pixel box, 40 usable pixels. Otherwise the grid takes the whole usable area.
    const bool show = m_HasUnitsBox && doc && doc->GetTabCalib().m_UseCoordSys != 0 && usable.Height() >= 2 * boxHeight;
    if (!show) {
        if (m_HasUnitsBox) {
            m_UnitsBox.ShowWindow(SW_HIDE);
            m_UnitsLabel.ShowWindow(SW_HIDE);
        }
        m_Grid.MoveWindow(usable);
        return;
    }
    CRect client;
    GetClientRect(&client);
    // For a client area of 200 by 300 and a box height of 20, the grid spans 1 to 199 across and 1
    // to 249 down. The strip below runs from 280 to 298, with the label from 0 to 100 and the box
    // from 100 to 198.
    m_Grid.MoveWindow(CRect(client.left + 1, client.top + 1, client.right - 1, client.bottom - 1 - 50));
    const int strip = boxHeight - 2;
    const int top = usable.bottom - strip;
    const int half = usable.Width() / 2;
    m_UnitsLabel.MoveWindow(CRect(usable.left, top, usable.left + half, usable.bottom));
    // a drop-down box's height is that of its opened list: 10 items
    m_UnitsBox.MoveWindow(CRect(usable.left + half, top, usable.right - 2, top + boxHeight * 11));
    m_UnitsLabel.ShowWindow(SW_SHOW);
    m_UnitsBox.ShowWindow(SW_SHOW);
    m_UnitsLabel.Invalidate();
    m_UnitsBox.Invalidate();
}

// --- listing

void CDocCoordManager::ShowObjectVertices(CDrawObject* obj)
{
    if (!GetGlobalOptions().IsDrawingEnabled()) return;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc) {
        m_Grid.SetRowCount(1);
        m_pObject = nullptr;
        return;
    }
    CCalibrationObject& calib = doc->GetTabCalib();
    int code = calib.GetProjCalib().GetDocUnits();
    // The corrected code is written back to the calibration, not just shown in the box, because
    // the point conversion below takes its units from there.
    if (IsUnprojected(calib) && code != kUnitsLatLong) {
        code = kUnitsLatLong;
        calib.GetProjCalib().SetDocUnits(code);
        if (m_HasUnitsBox) {
            m_UnitsBox.SetCurSel(code);
            m_UnitsBox.UpdateWindow();
        }
    }
    doc->SetAreaUnits(static_cast<CALIB_UNITS>(code));
    // the data pane's Length and Area titles name the units
    if (CPlxDocDataView* data = CPlxDocDataView::GetInstance(); data && data->GetSafeHwnd()) data->RebuildColumns();
    // The pane's size may be unchanged, but whether the units box belongs on it depends on the
    // current document, so the layout is settled again for each listing.
    if (GetSafeHwnd()) {
        CRect client;
        GetClientRect(&client);
        Layout(client.Width(), client.Height());
    }
    if (m_HasUnitsBox) m_UnitsBox.SetCurSel(code);

    if (!obj || doc->m_DispList.GetSelCount() >= 2) {
        m_Grid.SetRowCount(1);
        m_pObject = nullptr;
        return;
    }
    const int count = obj->GetPointCount();
    const DPoint2* world = obj->GetRealPoints();
    if (count <= 0 || !world) return;
    // The conversion gets a copy of the points, so the object's own world coordinates stay as they
    // are.
    const std::vector<DPoint2> shown = calib.GetDocUnitPoints(std::vector<DPoint2>(world, world + count));
    const int decimals = doc->GetDecimals();
    m_Grid.SetRowCount(count + 1);
    // the texts go straight into the grid's text block, with no string each
    const FixedFormatter fixed;
    char16_t text[FixedFormatter::kRoom];
    for (int i = 0; i < count; ++i) {
        const int row = i + 1;
        char digits[16];
        // to_chars writes no terminating null, so the length comes from the end pointer: row 12
        // gives two digits, which are widened one by one into the 16-bit buffer.
        const char* end = std::to_chars(digits, digits + sizeof digits, row).ptr;
        std::copy(static_cast<const char*>(digits), end, text);
        m_Grid.SetItemText(row, 0, std::u16string_view(text, static_cast<std::size_t>(end - digits)));
        m_Grid.SetItemFormat(row, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        const DPoint2& point = shown[static_cast<std::size_t>(i)];
        m_Grid.SetItemText(row, 1, std::u16string_view(text, static_cast<std::size_t>(fixed.Format(text, decimals, point.x))));
        m_Grid.SetItemText(row, 2, std::u16string_view(text, static_cast<std::size_t>(fixed.Format(text, decimals, point.y))));
    }
    m_Grid.Refresh();
    m_Grid.UpdateWindow();
    // Set last, once the rows match this object's points, because EditVertex and DrawFocusVertex
    // turn a row straight into a point index.
    m_pObject = obj;
}

void CDocCoordManager::DrawFocusVertex(GraphicsPX& g)
{
    // Row 3 gives index 2. The header gives -1 and is turned away below, as is a row past the
    // object's present point count.
    const int index = m_Grid.GetFocusCell().row - 1;
    if (!m_pObject || index < 0 || index >= m_pObject->GetPointCount()) return;
    const DPoint2* logical = m_pObject->GetLogicalPoints();
    if (!logical) return;
    SetPenAndBrush(g, RGB(0, 255, 0), 1.0, true);
    m_pObject->DrawSquareHandle(g, logical[index]);
}

// --- units

void CDocCoordManager::OnUnitsChanged()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc || !m_HasUnitsBox) return;
    int code = m_UnitsBox.GetCurSel();
    // A negative index means that nothing is selected in the box.
    if (code < 0) return;
    CCalibrationObject& calib = doc->GetTabCalib();
    // The refused choice is not simply dropped: the box goes back to Lat/Long and the method
    // carries on with that code, so the calibration and the listing agree with what the box shows.
    if (IsUnprojected(calib) && code != kUnitsLatLong) {
        plotix_err::CErrorReporter::Instance().WarnMsg(0, plotix_err::FmtMsg(plotix_err::MSG_LATLONG_DISPLAY_REQUIRED), nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
        code = kUnitsLatLong;
        m_UnitsBox.SetCurSel(code);
        m_UnitsBox.UpdateWindow();
    }
    calib.GetProjCalib().SetDocUnits(code);
    // ShowObjectVertices below sets the pointer again only if it lists an object; until then no
    // edit can reach the old one.
    m_pObject = nullptr;
    // Measures are recomputed after the new unit code is stored and before the views are told, so
    // that they don't show figures from the old units.
    doc->m_DispList.ForEach([](CDrawObject* obj) { obj->RecalcMeasures(); });
    ShowObjectVertices(doc->m_DispList.GetFirstSelected());
    if (IDocViewHooks* hooks = GetDocViewHooks())
        hooks->InvalidateLogicalRect(hooks->GetCurrentView(), nullptr, true, 0);
    // a hint object: the data pane names the new units in its columns
    doc->UpdateAllViews(nullptr, 0, &calib);
}

// --- grid notifications

void CDocCoordManager::OnGridBeginEdit(NMHDR*, LRESULT* result) { *result = 0; }

void CDocCoordManager::OnGridEndEdit(NMHDR* header, LRESULT* result)
{
    const auto* nm = reinterpret_cast<const shrgui::NM_GRIDVIEW*>(header);
    *result = EditVertex(nm->iRow, nm->iColumn);
}

// Takes the stored world point to display units, replaces one coordinate and converts the pair
// back. Typing 12.5 in the X cell of a vertex shown as (10, 4) gives (12.5, 4), which then becomes
// the new world point and, from that, the new logical point.
LRESULT CDocCoordManager::EditVertex(int row, int column)
{
    if (row == 0 || (column != 1 && column != 2)) return 0;
    const CString text = m_Grid.GetItemText(row, column);
    double value = 0.0;
    // The text is judged before the object is looked at, so an unreadable number is refused even
    // when there is nothing to move.
    if (!ParseNumericString(text, value)) return -1;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    CDrawObject* obj = m_pObject;
    const int index = row - 1;
    // The object may have changed since it was listed, so the row is checked against its present
    // point count.
    if (!doc || !obj || index < 0 || index >= obj->GetPointCount()) return 0;
    DPoint2* world = obj->GetRealPoints();
    DPoint2* logical = obj->GetLogicalPoints();
    if (!world || !logical) return 0;

    CCalibrationObject& calib = doc->GetTabCalib();
    DPoint2 point = world[index];
    calib.ToDocUnits(point);
    (column == 1 ? point.x : point.y) = value;
    // back exactly as the cell showed it, so that the vertex lands on the typed value
    calib.FromDocUnits(point);

    IDocViewHooks* hooks = GetDocViewHooks();
    CPlotixView* view = hooks ? hooks->GetCurrentView() : nullptr;
    // The record has to be made before the assignments below, while both arrays still hold the old
    // position. When AddUndo returns null the vertex still moves, but without a record.
    if (CUndo* undo = doc->AddUndo(UNDO_VERTEX_MODIFICATION, &doc->m_DispList, view, obj))
        undo->AddRecord(new CUndoModCoord(obj, logical[index], world[index], index));
    world[index] = point;
    DPoint2 moved = point;
    // World and logical points are parallel arrays for the same vertices; the logical one is
    // derived from the new world point so that the two stay in step.
    doc->GetWorldToLogicalMatrix().Transform(&moved, &moved, 1);
    logical[index] = moved;
    // What the object derives from its points is renewed before the views and the property pane
    // are refreshed, or they would show the old shape and figures.
    obj->ClearParts();
    obj->UpdateLabels();
    obj->RecalcMeasures();
    obj->RecalcBounds();

    doc->UpdateAllViews(nullptr, 0, nullptr);
    if (IPropertyPane* pane = objsvc::GetPropertyPane()) pane->ShowSelection();
    return 0;
}

// Repaints the listed object's area so that the handle drawn by DrawFocusVertex can leave the old
// vertex and appear on the newly focused one.
void CDocCoordManager::OnGridSelChanged(NMHDR*, LRESULT* result)
{
    *result = -1;
    if (!m_pObject) return;
    IDocViewHooks* hooks = GetDocViewHooks();
    if (!hooks) return;
    const CRect bounds = m_pObject->GetBounds();
    const CLineAttr* line = m_pObject->GetLineAttr();
    // The line's width, cut to a whole number, widens the repainted area beyond the bounds; an
    // object without line attributes gets no margin.
    hooks->InvalidateLogicalRect(hooks->GetCurrentView(), &bounds, true, line ? static_cast<int>(line->m_width) : 0);
}

// --- keys

BOOL CDocCoordManager::PreTranslateMessage(MSG* msg)
{
    // Delete and Ctrl go straight to the window that has the focus. Returning TRUE ends their
    // handling here, so a cell being edited gets the key and no shortcut further up acts on it.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_DELETE || msg->wParam == VK_CONTROL)) {
        ::TranslateMessage(msg);
        ::DispatchMessage(msg);
        return TRUE;
    }
    if (msg->message == WM_RBUTTONDOWN || msg->message == WM_RBUTTONUP) {
        QWidget* grid = m_Grid.GetWidget();
        // Climbs from the clicked widget through its parents, so right clicks on the grid's inner
        // widgets are swallowed as well as those on the grid itself.
        for (QWidget* w = mfcwnd::WidgetOf(msg->hwnd); w && grid; w = w->parentWidget())
            if (w == grid) return TRUE;
    }
    return CBCGPDockingControlBar::PreTranslateMessage(msg);
}
