// Step two of the tablet calibration wizard: control points, the tablet
// position taken with the pen's buttons and the world position typed into
// the list, with a preview of the tablet and a status line.
#include "CalibrationDialog.h"
#include "calib/ui/CalibGrids.h"

#include "objects/DrawMarker.h"
#include "objects/DrawSupport.h"
#include "objects/DrawText.h"
#include "objects/GraphicsPX.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <commonlib/RectTransformer.h>
#include <mfc/Format.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/Gdi.h>
#include <mfcwnd/OwnerDraw.h>
#include <plotix_err/ErrorReporter.h>

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const DlgTemplate kCalibrationEntryTemplate = {
    CCalibrationEntry::IDD,
    u"Create Calibration Points",
    339,
    158,
    u"MS Shell Dlg",
    8,
    {
        {0xFFFF, DlgItemKind::Text, u"Step Two: Enter calibration points and digitize control points.", 7, 4, 325, 8},
        {0xFFFF, DlgItemKind::Text,
         u"This step will allow you to enter the calibration points in real world coordinates and digitize the "
         u"corresponding point with the digitizing tablet.",
         7, 14, 325, 16},
        {CCalibrationEntry::IDC_LIST_FRAME, DlgItemKind::Frame, nullptr, 7, 32, 230, 88, SS_SUNKEN},
        {CCalibrationEntry::IDC_PREVIEW, DlgItemKind::OwnerDrawButton, nullptr, 242, 32, 90, 88},
        {CCalibrationEntry::IDC_ADD_POINT, DlgItemKind::PushButton, u"&Add Point", 7, 123, 50, 14},
        {CCalibrationEntry::IDC_DELETE_POINT, DlgItemKind::PushButton, u"&Delete Point", 60, 123, 50, 14},
        {CCalibrationEntry::IDC_LOAD, DlgItemKind::PushButton, u"&Load...", 113, 123, 40, 14},
        {CCalibrationEntry::IDC_SAVE, DlgItemKind::PushButton, u"&Save...", 156, 123, 40, 14},
        {CCalibrationEntry::IDC_ACTIVATE_TABLET, DlgItemKind::CheckBox, u"Activate &Tablet", 240, 124, 99, 10},
        {CCalibrationEntry::IDC_AUTO_ADVANCE, DlgItemKind::CheckBox, u"Auto Ad&vance Row Position", 240, 136, 99, 10},
        // two lines: "Invalid calibration:" and the reason under it
        {CCalibrationEntry::IDC_STATUS, DlgItemKind::Text, nullptr, 7, 140, 230, 18},
    },
};

constexpr int kRowHeight = 23;
// Widths and headers are indexed by the COL_ values and must change together with them. Use gets
// width 0, yet its text is still written by ShowRow and moved by OnDeletePoint.
constexpr int kColumnWidths[CCalibrationEntry::COL_COUNT] = {25, 0, 60, 60, 60, 90, 90};
const char16_t* const kHeaders[CCalibrationEntry::COL_COUNT] = {u"",         u"Use",      u"Point ID", u"Tablet X",
                                                                u"Tablet Y", u"World X",  u"World Y"};

CString Number(int n) { return CString(mfc::Format(u"%i", n).c_str()); }

}  // namespace

BEGIN_MESSAGE_MAP(CCalibrationEntry, CPropertyPage)
ON_BN_CLICKED(CCalibrationEntry::IDC_ADD_POINT, OnAddPoint)
ON_BN_CLICKED(CCalibrationEntry::IDC_DELETE_POINT, OnDeletePoint)
ON_BN_CLICKED(CCalibrationEntry::IDC_LOAD, OnLoad)
ON_BN_CLICKED(CCalibrationEntry::IDC_SAVE, OnSave)
ON_BN_CLICKED(CCalibrationEntry::IDC_ACTIVATE_TABLET, OnActivateTablet)
ON_BN_CLICKED(CCalibrationEntry::IDC_AUTO_ADVANCE, OnAutoAdvance)
END_MESSAGE_MAP()

