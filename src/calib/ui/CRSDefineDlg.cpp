/*
 * Lets a user edit a named coordinate system, with its projection and its datum each shown as a
 * combo box above a property grid. The constructor copies the incoming system into working
 * members, and OnInitDialog creates the grids, fills the lists and then shows those members. Each
 * grid row carries a parameter id or a ROW_ constant as its data, and that number is how edits and
 * the final read find their way back to a parameter. An edit arrives through CCRSPropertyGrid and
 * OnPropertyChanged, which bring dependent rows into step. OnOK reads both grids back, has the
 * parameters checked and only then writes the result to m_gcsDef.
 */
#include "CRSDefineDlg.h"

#include <crskernel/UnitLists.h>

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>

#include <QWidget>

#include <cfloat>
#include <cmath>

namespace {

// The two Frame items are placeholders: CreatePropertyList takes their geometry for the property
// grids and then hides them. Both combo boxes are sorted, so a row's position says nothing about
// which method or datum it stands for; the item data does.
const DlgTemplate kCRSDefineTemplate = {
    CRSDefineDlg::IDD,
    u"Define Coordinate System",
    431,
    217,
    u"MS Shell Dlg",
    8,
    {
        {0xFFFF, DlgItemKind::Text, u"Name:", 7, 9, 24, 8},
        {CRSDefineDlg::IDC_NAME, DlgItemKind::Edit, nullptr, 34, 7, 390, 13},
        {CRSDefineDlg::IDC_PROJECTION_GROUP, DlgItemKind::GroupBox, u"Projection", 7, 25, 205, 166},
        {CRSDefineDlg::IDC_PROJECTION_LIST, DlgItemKind::ComboBox, nullptr, 14, 37, 191, 120,
         CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
        {CRSDefineDlg::IDC_PROJECTION_FRAME, DlgItemKind::Frame, nullptr, 14, 54, 191, 130},
        {CRSDefineDlg::IDC_DATUM_GROUP, DlgItemKind::GroupBox, u"Datum", 219, 25, 205, 166},
        {CRSDefineDlg::IDC_DATUM_LIST, DlgItemKind::ComboBox, nullptr, 226, 37, 191, 120,
         CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
        {CRSDefineDlg::IDC_DATUM_FRAME, DlgItemKind::Frame, nullptr, 226, 54, 191, 130},
        {IDOK, DlgItemKind::DefPushButton, u"OK", 320, 196, 50, 14},
        {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 374, 196, 50, 14},
    },
};

// Serves both as a list entry and as the name shown for values that match no known entry. The
// change handlers look it up like any other name and leave the numbers alone when nothing is
// found.
constexpr const char16_t* kCustom = u"<custom>";

// The entries name the grids and not the placeholder frames, which are hidden by the time resizing
// starts. Projection controls share the pair 0, 2 and datum controls the pair 1, 2, so a control
// added to either column needs the pair of its neighbours.
const shrgui::CDialogResize::Anchor kCRSDefineResizeTable[] = {
    {CRSDefineDlg::IDC_NAME, shrgui::CDialogResize::ANCHOR_STRETCH_X},
    {CRSDefineDlg::IDC_PROJECTION_LIST, shrgui::CDialogResize::ANCHOR_STRETCH_X, 0, 2},
    {CRSDefineDlg::IDC_PROJECTION_GROUP, shrgui::CDialogResize::ANCHOR_STRETCH_X | shrgui::CDialogResize::ANCHOR_STRETCH_Y, 0, 2},
    {CRSDefineDlg::IDC_PROJECTION_GRID, shrgui::CDialogResize::ANCHOR_STRETCH_X | shrgui::CDialogResize::ANCHOR_STRETCH_Y, 0, 2},
    {CRSDefineDlg::IDC_DATUM_LIST, shrgui::CDialogResize::ANCHOR_STRETCH_X, 1, 2},
    {CRSDefineDlg::IDC_DATUM_GROUP, shrgui::CDialogResize::ANCHOR_STRETCH_X | shrgui::CDialogResize::ANCHOR_STRETCH_Y, 1, 2},
    {CRSDefineDlg::IDC_DATUM_GRID, shrgui::CDialogResize::ANCHOR_STRETCH_X | shrgui::CDialogResize::ANCHOR_STRETCH_Y, 1, 2},
    {IDOK, shrgui::CDialogResize::ANCHOR_MOVE_X | shrgui::CDialogResize::ANCHOR_MOVE_Y},
    {IDCANCEL, shrgui::CDialogResize::ANCHOR_MOVE_X | shrgui::CDialogResize::ANCHOR_MOVE_Y},
    {-1, 0},
};

// Reads a row's number whatever numeric variant type it holds. A null row, or a value of a type
// not listed such as text, counts as 0.
double ValueOf(const CBCGPProp* p)
{
    if (!p) return 0.0;
    const _variant_t& v = p->GetValue();
    switch (v.vt) {
    case VT_R8: return v.dblVal;
    case VT_R4: return v.fltVal;
    // A true VARIANT_BOOL is stored as -1, so it is mapped to 1 instead of being converted
    // directly.
    case VT_BOOL: return v.boolVal ? 1.0 : 0.0;
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_UINT: return v.uintVal;
    case VT_UI4: return v.ulVal;
    case VT_I8: return static_cast<double>(v.llVal);
    default: return 0.0;
    }
}

// Gives the text of a row, or an empty string for a null row or a value that is not text, so
// callers can pass on the result of a failed search.
CString TextOf(const CBCGPProp* p)
{
    return p && p->GetValue().vt == VT_BSTR ? p->GetValue().bstrVal : CString();
}

// A drop-down row that cannot be typed into, its options sorted.
plotix_ui::CProperty* ChoiceRow(const CString& name, const CString& value, DWORD_PTR data, bool sorted)
{
    auto* row = new plotix_ui::CProperty(name, _variant_t(value), nullptr, data);
    row->AllowEdit(FALSE);
    row->SetSortOptions(sorted);
    return row;
}

// "<custom>" when a name is empty.
CString OrCustom(const CString& name) { return name.IsEmpty() ? CString(kCustom) : name; }

// Builds the four-row ellipsoid group used by both grids. The order of the sub-items matters:
// ApplyParameterRow fetches name, semimajor axis and inverse flattening through the EID_ indices,
// while SyncEllipsoidRows finds the same rows by their ROW_ data.
plotix_ui::CProperty* EllipsoidGroup(const CString& label, DWORD_PTR id, const gcs::EllipsoidDef& e)
{
    auto* group = new plotix_ui::CProperty(label, id);
    plotix_ui::CProperty* name = ChoiceRow(u"Name", OrCustom(e.GetName()), CRSDefineDlg::ROW_ELLIPSOID_NAME, true);
    name->AddOption(kCustom);
    const gcs::GCSKnownEllipsoidsList& known = gcs::GCSKnownEllipsoidsList::Instance();
    for (int i = 0; i < known.GetCount(); ++i) name->AddOption(known.EnumName(i));
    group->AddSubItem(name);
    group->AddSubItem(new plotix_ui::CProperty(u"Semimajor Axis", _variant_t(e.GetMajorRadius()), nullptr,
                                               CRSDefineDlg::ROW_SEMIMAJOR));
    group->AddSubItem(new plotix_ui::CProperty(u"Semiminor Axis", _variant_t(e.GetMinorRadius()), nullptr,
                                               CRSDefineDlg::ROW_SEMIMINOR));
    const double f = e.GetFlattening();
    // A sphere has flattening 0 and is shown as 0 instead of dividing by it. ApplyParameterRow
    // reads that 0 back as a sphere. A flattening of 0.0033528 shows as about 298.257.
    group->AddSubItem(new plotix_ui::CProperty(u"Inverse Flattening (1/f)", _variant_t(std::fabs(f) <= DBL_EPSILON ? 0.0 : 1.0 / f),
                                               nullptr, CRSDefineDlg::ROW_INVERSE_FLATTENING));
    group->Expand(TRUE);
    return group;
}

// The value row of a parameter by its data type; null for a type without one.
plotix_ui::CProperty* ValueRow(const CString& name, int dataType, double value, DWORD_PTR id)
{
    switch (dataType) {
    case gcs::PARAM_TYPE_DOUBLE: return new plotix_ui::CProperty(name, _variant_t(value), nullptr, id);
    case gcs::PARAM_TYPE_INTEGER:
    case gcs::PARAM_TYPE_LONG:
        // Converting a double that is not finite or does not fit an int is undefined, so such
        // values are shown as 0. Others lose their fraction: 33.9 becomes 33.
        return new plotix_ui::CProperty(name, _variant_t(std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(value) : 0),
                                        nullptr, id);
    case gcs::PARAM_TYPE_BOOLEAN: return new plotix_ui::CProperty(name, _variant_t(value != 0.0), nullptr, id);
    default: return nullptr;
    }
}

}  // namespace

// Passes on the grid's own control id, because the dialog handles both grids in one method and has
// to tell them apart.
void CCRSPropertyGrid::OnPropertyChanged(CBCGPProp* property) const
{
    m_owner.OnPropertyChanged(static_cast<UINT>(GetDlgCtrlID()), property);
}


// Only the combo boxes and the name field report through this map. Edits in the grids reach the
// dialog through CCRSPropertyGrid::OnPropertyChanged.
BEGIN_MESSAGE_MAP(CRSDefineDlg, shrgui::CDialogResize)
ON_CBN_SELCHANGE(CRSDefineDlg::IDC_PROJECTION_LIST, OnProjectionMethod)
ON_CBN_SELCHANGE(CRSDefineDlg::IDC_DATUM_LIST, OnDatumSelected)
ON_EN_CHANGE(CRSDefineDlg::IDC_NAME, UpdateOKButton)
END_MESSAGE_MAP()

CRSDefineDlg::CRSDefineDlg(const CProjectionCalibObj* projObj, CWnd* parent)
    : shrgui::CDialogResize(kCRSDefineTemplate, parent, true), m_projectionGrid(*this), m_datumGrid(*this)
{
    // The object is dereferenced below, so the caller must pass a valid pointer.
    Passert(projObj);
    // Latitude/longitude on WGS 84 is the starting point. It stays in the working members where
    // the incoming system has no projection, or has a datum without a conversion target.
    m_projection.SetMethod(gcs::PROJ_METHOD_LATLONG);
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    if (const gcs::DatumDef* wgs84 = datums.Get(datums.FindByToken("DATUM_WGS84"))) m_datum = *wgs84;
    const gcs::GCSDef& def = projObj->GetGCSDef();
    m_gcsDef.SetName(def.GetName());
    m_gcsDef.SetDatum(def.GetDatum());
    m_gcsDef.SetProjection(def.GetProjection());
    if (def.GetProjection()) m_projection = *def.GetProjection();
    if (def.GetDatum().GetConversionTarget()) m_datum = def.GetDatum();
    SetResizeTable(kCRSDefineResizeTable);
}

CRSDefineDlg::~CRSDefineDlg() = default;

// Binds the two combo box members to their controls. This has to happen before FillDatumList and
// FillProjectionList use them.
void CRSDefineDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogResize::DoDataExchange(dx);
    DDX_Control(dx, IDC_PROJECTION_LIST, m_projectionList);
    DDX_Control(dx, IDC_DATUM_LIST, m_datumList);
}

// Creates a grid exactly where a placeholder frame sits, then swaps the two. Returns false when
// the frame or its widget is missing or the grid cannot be created; the frame then stays visible
// and OnInitDialog cancels the dialog.
bool CRSDefineDlg::CreatePropertyList(plotix_ui::CPropertyList& grid, UINT frameId, UINT gridId)
{
    CWnd* frame = GetDlgItem(static_cast<int>(frameId));
    if (!frame || !frame->GetWidget()) return false;
    const QRect g = frame->GetWidget()->geometry();
    // The right and bottom edges are computed from the size because QRect::right() is one less
    // than left plus width, whereas a CRect's right edge lies just outside. With left 14 and width
    // 191 the edge must be 205, not 204.
    const CRect rect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
    if (!grid.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rect, this, gridId)) return false;
    grid.EnableHeaderCtrl(TRUE, u"Parameter", u"Value");
    frame->ShowWindow(SW_HIDE);
    grid.ShowWindow(SW_SHOW);
    return true;
}

