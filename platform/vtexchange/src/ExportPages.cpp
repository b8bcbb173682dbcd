/*
 * Holds the settings a user makes for an export: a bitmap's size, resolution and colours, the
 * extents of a scaled export, and the reference files to save. The bitmap and reference pages keep
 * their choices in members. LoadOptions fills these from the filter's registry key, DoDataExchange
 * moves them to and from the controls, and SaveOptions writes them back; both hand them to the
 * IoManager as text options when asked to. The bitmap's size and the extents come from the caller
 * through setters and are not kept in the registry.
 */
#include <vtexchange/ExportPages.h>

#include "ExportFields.h"

#include <vtexchange/GraphicsExport.h>
#include <vtexchange/IoManager.h>

#include <mfcwnd/Controls.h>
#include <winapi/Registry.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

namespace vtio {

namespace {

enum : int {
    IDD_EXPORT_BITMAP = 640,
    IDD_EXPORT_SPATIAL_REF = 641,
    IDC_BITMAP_WIDTH = 1650,
    IDC_BITMAP_HEIGHT = 1651,
    IDC_BITMAP_DPI = 1652,
    IDC_BITMAP_DOC_WIDTH = 1653,
    IDC_BITMAP_DOC_HEIGHT = 1654,
    IDC_BITMAP_DEPTH = 1655,
    IDC_BITMAP_REDUCTION = 1656,
    // A check box is found as IDC_REF_FIRST plus its index, so 1660 to 1664 are taken and the note
    // follows directly at 1665. One more box would collide with the note unless that number moves.
    IDC_REF_FIRST = 1660,  // five check boxes
    IDC_REF_NOTE = 1665,
};
// For labels and group boxes that the code never looks up, so they can share one number.
constexpr int kStatic = -1;

// The order is that of the colour names in DoDataExchange: the list's index is the index here.
// Index 3 (24 bits) is also the fallback there for a depth that is not listed, so a change of
// order must be made in both places and in that fallback.
const int kDepths[] = {1, 4, 8, 24, 32};
constexpr int kDepthCount = 5;

const DlgTemplate& BitmapTemplate()
{
    // Static, so that the reference returned stays valid after the call; the constructor passes it
    // on to the base page.
    static const DlgTemplate t{
        IDD_EXPORT_BITMAP, u"Bitmap", 220, 136, u"MS Sans Serif", 8,
        {
            {kStatic, DlgItemKind::GroupBox, u"Image Size", 7, 4, 206, 66},
            {kStatic, DlgItemKind::Text, u"&Width (pixels):", 13, 18, 60, 8},
            {IDC_BITMAP_WIDTH, DlgItemKind::Edit, u"", 76, 16, 50, 12, ES_AUTOHSCROLL | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"&Height (pixels):", 13, 34, 60, 8},
            {IDC_BITMAP_HEIGHT, DlgItemKind::Edit, u"", 76, 32, 50, 12, ES_AUTOHSCROLL | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"&Resolution (dpi):", 13, 50, 60, 8},
            {IDC_BITMAP_DPI, DlgItemKind::Edit, u"", 76, 48, 50, 12, ES_AUTOHSCROLL | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"Inches:", 134, 18, 30, 8},
            {IDC_BITMAP_DOC_WIDTH, DlgItemKind::Edit, u"", 166, 16, 40, 12, ES_READONLY},
            {IDC_BITMAP_DOC_HEIGHT, DlgItemKind::Edit, u"", 166, 32, 40, 12, ES_READONLY},
            {kStatic, DlgItemKind::Text, u"&Colors:", 13, 80, 60, 8},
            {IDC_BITMAP_DEPTH, DlgItemKind::ComboBox, u"", 76, 78, 80, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"&Grey levels:", 13, 96, 60, 8},
            {IDC_BITMAP_REDUCTION, DlgItemKind::ComboBox, u"", 76, 94, 80, 40, CBS_DROPDOWNLIST | WS_TABSTOP},
            {kStatic, DlgItemKind::Text,
             u"The image covers the drawing's size on the page at this resolution (300 dpi unless changed), "
             u"not the pixels of the images in it.",
             13, 112, 200, 18},
        },
    };
    return t;
}

const DlgTemplate& SpatialRefTemplate()
{
    // The boxes stand in the order of kOptionKeys, since the same index picks the box, its
    // registry key and its entries in m_enabled, m_checked and m_defaults.
    static const DlgTemplate t{
        IDD_EXPORT_SPATIAL_REF, u"Spatial Reference", 220, 130, u"MS Sans Serif", 8,
        {
            {kStatic, DlgItemKind::GroupBox, u"Reference Files", 7, 4, 206, 88},
            {IDC_REF_FIRST + 0, DlgItemKind::CheckBox, u"ESRI projection file (.prj)", 13, 16, 190, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
            {IDC_REF_FIRST + 1, DlgItemKind::CheckBox, u"World file", 13, 30, 190, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
            {IDC_REF_FIRST + 2, DlgItemKind::CheckBox, u"Reference file (.rsf)", 13, 44, 190, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
            {IDC_REF_FIRST + 3, DlgItemKind::CheckBox, u"Reference file (.vtr)", 13, 58, 190, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
            {IDC_REF_FIRST + 4, DlgItemKind::CheckBox, u"Reference file, version 2 (.vtr2)", 13, 72, 190, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
            {IDC_REF_NOTE, DlgItemKind::Text, u"", 7, 98, 206, 28},
        },
    };
    return t;
}

// Seventeen significant digits bring back the same double when Number reads the text: 300 is
// written "300", while 0.1 becomes "0.10000000000000001". The longest such text has 24 characters,
// well within the buffer.
shr::GString Text(double v)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return shr::GString(buf);
}

// Reads the number at the start of the text, so "300 dpi" gives 300. Text without one, such as the
// empty string that LoadValue returns for a missing entry, gives the fallback, and so do "nan",
// "inf" and a number too large for a double.
double Number(const shr::GString& s, double fallback)
{
    const std::string u = s.ToUtf8();
    char* end = nullptr;
    const double v = std::strtod(u.c_str(), &end);
    return end && end != u.c_str() && std::isfinite(v) ? v : fallback;
}

}  // namespace

// ---- common

IoPropertyPage::IoPropertyPage(const DlgTemplate& dialogTemplate, IoManager& io, const CFilterInfo& filter,
                               const shr::GString& path, shr::IHelp* help)
    : CPropertyPage(dialogTemplate), m_io(io), m_filter(filter), m_path(path), m_help(help)
{
}

// Adds the separator only where the root lacks it, so roots with and without a final backslash
// lead to the same key. LoadValue and StoreValue check for an empty root themselves, because the
// result here would then be the bare filter id.
shr::GString IoPropertyPage::RegistryKey() const
{
    shr::GString root = m_io.GetRegistryRoot();
    if (!root.IsEmpty() && root.Right(1) != u"\\") root += u"\\";
    return root + m_filter.id;
}

// Gives the fallback whenever the entry cannot be had as text: no registry root, no key, no such
// value, another type than REG_SZ, or a value too long for the buffer.
shr::GString IoPropertyPage::LoadValue(const char16_t* key, const shr::GString& fallback) const
{
    HKEY h = nullptr;
    if (m_io.GetRegistryRoot().IsEmpty() || RegOpenKeyExW(HKEY_CURRENT_USER, RegistryKey(), 0, KEY_READ, &h) != 0)
        return fallback;
    char16_t buf[256] = {};
    // The size offered leaves out the last of the 256 units. The registry may hold a string
    // without its terminator, and that unit, zeroed above, then ends it. Up to 255 units fit; for
    // a longer value the query returns an error and the fallback is used.
    DWORD size = sizeof buf - sizeof(char16_t), type = 0;
    const LONG rc = RegQueryValueExW(h, key, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    return rc == 0 && type == REG_SZ ? shr::GString(buf) : fallback;
}

// Creates the key where it does not exist yet. A failure is not reported: the setting is then
// simply not remembered for the next export.
void IoPropertyPage::StoreValue(const char16_t* key, const shr::GString& value) const
{
    HKEY h = nullptr;
    if (m_io.GetRegistryRoot().IsEmpty() ||
        RegCreateKeyExW(HKEY_CURRENT_USER, RegistryKey(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &h,
                        nullptr) != 0)
        return;
    // The size is in bytes and includes the terminator, as REG_SZ asks: "300" is stored as 4
    // units, 8 bytes.
    RegSetValueExW(h, key, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                   static_cast<DWORD>((value.GetLength() + 1) * sizeof(char16_t)));
    RegCloseKey(h);
}

// ---- bitmap

IoExportBitmapDlg::IoExportBitmapDlg(IoManager& io, const CFilterInfo& filter, const shr::GString& path,
                                     shr::IHelp* help)
    : IoPropertyPage(BitmapTemplate(), io, filter, path, help)
{
}

// A depth that is not listed is taken as 24 bits, the same choice that DoDataExchange shows for
// it.
shr::ColorFormat IoExportBitmapDlg::ColorDepthToColorFormat(int depth)
{
    switch (depth) {
    case 1: return shr::ColorFormat::Gray1;
    case 4: return shr::ColorFormat::Gray4;
    case 8: return shr::ColorFormat::Gray8;
    case 32: return shr::ColorFormat::Argb32;
    default: return shr::ColorFormat::Rgb24;
    }
}

// Whatever is not kReduceDither counts as nearest, so an unknown number from the registry still
// gives a valid method.
shr::ColorReductionMethod IoExportBitmapDlg::ReductionFromOption(unsigned method)
{
    return method == kReduceDither ? shr::ColorReductionMethod::Dither : shr::ColorReductionMethod::Nearest;
}

// Sets the current size along with the default; SetPixelResolution later changes the current one
// and leaves the default as it was. The two setters for the document's inches work the same way.
void IoExportBitmapDlg::SetDefaultPixelResolution(double width, double height)
{
    m_defaultWidth = m_width = width;
    m_defaultHeight = m_height = height;
}

void IoExportBitmapDlg::SetDefaultDocumentSizeInches(double width, double height)
{
    m_defaultDocWidth = m_docWidth = width;
    m_defaultDocHeight = m_docHeight = height;
}

void IoExportBitmapDlg::SetDocumentSizeInches(double width, double height)
{
    m_docWidth = width;
    m_docHeight = height;
}

void IoExportBitmapDlg::SetPixelResolution(double width, double height)
{
    m_width = width;
    m_height = height;
}

// Each entry that is missing or unreadable leaves the member at its present value, so defaults
// must be set before this call. Only HDPI is read, since the page has one resolution for both
// directions.
void IoExportBitmapDlg::LoadOptions(bool toManager)
{
    const double dpi = Number(LoadValue(u"HDPI", shr::GString()), m_dpi);
    // The same range as OnKillActive accepts; a stored 0 or 2000000 is passed over and the present
    // resolution stays.
    if (dpi > 0 && dpi <= 1e6) m_dpi = dpi;
    m_depth = static_cast<int>(Number(LoadValue(u"ColorDepth", shr::GString()), m_depth));
    const double reduction = Number(LoadValue(u"ColorReductionMethod", shr::GString()), m_reduction);
    // Checked as a double first, because converting a negative or too large double to unsigned is
    // undefined.
    if (reduction >= 0 && reduction <= 0xFFFF) m_reduction = static_cast<unsigned>(reduction);
    if (toManager) GiveToManager();
}

// The one resolution goes out under both names, HDPI and VDPI. Width and height are not stored, as
// they belong to the drawing at hand; they reach the manager through GiveToManager.
void IoExportBitmapDlg::SaveOptions(bool toManager)
{
    StoreValue(u"HDPI", Text(m_dpi));
    StoreValue(u"VDPI", Text(m_dpi));
    StoreValue(u"ColorDepth", Text(m_depth));
    StoreValue(u"ColorReductionMethod", Text(m_reduction));
    if (toManager) GiveToManager();
}

void IoExportBitmapDlg::GiveToManager() const
{
    m_io.SetOption(u"Width", Text(m_width));
    m_io.SetOption(u"Height", Text(m_height));
    m_io.SetOption(u"HDPI", Text(m_dpi));
    m_io.SetOption(u"VDPI", Text(m_dpi));
    m_io.SetOption(u"ColorDepth", Text(m_depth));
    m_io.SetOption(u"ColorReductionMethod", Text(m_reduction));
}

namespace {

// Fills a drop-down list of the page with its choices, once. The control is
// reached through a combo box that refers to it: the window that
// GetDlgItem gives is a plain window, not a combo box.
void FillListOnce(CWnd* page, int id, std::initializer_list<const char16_t*> names)
{
    // DoDataExchange comes here each time it fills the controls, so a list that already has
    // entries is left alone; otherwise its names would be added again.
    CWnd* item = page->GetDlgItem(id);
    if (!item) return;
    CComboBox box;
    if (!box.AttachTemporary(item->GetSafeHwnd()) || box.GetCount() != 0) return;
    for (const char16_t* name : names) box.AddString(name);
}

}  // namespace

void IoExportBitmapDlg::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    // On the way to the controls, the indices are worked out and the lists filled before the DDX
    // calls below, since an index can be selected only in a list that has that entry. A depth of 8
    // gives index 2, "256 grays".
    if (!dx->m_bSaveAndValidate) {
        m_depthIndex = 3;
        for (int i = 0; i < kDepthCount; ++i)
            if (kDepths[i] == m_depth) m_depthIndex = i;
        m_reductionIndex = ReductionFromOption(m_reduction) == shr::ColorReductionMethod::Dither ? 1 : 0;
        FillListOnce(this, IDC_BITMAP_DEPTH,
                     {u"2 colors", u"16 grays", u"256 grays", u"16 million colors", u"16 million colors and alpha"});
        FillListOnce(this, IDC_BITMAP_REDUCTION, {u"Nearest", u"Dithered"});
    }
    DDX_Text(dx, IDC_BITMAP_WIDTH, m_width);
    DDX_Text(dx, IDC_BITMAP_HEIGHT, m_height);
    DDX_Text(dx, IDC_BITMAP_DPI, m_dpi);
    DDX_Text(dx, IDC_BITMAP_DOC_WIDTH, m_docWidth);
    DDX_Text(dx, IDC_BITMAP_DOC_HEIGHT, m_docHeight);
    DDX_CBIndex(dx, IDC_BITMAP_DEPTH, m_depthIndex);
    DDX_CBIndex(dx, IDC_BITMAP_REDUCTION, m_reductionIndex);
    // With nothing selected the index is -1, and the depth and method then keep their values.
    if (dx->m_bSaveAndValidate && m_depthIndex >= 0 && m_depthIndex < kDepthCount) m_depth = kDepths[m_depthIndex];
    if (dx->m_bSaveAndValidate && (m_reductionIndex == 0 || m_reductionIndex == 1))
        m_reduction = m_reductionIndex == 1 ? kReduceDither : kReduceNearest;
}

// Runs when the user leaves the page or confirms the dialog; FALSE keeps the page in front so that
// the entry can be corrected. UpdateData comes first because the checks work on the members, not
// on the controls.
BOOL IoExportBitmapDlg::OnKillActive()
{
    if (!UpdateData(TRUE)) return FALSE;
    const double most = GraphicsExport::kMaxRasterSide;
    // Written as a negated range so that a NaN, for which every comparison is false, is refused
    // too.
    if (!(m_width >= 1 && m_width <= most && m_height >= 1 && m_height <= most)) {
        m_io.ReportError(shr::GString(mfc::Format(u"The image must be 1 to %d pixels wide and high.",
                                                  static_cast<int>(most))),
                         u"Export");
        return FALSE;
    }
    if (!(m_dpi > 0 && m_dpi <= 1e6)) {
        m_io.ReportError(u"The resolution must be greater than 0.", u"Export");
        return FALSE;
    }
    return TRUE;
}

// ---- scale

IoExportScaleDlg::IoExportScaleDlg(IoManager& io, const CFilterInfo& filter, const shr::GString&, shr::IHelp*)
    : m_io(io), m_filter(filter)
{
}

void IoExportScaleDlg::SetExtents(const shr::Vec2d& logicalMin, const shr::Vec2d& logicalMax,
                                  const shr::Vec2d& worldMin, const shr::Vec2d& worldMax)
{
    m_logical = shr::Box2d(logicalMin, logicalMax);
    m_world = shr::Box2d(worldMin, worldMax);
}

void IoExportScaleDlg::LoadOptions(bool) {}

// ---- spatial reference

const char16_t* const IoExportSpatialRefDlg::kOptionKeys[kChoices] = {
    u"SaveRefInfoAsESRIPrj", u"SaveRefInfoAsESRIWorld", u"SaveRefInfoAsBlueMarbleRSF", u"SaveRefInfoAsVTIREF",
    u"SaveRefInfoAsVTIREF2"};

IoExportSpatialRefDlg::IoExportSpatialRefDlg(IoManager& io, const CFilterInfo& filter, const shr::GString& path,
                                             shr::IHelp* help)
    : IoPropertyPage(SpatialRefTemplate(), io, filter, path, help)
{
}

// Looks for the driver names within the filter's driver list, with case as written here.
bool IoExportSpatialRefDlg::PrjByDefault(const CFilterInfo& filter)
{
    const std::string drivers = filter.drivers.ToUtf8();
    return drivers.find("ESRI Shapefile") != std::string::npos || drivers.find("DXF") != std::string::npos;
}

// Disabling a choice also clears it, and enabling it again does not bring the check back. It may
// be called before the window exists; OnInitDialog then applies m_enabled to the boxes.
void IoExportSpatialRefDlg::EnableChoice(int index, bool enable)
{
    if (index < 0 || index >= kChoices) return;
    m_enabled[index] = enable;
    if (!enable) m_checked[index] = 0;
    if (CWnd* box = GetSafeHwnd() ? GetDlgItem(IDC_REF_FIRST + index) : nullptr) box->EnableWindow(enable);
}

void IoExportSpatialRefDlg::LoadOptions(bool toManager)
{
    // A disabled choice stays unchecked whatever the registry says. An entry never stored takes
    // its default, and any stored text but "1" counts as unchecked.
    for (int i = 0; i < kChoices; ++i)
        m_checked[i] = m_enabled[i] && LoadValue(kOptionKeys[i], m_defaults[i] ? u"1" : u"0") == u"1" ? 1 : 0;
    if (toManager) GiveToManager();
}

void IoExportSpatialRefDlg::SaveOptions(bool toManager)
{
    for (int i = 0; i < kChoices; ++i)
        if (m_enabled[i]) StoreValue(kOptionKeys[i], m_checked[i] ? u"1" : u"0");
    if (toManager) GiveToManager();
}

void IoExportSpatialRefDlg::GiveToManager() const
{
    // Every key is set, a disabled choice as "0", so that no value from an earlier export remains
    // with the manager.
    for (int i = 0; i < kChoices; ++i) m_io.SetOption(kOptionKeys[i], m_enabled[i] && m_checked[i] ? u"1" : u"0");
}

BOOL IoExportSpatialRefDlg::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    for (int i = 0; i < kChoices; ++i)
        if (CWnd* box = GetDlgItem(IDC_REF_FIRST + i)) box->EnableWindow(m_enabled[i]);
    // Where a shapefile's other kinds of geometry go.
    if (m_filter.drivers.ToUtf8().find("ESRI Shapefile") != std::string::npos)
        if (CWnd* note = GetDlgItem(IDC_REF_NOTE)) {
            // For "/data/roads.shp" the stem is "roads", and the note names roads_lines.shp,
            // roads_polygons.shp and roads_points.shp. The side names come from ShapefileSideStem,
            // which shortens a long stem, so the note shows the cut name and not just stem plus
            // suffix.
            const std::string stem = std::filesystem::path(m_path.ToUtf8()).stem().string();
            const auto side = [&stem](const char* suffix) {
                return shr::GString::FromUtf8(detail::ShapefileSideStem(stem, suffix) + ".shp");
            };
            note->SetWindowText(u"A shapefile holds one kind of geometry: the kind of the first object goes to " +
                                shr::GString::FromUtf8(stem) + u".shp, the other kinds beside it to " + side("_lines") +
                                u", " + side("_polygons") + u" or " + side("_points") + u".");
        }
    return TRUE;
}

void IoExportSpatialRefDlg::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    for (int i = 0; i < kChoices; ++i) DDX_Check(dx, IDC_REF_FIRST + i, m_checked[i]);
}

// ---- the format's own pages

void IoManager::GetPropertyPages(const CFilterInfo&, std::vector<IoPropertyPage*>&, const shr::GString&)
{
    // The formats written here have no pages of their own.
}

}  // namespace vtio