CCalibrationEntry::CCalibrationEntry()
    : CCalibWizardPage(kCalibrationEntryTemplate), m_Points(static_cast<std::size_t>(CCalibrationObject::kMaxPoints))
{
}

CCalibrationEntry::~CCalibrationEntry() = default;

// Turns a tablet position into preview units, a tenth of a tablet unit, with y flipped because the
// preview counts downwards. With m_TabletSize 1200 x 900, the position (6050, 3009) becomes (605,
// 900 - 300) = (605, 600); fractions are cut off, not rounded.
CPoint CCalibrationEntry::ToPreview(double x, double y) const
{
    const auto tx = static_cast<long>(x), ty = static_cast<long>(y);
    return CPoint(static_cast<int>(tx / 10), static_cast<int>(m_TabletSize.cy - ty / 10));
}

BOOL CCalibrationEntry::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Grid.Create(calibui::TakePlaceholderRect(*this, IDC_LIST_FRAME), this, IDC_GRID);
    calibui::SetUpPointList(m_Grid, kColumnWidths, kHeaders, COL_COUNT, kRowHeight, true);

    m_AutoAdvance = Host().GetSettingInt(u"Settings", u"Calibration Grid Move", 1) != 0;
    CheckDlgButton(GetSafeHwnd(), IDC_AUTO_ADVANCE, m_AutoAdvance ? BST_CHECKED : BST_UNCHECKED);
    // The size must be known before FillFromCalibration, which places the markers through
    // ToPreview. The pen circle waits in the middle until the first packet comes.
    const CSize extents = Host().GetTabletExtents();
    m_TabletSize = CSize(extents.cx / 10, extents.cy / 10);
    m_PenPos = CPoint(m_TabletSize.cx / 2, m_TabletSize.cy / 2);

    if (Sheet().m_Calib.GetNumPoints() > 0) {
        FillFromCalibration();
    } else {
        // Row 0 is the header, so two rows mean one empty point. Grid row r belongs to m_Points[r
        // - 1] throughout this page.
        m_Grid.SetRowCount(2);
        ResetEntry(0);
        ShowRow(1, m_Points[0], false);
        m_Grid.SetFocusCell(1, COL_USE);
    }
    SelectRowCells(1);
    ActivateTablet(true);
    RedrawPreview();
    CheckDlgButton(GetSafeHwnd(), IDC_ACTIVATE_TABLET, BST_CHECKED);
    UpdateStatus();
    return TRUE;
}

// Switches the tablet on again, as OnKillActive switched it off, and ticks the box to match. A box
// the user had cleared is therefore ticked again on return to the page.
BOOL CCalibrationEntry::OnSetActive()
{
    ActivateTablet(true);
    RedrawPreview();
    CheckDlgButton(GetSafeHwnd(), IDC_ACTIVATE_TABLET, BST_CHECKED);
    UpdateStatus();
    return CPropertyPage::OnSetActive();
}

BOOL CCalibrationEntry::OnKillActive()
{
    // An edit still open is ended while the page is active, so that its text can pass through
    // OnEndEdit into m_Points.
    m_Grid.EndEditing(TRUE);
    ActivateTablet(false);
    return CPropertyPage::OnKillActive();
}

void CCalibrationEntry::OnDestroy()
{
    // The sheet can be closed while this page is the active one. After OnKillActive this is a
    // second DeactivateTablet in a row, so the host has to accept repeated calls.
    ActivateTablet(false);
    CPropertyPage::OnDestroy();
}

void CCalibrationEntry::ActivateTablet(bool on)
{
    if (on) Host().ActivateTablet(GetSafeHwnd());
    else Host().DeactivateTablet();
}