BOOL CRSDefineDlg::OnInitDialog()
{
    shrgui::CDialogResize::OnInitDialog();
    // Everything after this needs both grids, so a failure closes the dialog as cancelled before
    // any list is filled.
    if (!CreatePropertyList(m_projectionGrid, IDC_PROJECTION_FRAME, IDC_PROJECTION_GRID) ||
        !CreatePropertyList(m_datumGrid, IDC_DATUM_FRAME, IDC_DATUM_GRID)) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    InitResizing(true, true, 0x2040000);
    // Fourteen significant digits show figures such as 6378137 or 298.257223563 in full. The
    // format belongs to the property class and not to one row, and is set before the first rows
    // are built.
    plotix_ui::CProperty::SetDoubleOutputFormat(u"%.14lg");
    // The lists must be filled before InitControls, which searches them by item data for the
    // entries to select. The OK button comes last because it depends on the name that InitControls
    // puts in the field.
    FillDatumList();
    FillProjectionList();
    InitControls();
    UpdateOKButton();
    return TRUE;
}

// Each known datum's item data is its index in the known list plus kKnownDatumBase.
// OnDatumSelected and ApplyDatumGrid subtract the base again, so the sorted order on screen does
// not matter.
void CRSDefineDlg::FillDatumList()
{
    m_datumList.ResetContent();
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    for (int i = 0; i < datums.GetCount(); ++i) {
        const CString name = datums.EnumName(i);
        if (name.IsEmpty()) continue;
        // AddString returns the position the sorted list chose, and the item data has to go to
        // that position, not to i.
        m_datumList.SetItemData(m_datumList.AddString(name), static_cast<DWORD_PTR>(i) + kKnownDatumBase);
    }
    // InsertString bypasses the sorting, which keeps the custom entry at the top. It is added last
    // so that it really ends up at position 0.
    m_datumList.InsertString(0, kCustom);
    m_datumList.SetItemData(0, kCustomDatumItem);
}

void CRSDefineDlg::FillProjectionList()
{
    m_projectionList.ResetContent();
    // Methods below 3 get no entry from this loop. Latitude/longitude is placed on top separately,
    // and InitControls falls back to it for the low numbers. Numbers without a name are skipped.
    for (int m = 3; m <= gcs::kLastProjectionMethod; ++m) {
        const CString name = gcs::ProjectionDef::MethodToName(m);
        if (!name.IsEmpty()) m_projectionList.SetItemData(m_projectionList.AddString(name), static_cast<DWORD_PTR>(m));
    }
    m_projectionList.InsertString(0, gcs::ProjectionDef::MethodToName(gcs::PROJ_METHOD_LATLONG));
    m_projectionList.SetItemData(0, gcs::PROJ_METHOD_LATLONG);
}

namespace {

// Returns the position of the first entry carrying the given data, or -1. Passing that -1 to
// SetCurSel clears the selection, a state the Apply functions accept as nothing to apply.
int FindItemData(const CComboBox& combo, DWORD_PTR data)
{
    for (int i = 0; i < combo.GetCount(); ++i)
        if (combo.GetItemData(i) == data) return i;
    return -1;
}

}  // namespace

void CRSDefineDlg::InitControls()
{
    const CString name = m_gcsDef.GetName();
    // Only the text after the last bar is shown, so "A|B" appears as "B". A name without a bar is
    // shown whole.
    const int bar = name.ReverseFind(u'|');
    GetDlgItem(IDC_NAME)->SetWindowText(bar < 0 ? name : name.Mid(bar + 1));

    const int known = gcs::GCSKnownDatumsList::Instance().FindByName(m_datum.GetName());
    DWORD_PTR datumItem = kCustomDatumItem;
    // The name alone decides whether the datum counts as known. One that is unnamed or not in the
    // list is shown under the custom entry with its own parameters.
    if (known < 0 || m_datum.GetName().IsEmpty())
        shr::g_Logger.Send(shr::LOG_WARNING, u"Couldn't find given datum in known datum list, assuming user defined.");
    else
        datumItem = static_cast<DWORD_PTR>(known) + kKnownDatumBase;
    const int datumIndex = FindItemData(m_datumList, datumItem);
    // Without a matching entry the datum list is left without a selection and its grid without
    // rows; ApplyDatumGrid then returns early and keeps m_datum as it is.
    if (datumIndex < 0) {
        shr::g_Logger.Send(shr::LOG_ERROR, u"Couldn't find given datum in combo box!");
    } else {
        m_datumList.SetCurSel(datumIndex);
        BuildDatumGrid(m_datum);
    }

    // Methods below 3 have no entry of their own from the list loop, so the latitude/longitude
    // entry is selected for them.
    const int method = m_projection.GetMethod() < 3 ? gcs::PROJ_METHOD_LATLONG : m_projection.GetMethod();
    m_projectionList.SetCurSel(FindItemData(m_projectionList, static_cast<DWORD_PTR>(method)));
    BuildProjectionGrid(m_projection);
}