// Takes an index into m_Points, one less than the grid row. The point starts in use, so it counts
// in UpdateStatus at once.
void CCalibrationEntry::ResetEntry(int index)
{
    CCalibPoint& p = m_Points[static_cast<std::size_t>(index)];
    p.m_SrcX = p.m_SrcY = p.m_WorldX = p.m_WorldY = p.m_CalcX = p.m_CalcY = 0;
    p.m_InUse = true;
}

// Writes only the grid's texts, never m_Points. With fromTable false just the use flag is taken
// from p and the other cells get the fixed texts of an empty point.
void CCalibrationEntry::ShowRow(int row, const CCalibPoint& p, bool fromTable)
{
    m_Grid.SetItemText(row, COL_NUMBER, Number(row));
    m_Grid.SetItemText(row, COL_USE, p.m_InUse ? u"Yes" : u"No");
    if (fromTable) {
        m_Grid.SetItemText(row, COL_ID, p.m_Id);
        const ITabletWizardHost& host = Host();
        m_Grid.SetItemText(row, COL_TABLET_X, host.FormatFixed(0, p.m_SrcX));
        m_Grid.SetItemText(row, COL_TABLET_Y, host.FormatFixed(0, p.m_SrcY));
        // world positions with the document's decimals, as the residuals' page shows them
        m_Grid.SetItemText(row, COL_WORLD_X, host.FormatFixed(host.GetDecimals(), p.m_WorldX));
        m_Grid.SetItemText(row, COL_WORLD_Y, host.FormatFixed(host.GetDecimals(), p.m_WorldY));
    } else {
        m_Grid.SetItemText(row, COL_ID, u"");
        m_Grid.SetItemText(row, COL_TABLET_X, u"0");
        m_Grid.SetItemText(row, COL_TABLET_Y, u"0");
        m_Grid.SetItemText(row, COL_WORLD_X, u"0.00");
        m_Grid.SetItemText(row, COL_WORLD_Y, u"0.00");
    }
}

void CCalibrationEntry::SelectRowCells(int row)
{
    // The header and rows past the end are ignored, so OnDeletePoint may ask for row 1 even after
    // the last point has gone.
    if (row < 1 || row >= m_Grid.GetRowCount()) return;
    m_Grid.SetSelectedRange(row, COL_TABLET_X, row, COL_WORLD_Y);
}

// Copies the working copy's points into m_Points and shows them, the reverse of
// StoreInCalibration. It relies on there being at most kMaxPoints points, the size of the table.
// Entries past the last point keep their old contents, which is why other methods stop at
// GetPointRows().
void CCalibrationEntry::FillFromCalibration()
{
    const CCalibrationObject& calib = Sheet().m_Calib;
    const int n = calib.GetNumPoints();
    m_Grid.SetRowCount(n + 1);
    for (int i = 0; i < n; ++i) {
        m_Points[static_cast<std::size_t>(i)] = calib.GetPoint(i);
        ShowRow(i + 1, m_Points[static_cast<std::size_t>(i)], true);
    }
    RebuildPreviewMarkers();
    // With no points there is no row to focus, which -1 expresses; AdvanceRow and
    // RecordTabletPoint both expect that value.
    m_Grid.SetFocusCell(n > 0 ? 1 : -1, COL_TABLET_X);
    m_Grid.Refresh();
    UpdateStatus();
}

// Replaces the working copy's points with the table entries that have a row: five grid rows give
// four points, entries 0 to 3. The grid's texts are not read, so callers end an open edit first.
void CCalibrationEntry::StoreInCalibration()
{
    CCalibrationObject& calib = Sheet().m_Calib;
    const int rows = GetPointRows();
    calib.ResetPoints();
    calib.SetPoints(rows, std::vector<CCalibPoint>(m_Points.begin(), m_Points.begin() + rows));
}