// Allows OK only while the name field holds text. Nothing is trimmed, so a name of blanks counts
// as text.
void CRSDefineDlg::UpdateOKButton()
{
    CString name;
    if (CWnd* edit = GetDlgItem(IDC_NAME)) edit->GetWindowText(name);
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(!name.IsEmpty());
}

// The parameter id becomes the row's data, from which ApplyProjectionGrid later recovers the
// parameter. A parameter whose type has no kind of row gets none, and therefore keeps its value
// when OK is pressed.
void CRSDefineDlg::AddProjectionParameterRow(const gcs::ProjectionDef& projection, int id)
{
    const int type = gcs::ProjectionDef::ParameterDataType(id);
    const CString name = gcs::ProjectionDef::ParameterName(id);
    if (type == gcs::PARAM_TYPE_ELLIPSOID) {
        m_projectionGrid.AddProperty(EllipsoidGroup(name, static_cast<DWORD_PTR>(id), projection.GetEllipsoidParameter()));
    } else if (plotix_ui::CProperty* row = ValueRow(name, type, projection.GetParameter(id), static_cast<DWORD_PTR>(id))) {
        m_projectionGrid.AddProperty(row);
    }
}

// Datum counterpart of AddProjectionParameterRow, reached for the parameters that BuildDatumGrid
// does not turn into a choice or a group itself.
void CRSDefineDlg::AddDatumParameterRow(const gcs::DatumDef& datum, int id)
{
    const int type = gcs::DatumDef::ParameterDataType(id);
    const CString name = gcs::DatumDef::ParameterName(id);
    if (type == gcs::PARAM_TYPE_ELLIPSOID) {
        m_datumGrid.AddProperty(EllipsoidGroup(name, static_cast<DWORD_PTR>(id), datum.GetEllipsoidParameter()));
    } else if (plotix_ui::CProperty* row = ValueRow(name, type, datum.GetParameter(id), static_cast<DWORD_PTR>(id))) {
        m_datumGrid.AddProperty(row);
    }
}

// Rebuilds the grid from the definition passed in. What was typed into the old rows is lost unless
// it was stored first, and pointers to those rows must not be used afterwards.
void CRSDefineDlg::BuildProjectionGrid(const gcs::ProjectionDef& projection)
{
    m_projectionGrid.RemoveAll();
    for (int i = 0; i < projection.NumParameters(); ++i) {
        const int id = projection.EnumParameter(i);
        if (id == gcs::PROJ_PARAM_ELLIPSOID) continue;
        if (id != gcs::PROJ_PARAM_UNITS_PER_METER) {
            AddProjectionParameterRow(projection, id);
            continue;
        }
        const gcs::LinearUnitList& units = gcs::GCSKnownLinearUnitsList();
        const double divider = projection.GetParameter(id);
        auto* group = new plotix_ui::CProperty(u"Linear Units", ROW_UNITS_GROUP);
        // The result is a position in the unit list, with 0 meaning that no unit has this divider.
        // The row then reads "<custom>" while the number below it still shows the real value.
        const int unit = units.FindByDivider(divider);
        plotix_ui::CProperty* name = ChoiceRow(u"Name", unit ? units.EnumNamePlural(unit) : CString(kCustom), ROW_UNITS_NAME, true);
        name->AddOption(kCustom);
        for (int u = units.First(); u <= units.Last(); ++u) name->AddOption(units.EnumNamePlural(u));
        group->AddSubItem(name);
        group->AddSubItem(new plotix_ui::CProperty(gcs::ProjectionDef::ParameterName(id), _variant_t(divider), nullptr,
                                                   static_cast<DWORD_PTR>(id)));
        group->Expand(TRUE);
        m_projectionGrid.AddProperty(group);
    }
}

// Shows a datum without storing it anywhere: the argument may be m_datum or an entry of the known
// list. Method, target and type become choices by name, the prime meridian a name with its
// longitude, and the rest go by data type.
void CRSDefineDlg::BuildDatumGrid(const gcs::DatumDef& datum)
{
    m_datumGrid.RemoveAll();
    for (int i = 0; i < datum.NumParameters(); ++i) {
        const int id = datum.EnumParameter(i);
        const CString label = gcs::DatumDef::ParameterName(id);
        switch (id) {
        case gcs::DATUM_PARAM_METHOD: {
            plotix_ui::CProperty* row = ChoiceRow(label, gcs::DatumDef::MethodToName(datum.GetMethod()), id, false);
            // Methods 1 to 3 are on offer. The datum's current method is added as well, so that a
            // datum using another one can display it and be set back to it.
            for (int m = 1; m <= 3; ++m) row->AddOption(gcs::DatumDef::MethodToName(m));
            row->AddOption(gcs::DatumDef::MethodToName(datum.GetMethod()));  // not added twice
            m_datumGrid.AddProperty(row);
            break;
        }
        case gcs::DATUM_PARAM_TARGET: {
            plotix_ui::CProperty* row = ChoiceRow(label, gcs::DatumDef::TargetToName(datum.GetTarget()), id, false);
            for (int t = 1; t <= gcs::kDatumTargetCount; ++t) row->AddOption(gcs::DatumDef::TargetToName(t));
            m_datumGrid.AddProperty(row);
            break;
        }
        case gcs::DATUM_PARAM_TYPE: {
            plotix_ui::CProperty* row = ChoiceRow(label, gcs::DatumDef::MRETypeToName(datum.GetType()), id, false);
            for (int t = 1; t <= gcs::kDatumTypeCount; ++t) row->AddOption(gcs::DatumDef::MRETypeToName(t));
            m_datumGrid.AddProperty(row);
            break;
        }
        case gcs::DATUM_PARAM_PRIME_MERIDIAN: {
            const gcs::MeridianList& meridians = gcs::GCSKnownMeridiansList();
            auto* group = new plotix_ui::CProperty(u"Prime Meridian", ROW_MERIDIAN_GROUP);
            // This is a list position, not a longitude. 0 means no match, so a meridian at
            // longitude 0 is still found by name if the list has it.
            const int m = meridians.FindByLongitude(datum.GetPrimeMeridian());
            plotix_ui::CProperty* name = ChoiceRow(u"Name", m ? meridians.EnumName(m) : CString(kCustom), ROW_MERIDIAN_NAME, true);
            name->AddOption(kCustom);
            for (int k = meridians.First(); k <= meridians.Last(); ++k) name->AddOption(meridians.EnumName(k));
            group->AddSubItem(name);
            group->AddSubItem(new plotix_ui::CProperty(label, _variant_t(datum.GetPrimeMeridian()), nullptr,
                                                       static_cast<DWORD_PTR>(id)));
            group->Expand(TRUE);
            m_datumGrid.AddProperty(group);
            break;
        }
        default: AddDatumParameterRow(datum, id); break;
        }
    }
}

void CRSDefineDlg::OnProjectionMethod()
{
    const int sel = m_projectionList.GetCurSel();
    if (sel < 0) return;
    // The method is set before the defaults are requested so that they are those of the new
    // method. Values entered for the previous method are replaced.
    m_projection.SetMethod(static_cast<int>(m_projectionList.GetItemData(sel)));
    m_projection.SetDefaultParameters();
    BuildProjectionGrid(m_projection);
}