// Stores before validating, because ValidateOrThrow checks the working copy and not the table. On
// failure the error is reported and -1 keeps the wizard on this page, while the working copy
// already holds the new points.
LRESULT CCalibrationEntry::OnWizardNext()
{
    m_Grid.EndEditing(TRUE);
    try {
        StoreInCalibration();
        Sheet().m_Calib.ValidateOrThrow();
    } catch (...) {
        plotix_err::HandleException(plotix_err::SourceName(__FILE__), __LINE__, true);
        return -1;
    }
    return CPropertyPage::OnWizardNext();
}

void CCalibrationEntry::UpdateStatus()
{
    // Only the rows shown take part; entries past them are left-overs.
    const int rows = GetPointRows();
    // Fewer than three points in use lie on one line.
    const auto inUse = std::count_if(m_Points.begin(), m_Points.begin() + rows, [](const CCalibPoint& p) { return p.m_InUse; });
    // The count is tested first, so the geometric check runs only with three or more points in
    // use. Five rows with two in use are invalid without it.
    m_StatusValid = inUse >= 3 && IsValidCalibPointSet(rows, m_Points.data(), 0, 0);
    // Next is offered only for a valid set, so a method that changes the points has to call
    // UpdateStatus after the change.
    SetButtons(m_StatusValid ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
    if (CWnd* status = GetDlgItem(IDC_STATUS))
        status->SetWindowText(m_StatusValid ? CString(u"Calibration status OK.")
                                            : CString(u"Invalid calibration:\nThree different non-collinear points are needed."));
}

// Appends an empty point, from the button or from the pen's button 2. With three points, n is 4:
// the grid grows to five rows and entry 3 is reset. At kMaxPoints the call does nothing, as the
// table has no entry left.
void CCalibrationEntry::OnAddPoint()
{
    const int rows = GetPointRows();
    if (rows >= CCalibrationObject::kMaxPoints) return;
    const int n = rows + 1;
    m_Grid.SetRowCount(n + 1);
    ResetEntry(n - 1);
    // A temporary that only supplies the "Yes" of the Use cell; the real entry was reset above.
    CCalibPoint shown;
    shown.m_InUse = true;
    ShowRow(n, shown, false);
    m_Grid.SetFocusCell(n, COL_TABLET_X);
    m_Grid.EnsureVisible(n, COL_TABLET_X);
    SelectRowCells(n);
    UpdateStatus();
    m_Grid.Refresh();
    RedrawPreview();
}

void CCalibrationEntry::OnDeletePoint()
{
    const int rows = GetPointRows();
    const int r = m_Grid.GetFocusCell().row;
    // Only a point row can go; the header row stays.
    if (rows <= 0 || r < 1 || r > rows) return;
    // Moves the texts of the rows below up by one and renumbers them. This has to come before the
    // grid is shortened, as the last step still reads the final row.
    for (int row = r; row < rows; ++row) {
        for (int c = COL_USE; c < COL_COUNT; ++c) m_Grid.SetItemText(row, c, m_Grid.GetItemText(row + 1, c));
        m_Grid.SetItemText(row, COL_NUMBER, Number(row));
    }
    // Erasing and appending a blank entry keeps the table at its full size, which the indexing by
    // row relies on.
    m_Points.erase(m_Points.begin() + (r - 1));
    m_Points.emplace_back();
    // The old point count is the new row count, header included: of four points in five rows,
    // three points in four rows remain.
    m_Grid.SetRowCount(rows);
    m_Grid.SetFocusCell(rows > 1 ? 1 : -1, COL_TABLET_X);
    UpdateStatus();
    // Markers carry their row number, and the rows below the deleted one have just changed theirs,
    // so all are built anew.
    RebuildPreviewMarkers();
    RedrawPreview();
    SelectRowCells(1);
    m_Grid.Refresh();
}

void CCalibrationEntry::OnLoad()
{
    // The file is read into the sheet's working copy, and the table and grid are then refilled
    // from there. When nothing was loaded, the page stays as it is.
    if (!Sheet().m_Calib.LoadPointsFromFile(this)) return;
    FillFromCalibration();
    RebuildPreviewMarkers();
    RedrawPreview();
}

void CCalibrationEntry::OnSave()
{
    m_Grid.EndEditing(TRUE);
    // ExportPoints works on the working copy, so the table has to be stored there first. Unlike
    // Next, this does not call ValidateOrThrow, so an unfinished set can be handed to the export.
    StoreInCalibration();
    Sheet().m_Calib.ExportPoints(this);
}

void CCalibrationEntry::OnActivateTablet()
{
    ActivateTablet(IsDlgButtonChecked(GetSafeHwnd(), IDC_ACTIVATE_TABLET) == BST_CHECKED);
}

void CCalibrationEntry::OnAutoAdvance()
{
    m_AutoAdvance = IsDlgButtonChecked(GetSafeHwnd(), IDC_AUTO_ADVANCE) == BST_CHECKED;
    // Written at once under the key OnInitDialog reads, so the choice outlasts a cancelled wizard.
    Host().SetSettingInt(u"Settings", u"Calibration Grid Move", m_AutoAdvance ? 1 : 0);
}

void CCalibrationEntry::AdvanceRow()
{
    const int rows = GetPointRows();
    if (rows <= 0) return;
    const int r = m_Grid.GetFocusCell().row;
    // Wraps from the last row to the first and treats a missing focus (-1) the same way; from the
    // header it also goes to row 1. With four points, 2 leads to 3 and 4 leads to 1.
    const int next = r >= rows || r < 0 ? 1 : r + 1;
    m_Grid.SetFocusCell(next, COL_TABLET_X);
    m_Grid.EnsureVisible(next, COL_TABLET_X);
    SelectRowCells(next);
}

// Enters a pen position into the focused row, in raw tablet units. Without a focused point row the
// position is dropped and only the focus moves, so the user has to press again to record.
void CCalibrationEntry::RecordTabletPoint(int x, int y)
{
    const int r = m_Grid.GetFocusCell().row;
    if (r < 1 || r > GetPointRows()) {
        AdvanceRow();
        return;
    }
    m_Grid.SetItemText(r, COL_TABLET_X, Number(x));
    m_Grid.SetItemText(r, COL_TABLET_Y, Number(y));
    m_Grid.Refresh();
    // Texts set by code do not pass through OnEndEdit here, so the table entry is written
    // separately to keep both in step.
    CCalibPoint& p = m_Points[static_cast<std::size_t>(r - 1)];
    p.m_SrcX = x;
    p.m_SrcY = y;
    AddPreviewMarker(r, DPoint2(x, y));
    RedrawPreview();
    if (m_AutoAdvance) AdvanceRow();
    QApplication::beep();
    UpdateStatus();
}

// Draws a row's symbol and number into the preview list. Both carry the row number in the primary
// id field, which is how a later call for the same row finds and replaces them.
void CCalibrationEntry::AddPreviewMarker(int row, const DPoint2& source)
{
    const CPoint p = ToPreview(source.x, source.y);
    ITabletWizardHost& host = Host();
    const int idField = host.GetPrimaryIdField();
    // The row's symbol and label go before new ones come.
    for (CDrawObject* obj = m_PreviewObjects.GetFirstObject(); obj;) {
        // The successor is fetched before obj may be deleted, as obj cannot be asked for it
        // afterwards.
        CDrawObject* next = m_PreviewObjects.GetNextObject(obj);
        if (static_cast<int>(obj->GetDataAttributes().GetAsDouble(idField)) == row) m_PreviewObjects.DeleteObject(obj);
        obj = next;
    }
    const auto layer = static_cast<BYTE>(host.GetCurrentLayerId());
    const DPoint2 at(p.x, p.y);
    CMarkerAttr marker;
    host.LoadDefaultCalibMarkerAttr(marker);
    // The value is a divisor below, so zero or less is replaced by 1.
    const int logPerInch = host.GetLogPerInch() > 0 ? host.GetLogPerInch() : 1;
    // The size follows the tablet's width, so the symbol keeps its proportion to the preview. With
    // logPerInch 1000 and a width of 1200 it is 100000, with a width of 600 it is 50000.
    marker.m_size = static_cast<LONG>((1e8 / logPerInch) * (m_TabletSize.cx / 1200.0));
    auto* symbol = new CDrawMarker(at, at, marker, layer);
    symbol->GetDataAttributes().SetAt(idField, host.FormatFixed(0, row));
    m_PreviewObjects.AddTail(symbol);

    CTextAttr textAttr;
    textAttr.m_size = 0.0075f;
    // The label's position lies 75 preview units to the right of the point and 5 above it, as y
    // grows downwards: (605, 600) gives (680, 595).
    const DPoint2 labelAt(p.x + 75, p.y - 5);
    auto* label = new CDrawText(labelAt, labelAt, textAttr, 0.0, layer, Number(row), 1.0);
    label->GetDataAttributes().SetAt(idField, host.FormatFixed(0, row));
    m_PreviewObjects.AddTail(label);
}

// Gives each point row a marker, also rows without a pen position yet: their source (0, 0) appears
// in the lower left corner of the tablet.
void CCalibrationEntry::RebuildPreviewMarkers()
{
    m_PreviewObjects.RemoveAll();
    for (int row = 1; row <= GetPointRows(); ++row) {
        const CCalibPoint& p = m_Points[static_cast<std::size_t>(row - 1)];
        AddPreviewMarker(row, DPoint2(p.m_SrcX, p.m_SrcY));
    }
}

void CCalibrationEntry::RedrawPreview()
{
    // Only requests a repaint, without erasing the background; the drawing itself happens in
    // OnDrawItem.
    if (CWnd* preview = GetDlgItem(IDC_PREVIEW)) preview->Invalidate(FALSE);
}

void CCalibrationEntry::OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem)
{
    if (controlId != IDC_PREVIEW || !drawItem) {
        CPropertyPage::OnDrawItem(controlId, drawItem);
        return;
    }
    CDC* dc = mfcwnd::DCFromHandle(drawItem->hDC);
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    if (!painter) return;
    CRect box(drawItem->rcItem);
    DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
    const int w = m_TabletSize.cx, h = m_TabletSize.cy;
    // An unknown tablet size leaves the preview empty.
    if (w <= 0 || h <= 0) return;
    CRect target = box;
    target.DeflateRect(10, 10);
    if (target.Width() <= 0 || target.Height() <= 0) return;
    // The tablet fitted into the box, its aspect kept.
    const double scale = std::min(target.Width() / static_cast<double>(w), target.Height() / static_cast<double>(h));
    // Centres the tablet by halving the space left over. A 1200 x 900 tablet in a 180 x 160 target
    // gets scale 0.15 and measures 180 x 135, so ox is the left edge and oy lies 12.5 below the
    // top.
    const double ox = target.left + (target.Width() - w * scale) / 2, oy = target.top + (target.Height() - h * scale) / 2;
    const shr::CRectTransformer toBox(shr::Box2d(0, 0, w, h), shr::Box2d(ox, oy, ox + w * scale, oy + h * scale));

    ITabletWizardHost& settings = Host();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, settings.GetAliasLines());
    painter->setRenderHint(QPainter::TextAntialiasing, settings.GetAliasText());
    QPen outline(QColor(0, 128, 0));
    // A cosmetic pen keeps its width on the screen whatever transform the painter has.
    outline.setCosmetic(true);
    outline.setDashPattern({4, 4});
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(ox, oy, w * scale, h * scale));
    painter->restore();
    {
        GraphicsPX g(dc);
        // Marker coordinates are preview units, so the transform takes them to the box. It ends
        // with this block, because the pen circle below is already converted by toBox and would
        // otherwise be scaled twice.
        ScopedTransform transform(g, toBox.GetMatrix(), 1);
        m_PreviewObjects.Draw(g, nullptr, false, true);
    }
    painter->save();
    QPen pen(QColor(0, 0, 255));
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const shr::Vec2d c = toBox.Transform(shr::Vec2d(m_PenPos.x, m_PenPos.y));
    // The radius is a fixed share, 44 / 1200, of the drawn tablet's width: at width 1200 and scale
    // 0.15 it is 6.6.
    const double r = 44.0 * w / 1200.0 * scale;
    painter->drawEllipse(QPointF(c.x, c.y), r, r);
    painter->restore();
}