// Selecting a datum only changes what the grid shows. m_datum keeps its contents, so going back to
// the custom entry brings them up again; a known datum's values reach m_datum through the rows
// when ApplyDatumGrid runs.
void CRSDefineDlg::OnDatumSelected()
{
    const int sel = m_datumList.GetCurSel();
    if (sel < 0) return;
    const DWORD_PTR data = m_datumList.GetItemData(sel);
    // The test relies on kKnownDatumBase being greater than kCustomDatumItem. Otherwise the known
    // datum at index 0 would be taken for the custom entry.
    if (data <= kCustomDatumItem) {
        BuildDatumGrid(m_datum);
        return;
    }
    if (const gcs::DatumDef* known = gcs::GCSKnownDatumsList::Instance().Get(static_cast<int>(data - kKnownDatumBase)))
        BuildDatumGrid(*known);
}

void CRSDefineDlg::OnPropertyChanged(UINT gridId, CBCGPProp* property)
{
    if (!property) return;
    if (gridId == IDC_PROJECTION_GRID) OnProjectionPropertyChanged(property);
    else if (gridId == IDC_DATUM_GRID) OnDatumPropertyChanged(property);
}

// Keeps a name and its number consistent in both directions: typing a units divider turns the unit
// name into "<custom>", and choosing a unit fills in its divider. Other parameters stand alone and
// stay in their rows until OK.
void CRSDefineDlg::OnProjectionPropertyChanged(CBCGPProp* property)
{
    const DWORD_PTR data = property->GetData();
    if (data == gcs::PROJ_PARAM_UNITS_PER_METER) {
        if (CBCGPProp* name = m_projectionGrid.FindItemByData(ROW_UNITS_NAME)) name->SetValue(_variant_t(kCustom));
    } else if (data == ROW_UNITS_NAME) {
        const gcs::LinearUnitList& units = gcs::GCSKnownLinearUnitsList();
        // Choosing "<custom>" yields position 0 when no unit has that name, and the divider typed
        // so far is kept.
        if (const int unit = units.FindByName(TextOf(property)))
            if (CBCGPProp* value = m_projectionGrid.FindItemByData(gcs::PROJ_PARAM_UNITS_PER_METER))
                value->SetValue(_variant_t(units.EnumDivider(unit)));
    } else if (data >= ROW_ELLIPSOID_NAME && data <= ROW_INVERSE_FLATTENING) {
        SyncEllipsoidRows(m_projectionGrid, data);
    }
}

void CRSDefineDlg::OnDatumPropertyChanged(CBCGPProp* property)
{
    // Any edit makes the datum one of the user's own.
    m_datumList.SetCurSel(FindItemData(m_datumList, kCustomDatumItem));
    // With the name cleared, the datum is no longer matched to a known one by name. ApplyDatumGrid
    // gives it a name again only if a known entry is selected at that time.
    m_datum.SetName(CString());
    const DWORD_PTR data = property->GetData();
    if (data == gcs::DATUM_PARAM_METHOD) {
        const int method = gcs::DatumDef::NameToMethod(TextOf(property));
        // A negative result means the text names no method, and the stored one is then kept.
        if (method >= 0) m_datum.SetParameter(gcs::DATUM_PARAM_METHOD, method);
        BuildDatumGrid(m_datum);
    } else if (data == gcs::DATUM_PARAM_PRIME_MERIDIAN) {
        if (CBCGPProp* name = m_datumGrid.FindItemByData(ROW_MERIDIAN_NAME)) name->SetValue(_variant_t(kCustom));
    } else if (data == ROW_MERIDIAN_NAME) {
        const gcs::MeridianList& meridians = gcs::GCSKnownMeridiansList();
        if (const int m = meridians.FindByName(TextOf(property)))
            if (CBCGPProp* value = m_datumGrid.FindItemByData(gcs::DATUM_PARAM_PRIME_MERIDIAN))
                value->SetValue(_variant_t(meridians.EnumLongitude(m)));
    } else if (data >= ROW_ELLIPSOID_NAME && data <= ROW_INVERSE_FLATTENING) {
        SyncEllipsoidRows(m_datumGrid, data);
    }
}

// Brings the other ellipsoid rows into line with the one just changed. A new name sets all three
// figures, a new axis sets the inverse flattening, and a new inverse flattening sets the semiminor
// axis. Rows are found by data within the whole grid, so this relies on one ellipsoid group per
// grid.
void CRSDefineDlg::SyncEllipsoidRows(plotix_ui::CPropertyList& grid, DWORD_PTR changed)
{
    CBCGPProp* name = grid.FindItemByData(ROW_ELLIPSOID_NAME);
    CBCGPProp* major = grid.FindItemByData(ROW_SEMIMAJOR);
    CBCGPProp* minor = grid.FindItemByData(ROW_SEMIMINOR);
    CBCGPProp* inverse = grid.FindItemByData(ROW_INVERSE_FLATTENING);
    const bool numbers = major && minor && inverse;
    if (changed == ROW_ELLIPSOID_NAME) {
        const gcs::GCSKnownEllipsoidsList& known = gcs::GCSKnownEllipsoidsList::Instance();
        const gcs::EllipsoidDef* e = known.Get(known.FindByName(TextOf(name)));
        // A name without a known ellipsoid, such as the custom entry, leaves the figures as they
        // are, ready to be edited.
        if (!e || !numbers) return;
        major->SetValue(_variant_t(e->GetMajorRadius()));
        minor->SetValue(_variant_t(e->GetMinorRadius()));
        const double f = e->GetFlattening();
        inverse->SetValue(_variant_t(f <= DBL_EPSILON ? 0.0 : 1.0 / f));
        return;
    }
    if (!numbers) return;
    const double a = ValueOf(major);
    if (changed == ROW_SEMIMAJOR || changed == ROW_SEMIMINOR) {
        const double b = ValueOf(minor);
        // The inverse flattening is a / (a - b): axes 300 and 299 give 300. Equal axes would
        // divide by zero, so they give 1e99, which ApplyParameterRow turns into a flattening of
        // 1e-99, practically a sphere.
        inverse->SetValue(_variant_t(a - b > 1.1920928955078125e-7 ? a / (a - b) : 1e99));
    } else if (changed == ROW_INVERSE_FLATTENING) {
        const double r = ValueOf(inverse);
        // This is the same relation solved for the minor axis: a = 300 and r = 300 give 300 - 1 =
        // 299.
        minor->SetValue(_variant_t(r > 1.0 ? a - a / r : 0.0));
    }
    // Reached only after a figure was edited, since a change of name returned earlier. The figures
    // may no longer belong to the named ellipsoid.
    if (name) name->SetValue(_variant_t(kCustom));
}

// Scrolls to a row and selects it so the user sees which value was refused. Null is accepted
// because a failed check need not have a row.
void CRSDefineDlg::SelectProperty(plotix_ui::CPropertyList& grid, CBCGPProp* property)
{
    if (!property) return;
    grid.SetCurSel(property);
    grid.EnsureVisible(property, TRUE);
}

// Reads one row back by its data type. Plain numbers go to value; an ellipsoid group goes to
// *ellipsoid and leaves value alone. False means the row was refused and selected, and the caller
// must stop. The semiminor axis is not read, as major axis and inverse flattening already fix the
// figure.
bool CRSDefineDlg::ApplyParameterRow(plotix_ui::CPropertyList& grid, CBCGPProp& row, int dataType, double& value,
                                     gcs::EllipsoidDef* ellipsoid)
{
    switch (dataType) {
    case gcs::PARAM_TYPE_DOUBLE:
    case gcs::PARAM_TYPE_INTEGER:
    case gcs::PARAM_TYPE_LONG:
    case gcs::PARAM_TYPE_BOOLEAN: value = ValueOf(&row); return true;
    case gcs::PARAM_TYPE_ELLIPSOID: {
        CBCGPProp* name = row.GetSubItem(EID_NAME);
        CBCGPProp* major = row.GetSubItem(EID_SEMIMAJOR);
        CBCGPProp* inverse = row.GetSubItem(EID_FLATTENING);
        Passert(row.GetSubItem(EID_NAME));
        Passert(row.GetSubItem(EID_SEMIMAJOR));
        Passert(row.GetSubItem(EID_FLATTENING));
        const double r = ValueOf(inverse);
        // An inverse flattening of 1 or less would mean f of 1 or more, and b = a(1 - f) would be
        // zero or negative: 0.5 gives f = 2 and b = -a. Negative entries are refused too. Zero
        // passes because it stands for a sphere.
        if (std::fabs(r) > DBL_EPSILON && r <= 1.0) {
            SelectProperty(grid, inverse);
            plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                           plotix_err::FmtMsg(plotix_err::MSG_INVERSE_FLATTENING), nullptr, plotix_err::SourceName(__FILE__), __LINE__);
            return false;
        }
        const double f = std::fabs(r) < DBL_EPSILON ? 0.0 : 1.0 / r;
        gcs::EllipsoidDef built(TextOf(name), std::string(), ValueOf(major), f);
        // A known ellipsoid keeps its key while its figure is unchanged.
        const gcs::GCSKnownEllipsoidsList& known = gcs::GCSKnownEllipsoidsList::Instance();
        const gcs::EllipsoidDef* k = known.Get(known.FindByName(TextOf(name)));
        // The lookup is by name but the figures decide: if they differ from those of the known
        // ellipsoid, the one built from the rows is used.
        if (ellipsoid) *ellipsoid = k && k->CompareParameters(built) ? *k : built;
        return true;
    }
    default: SelectProperty(grid, &row); return false;
    }
}