// Takes an edited cell over into the table. It reads the text back from the grid, so the grid must
// already hold the new text when it notifies. Any text will do as an ID; a world position must be
// a finite number; other columns are refused.
bool CCalibrationEntry::OnEndEdit(int row, int column)
{
    if (row < 1 || row > GetPointRows()) return false;
    CCalibPoint& p = m_Points[static_cast<std::size_t>(row - 1)];
    const CString text = m_Grid.GetItemText(row, column);
    if (column == COL_ID) {
        p.m_Id = text;
    } else if (column == COL_WORLD_X || column == COL_WORLD_Y) {
        double v = 0;
        if (!ParseNumericString(text, v) || !std::isfinite(v)) return false;
        // The computed position is set along with the typed one, so no value from an earlier
        // calculation stays beside a new world position.
        if (column == COL_WORLD_X) p.m_WorldX = p.m_CalcX = v;
        else p.m_WorldY = p.m_CalcY = v;
    } else {
        return false;
    }
    UpdateStatus();
    return true;
}

// Moves the pen circle with every packet the host can deliver, and acts on a button only when
// buttonDown is set. The recorded position comes from the packet itself, as m_PenPos is reduced to
// tenths and flipped.
void CCalibrationEntry::OnPacket(WPARAM serial, LPARAM context)
{
    TabletWizardPacket packet;
    if (!Host().GetTabletPacket(serial, context, packet)) return;
    m_PenPos = ToPreview(packet.x, packet.y);
    if (packet.buttonDown) {
        switch (packet.button) {
        case 0: RecordTabletPoint(packet.x, packet.y); break;
        case 1: AdvanceRow(); break;
        case 2: OnAddPoint(); break;
        default: break;
        }
    }
    RedrawPreview();
}

BOOL CCalibrationEntry::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Messages may come before the page sits in its sheet.
    const auto* sheet = dynamic_cast<const CCalibrationDialog*>(GetSheet());
    // The host supplies the packet's message number at run time, so it is compared here instead of
    // standing in the message map.
    if (sheet && message == sheet->GetHost().GetPacketMessage()) {
        OnPacket(wParam, lParam);
        if (result) *result = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        // Notifications begin with an NMHDR, so hdr can be read whichever control sent this one.
        // The row and column are read only after the id has shown that it came from the grid.
        const auto* nm = reinterpret_cast<const shrgui::NM_GRIDVIEW*>(lParam);
        if (nm && nm->hdr.idFrom == static_cast<UINT_PTR>(IDC_GRID)) {
            LRESULT answer = 0;
            if (nm->hdr.code == shrgui::GVN_BEGINLABELEDIT) {
                const int c = nm->iColumn;
                // An answer of 0 lets the edit begin and -1 refuses it. These are the same columns
                // OnEndEdit accepts; tablet positions come from the pen alone.
                answer = c == COL_ID || c == COL_WORLD_X || c == COL_WORLD_Y ? 0 : -1;
            } else if (nm->hdr.code == shrgui::GVN_ENDLABELEDIT) {
                answer = OnEndEdit(nm->iRow, nm->iColumn) ? 0 : -1;
            } else {
                return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
            }
            if (result) *result = answer;
            return TRUE;
        }
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}