// Copies the rows into m_projection one at a time and then checks the whole. After a failure the
// rows already read stay stored, but the dialog remains open and the next OK reads them all again.
bool CRSDefineDlg::ApplyProjectionGrid()
{
    if (m_projectionList.GetCurSel() < 0) return true;
    for (int i = 0; i < m_projectionGrid.GetPropertyCount(); ++i) {
        CBCGPProp* row = m_projectionGrid.GetProperty(i);
        const DWORD_PTR data = row->GetData();
        if (data == ROW_UNITS_GROUP) {
            // Only the divider is taken from the units group. The unit name merely helps to choose
            // it.
            if (CBCGPProp* value = row->FindSubItemByData(gcs::PROJ_PARAM_UNITS_PER_METER))
                m_projection.SetParameter(gcs::PROJ_PARAM_UNITS_PER_METER, ValueOf(value));
            continue;
        }
        const int id = static_cast<int>(data);
        double value = 0;
        const int type = gcs::ProjectionDef::ParameterDataType(id);
        if (type == gcs::PARAM_TYPE_ELLIPSOID) continue;  // the datum's ellipsoid is the one projected on
        if (!ApplyParameterRow(m_projectionGrid, *row, type, value, nullptr)) return false;
        m_projection.SetParameter(id, value);
    }
    shr::GString why;
    // Zero means the parameters are accepted, a positive result is the id of the parameter at
    // fault, and a negative one points to no particular row, so nothing is selected.
    const int offending = m_projection.CheckParameters(why);
    if (offending == 0) return true;
    shr::g_Logger.Send(shr::LOG_WARNING, why);
    SelectProperty(m_projectionGrid, offending > 0 ? m_projectionGrid.FindItemByData(static_cast<DWORD_PTR>(offending)) : nullptr);
    plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_PROJECTION_SETTINGS_FAILED), nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    return false;
}

// Copies the datum rows into m_datum and checks the result, as ApplyProjectionGrid does for the
// projection. Without a selected datum there is nothing to read and m_datum is kept.
bool CRSDefineDlg::ApplyDatumGrid()
{
    const int sel = m_datumList.GetCurSel();
    if (sel < 0) return true;
    const DWORD_PTR item = m_datumList.GetItemData(sel);
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    // A known entry contributes its name and token here, while its parameters come from the rows
    // that OnDatumSelected or InitControls filled.
    if (item > kCustomDatumItem) {
        const int position = static_cast<int>(item - kKnownDatumBase);
        m_datum.SetName(datums.EnumName(position));
        m_datum.SetToken(datums.EnumToken(position));
    }
    for (int i = 0; i < m_datumGrid.GetPropertyCount(); ++i) {
        CBCGPProp* row = m_datumGrid.GetProperty(i);
        const DWORD_PTR data = row->GetData();
        // The choice rows hold names that must be translated back to numbers. In these cases
        // continue moves on to the next row, whereas break falls through to the reading by data
        // type below the switch.
        switch (data) {
        case gcs::DATUM_PARAM_METHOD: m_datum.SetParameter(gcs::DATUM_PARAM_METHOD, gcs::DatumDef::NameToMethod(TextOf(row))); continue;
        case gcs::DATUM_PARAM_TARGET: m_datum.SetParameter(gcs::DATUM_PARAM_TARGET, gcs::DatumDef::NameToTarget(TextOf(row))); continue;
        case gcs::DATUM_PARAM_TYPE: m_datum.SetParameter(gcs::DATUM_PARAM_TYPE, gcs::DatumDef::NameToMREType(TextOf(row))); continue;
        case ROW_MERIDIAN_GROUP:
            if (CBCGPProp* value = row->FindSubItemByData(gcs::DATUM_PARAM_PRIME_MERIDIAN))
                m_datum.SetParameter(gcs::DATUM_PARAM_PRIME_MERIDIAN, ValueOf(value));
            continue;
        default: break;
        }
        const int id = static_cast<int>(data);
        double value = 0;
        gcs::EllipsoidDef ellipsoid;
        const int type = gcs::DatumDef::ParameterDataType(id);
        if (!ApplyParameterRow(m_datumGrid, *row, type, value, &ellipsoid)) return false;
        if (type == gcs::PARAM_TYPE_ELLIPSOID) m_datum.SetEllipsoidParameter(ellipsoid);
        else m_datum.SetParameter(id, value);
    }
    shr::GString why;
    const int offending = m_datum.CheckParameters(why);
    if (offending == 0) return true;
    shr::g_Logger.Send(shr::LOG_WARNING, why);
    SelectProperty(m_datumGrid, m_datumGrid.FindItemByData(static_cast<DWORD_PTR>(offending)));
    plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_DATUM_SETTINGS_FAILED), nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    return false;
}

// Stores nothing in m_gcsDef until both grids have been accepted. A refusal returns without
// closing, so the user can correct the selected row.
void CRSDefineDlg::OnOK()
{
    // The datum is not read while the projection is refused, so the user gets one message at a
    // time.
    if (!ApplyProjectionGrid() || !ApplyDatumGrid()) return;
    m_gcsDef.SetProjection(&m_projection);
    m_gcsDef.SetDatum(m_datum);
    CString name;
    GetDlgItem(IDC_NAME)->GetWindowText(name);
    // UpdateOKButton normally prevents an empty name; the fallback makes sure the system has one
    // in any case.
    m_gcsDef.SetName(name.IsEmpty() ? CString(u"Custom Projection") : name);
    EndDialog(IDOK);
}
