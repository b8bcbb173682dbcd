/*
 * Lets the user assign a coordinate system to a working copy of a calibration, either plain
 * Cartesian axes and units or a projected system picked from a tree. The tree has three branches:
 * the library's predefined systems, the favorites kept in a file, and custom systems held in
 * memory. Each tree item stores the position of its record in m_records, and the record leads to
 * the system, by list index for predefined ones and by pointer for the others. Selecting a system
 * copies it into the calibration at once, and the description and buttons follow from there.
 * Changes to the favorites list are saved immediately, after which the branch is rebuilt or the
 * edited item is updated in place.
 */
#include "CRSSelectDlg.h"

#include "CRSDefineDlg.h"

#include <crskernel/KnownSystems.h>

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WaitCursor.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plvc/Folders.h>

#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <mfc/QtText.h>

namespace {

// The two axis boxes have no CBS_SORT because their list position is stored directly as the axis
// type. The units box is sorted, so its entries carry their code as item data instead. IDC_TREE is
// only an empty frame here; OnInitDialog puts the tree widget inside it.
const DlgTemplate kCRSSelectTemplate = {
    CCRSSelectDlg::IDD,
    u"Assign Coordinate System",
    445,
    266,
    u"MS Shell Dlg",
    8,
    {
        {0xFFFF, DlgItemKind::GroupBox, u"Coordinate Space Type", 7, 7, 130, 42},
        {CCRSSelectDlg::IDC_CARTESIAN, DlgItemKind::RadioButton, u"&Cartesian Coordinates", 14, 19, 116, 10},
        {CCRSSelectDlg::IDC_PROJECTED, DlgItemKind::RadioButton, u"&Projected Coordinates", 14, 33, 116, 10},
        {0xFFFF, DlgItemKind::GroupBox, u"Cartesian Settings", 7, 54, 130, 96},
        {0xFFFF, DlgItemKind::Text, u"&X Axis Type:", 14, 66, 116, 8},
        {CCRSSelectDlg::IDC_X_AXIS, DlgItemKind::ComboBox, nullptr, 14, 76, 116, 60, CBS_DROPDOWNLIST},
        {0xFFFF, DlgItemKind::Text, u"&Y Axis Type:", 14, 93, 116, 8},
        {CCRSSelectDlg::IDC_Y_AXIS, DlgItemKind::ComboBox, nullptr, 14, 103, 116, 60, CBS_DROPDOWNLIST},
        {0xFFFF, DlgItemKind::Text, u"Cali&bration Units:", 14, 120, 116, 8},
        {CCRSSelectDlg::IDC_UNITS, DlgItemKind::ComboBox, nullptr, 14, 130, 116, 120,
         CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
        {CCRSSelectDlg::IDC_TREE_LABEL, DlgItemKind::Text, u"&Select a Projected Coordinate System:", 144, 7, 230, 8},
        {CCRSSelectDlg::IDC_TREE, DlgItemKind::Frame, nullptr, 144, 18, 230, 132},
        {CCRSSelectDlg::IDC_NEW, DlgItemKind::PushButton, u"&New...", 380, 18, 58, 14},
        {CCRSSelectDlg::IDC_MODIFY, DlgItemKind::PushButton, u"&Modify...", 380, 36, 58, 14},
        {CCRSSelectDlg::IDC_ADD_FAVORITE, DlgItemKind::PushButton, u"&Add to Favorites", 380, 54, 58, 14},
        {CCRSSelectDlg::IDC_REMOVE_FAVORITE, DlgItemKind::PushButton, u"&Remove from Favorites", 380, 72, 58, 14},
        {0xFFFF, DlgItemKind::Text, u"Current Coordinate System:", 7, 156, 200, 8},
        {CCRSSelectDlg::IDC_DESCRIPTION, DlgItemKind::Edit, nullptr, 7, 166, 431, 72,
         ES_MULTILINE | ES_READONLY | WS_VSCROLL},
        {IDOK, DlgItemKind::DefPushButton, u"OK", 334, 245, 50, 14},
        {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 388, 245, 50, 14},
    },
};

using Anchor = shrgui::CDialogResize::Anchor;
constexpr unsigned kStretchX = shrgui::CDialogResize::ANCHOR_STRETCH_X;
constexpr unsigned kStretchXY = kStretchX | shrgui::CDialogResize::ANCHOR_STRETCH_Y;
constexpr unsigned kMoveX = shrgui::CDialogResize::ANCHOR_MOVE_X;
constexpr unsigned kMoveXY = kMoveX | shrgui::CDialogResize::ANCHOR_MOVE_Y;

// Extra height goes to the description alone: it lies below the tree, so a tree that also grew
// downwards would run into it. The buttons right of the tree shift sideways as the tree widens.
// The entry with id -1 ends the table.
const Anchor kCRSSelectResizeTable[] = {
    {CCRSSelectDlg::IDC_TREE, kStretchX},        {CCRSSelectDlg::IDC_TREE_LABEL, kStretchX},
    {CCRSSelectDlg::IDC_DESCRIPTION, kStretchXY}, {CCRSSelectDlg::IDC_NEW, kMoveX},
    {CCRSSelectDlg::IDC_ADD_FAVORITE, kMoveX},    {CCRSSelectDlg::IDC_REMOVE_FAVORITE, kMoveX},
    {CCRSSelectDlg::IDC_MODIFY, kMoveX},          {IDOK, kMoveXY},
    {IDCANCEL, kMoveXY},                          {-1, 0},
};

// The calibration units by their code 0 to 14.
const char16_t* const kUnitNames[15] = {
    u"<unspecified>", u"Centimeters",    u"Chains", u"Feet",  u"Inches", u"Kilometers", u"Lat/Long (dec deg)", u"Links",
    u"Meters",        u"Miles",          u"Millimeters", u"Nautical Miles", u"Rods", u"USFeet", u"Yards"};

using mfc::ToQ;

// The position of the first child whose text sorts after the text, the
// way the tree control sorts its items.
int SortedPosition(QTreeWidgetItem* parent, const QString& text)
{
    // Binary search for the upper bound, which needs the children to be in case-insensitive order
    // already. With "Alpha", "Beta", "beta", "Gamma" and the text "BETA", mid 2 moves lo to 3, mid
    // 3 moves hi to 3, and the result is 3, just after the run of equal names. InsertSystemPath
    // relies on the result lying after that run.
    int lo = 0, hi = parent->childCount();
    // Lists come mostly in order: a text after the last child goes last.
    if (hi == 0 || QString::compare(parent->child(hi - 1)->text(0), text, Qt::CaseInsensitive) <= 0) return hi;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (QString::compare(parent->child(mid)->text(0), text, Qt::CaseInsensitive) <= 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace


BEGIN_MESSAGE_MAP(CCRSSelectDlg, shrgui::CDialogResize)
ON_BN_CLICKED(CCRSSelectDlg::IDC_NEW, OnNew)
ON_BN_CLICKED(CCRSSelectDlg::IDC_ADD_FAVORITE, OnAddToFavorites)
ON_BN_CLICKED(CCRSSelectDlg::IDC_REMOVE_FAVORITE, OnRemoveFromFavorites)
ON_BN_CLICKED(CCRSSelectDlg::IDC_MODIFY, OnModify)
ON_BN_CLICKED(CCRSSelectDlg::IDC_CARTESIAN, OnCartesian)
ON_BN_CLICKED(CCRSSelectDlg::IDC_PROJECTED, OnProjected)
ON_CBN_SELCHANGE(CCRSSelectDlg::IDC_X_AXIS, OnXAxis)
ON_CBN_SELCHANGE(CCRSSelectDlg::IDC_Y_AXIS, OnYAxis)
ON_CBN_SELCHANGE(CCRSSelectDlg::IDC_UNITS, OnUnits)
END_MESSAGE_MAP()

CCRSSelectDlg::CCRSSelectDlg(const CCalibrationObject* calibration, CWnd* parent)
    : shrgui::CDialogResize(kCRSSelectTemplate, parent, true), m_favoritesPath(GetFavoritesPath())
{
    // The pointer is dereferenced on the next line, so null is not accepted. All edits go to the
    // copy, and the caller's object stays as it was whatever the user does.
    Passert(calibration);
    m_calibration = *calibration;
    SetResizeTable(kCRSSelectResizeTable);
}

CCRSSelectDlg::~CCRSSelectDlg() = default;

CString CCRSSelectDlg::GetFavoritesPath()
{
    return plvc::GetLocalAppDataFolder() + CString(u"/") + CString(kFavoritesFile);
}

// Takes what follows the last bar of a path name: "World|UTM|Zone 10" gives "Zone 10". A name
// without a bar comes back unchanged, and one that ends in a bar gives an empty string.
CString CCRSSelectDlg::ShortSystemName(const CString& name)
{
    const int bar = name.ReverseFind(u'|');
    return bar < 0 ? name : name.Mid(bar + 1);
}

// Ties the three combo boxes to their members. OnInitDialog fills them through these members, so
// the exchange has to have run by the time its base class call returns.
void CCRSSelectDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogResize::DoDataExchange(dx);
    DDX_Control(dx, IDC_X_AXIS, m_xAxis);
    DDX_Control(dx, IDC_Y_AXIS, m_yAxis);
    DDX_Control(dx, IDC_UNITS, m_units);
}

void CCRSSelectDlg::EnableControl(int id, bool enable)
{
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
}

// Builds the tree, then the selection, then the controls. The order matters: the favorites must be
// loaded before the current system is looked up, and UpdateSpaceType comes last because it
// overrides the button states that selecting an item has set.
BOOL CCRSSelectDlg::OnInitDialog()
{
    shrgui::CDialogResize::OnInitDialog();
    CWaitCursor wait;
    // The tree fills the frame that the template gives it.
    QWidget* frame = GetDlgItem(IDC_TREE)->GetWidget();
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(frame);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_tree);

    m_tree->setUpdatesEnabled(false);
    // Room for one record per known system plus some for groups, favorites and custom entries. It
    // only saves reallocations; the vector may still grow, so no pointer or reference to a record
    // may be kept across an insertion.
    m_records.reserve(static_cast<std::size_t>(gcs::GCSKnownSystemsList::Instance().Count()) + 200);
    m_predefinedItem = InsertTreeItem(u"Predefined", nullptr, CRSITEM_GROUP, 0, nullptr);
    FillPredefined();
    m_favoritesItem = InsertTreeItem(u"Favorites", nullptr, CRSITEM_GROUP, 0, nullptr);
    LoadFavorites();
    FillFavorites();
    m_customItem = InsertTreeItem(u"Custom", nullptr, CRSITEM_GROUP, 0, nullptr);
    FillCustom();
    // Needs the loaded favorites, because a system found there is not added to the custom branch
    // again.
    AddCurrentToCustom();
    m_tree->setUpdatesEnabled(true);
    // Connected only after the branches are filled, so filling does not run OnSelChanged, but
    // before the current system is selected, so that selection is handled like one made by the
    // user.
    QObject::connect(m_tree, &QTreeWidget::itemSelectionChanged, m_tree, [this] { OnSelChanged(); });

    SelectCurrentSystem();

    CheckRadioButton(GetSafeHwnd(), IDC_CARTESIAN, IDC_PROJECTED, m_calibration.m_UseCoordSys == 1 ? IDC_PROJECTED : IDC_CARTESIAN);
    for (CComboBox* axis : {&m_xAxis, &m_yAxis}) {
        axis->AddString(u"Linear");
        axis->AddString(u"Logarithmic");
    }
    // AddString returns the position the sorted box chose, and the code is attached to that entry
    // at once. From then on units are found by item data and not by position, as the loop below
    // does for the current unit.
    for (int code = 0; code < 15; ++code) m_units.SetItemData(m_units.AddString(kUnitNames[code]), static_cast<DWORD_PTR>(code));
    for (int i = 0; i < m_units.GetCount(); ++i)
        if (m_units.GetItemData(i) == static_cast<DWORD_PTR>(m_calibration.GetCalibUnits())) m_units.SetCurSel(i);
    m_xAxis.SetCurSel(m_calibration.m_XAxisType);
    m_yAxis.SetCurSel(m_calibration.m_YAxisType);
    UpdateSpaceType();
    InitResizing(true, true, 0x2040000);
    // FALSE tells the dialog framework to leave the focus alone, since UpdateSpaceType gives it to
    // the tree when a projected system is in use.
    return FALSE;
}

// Turns an item into its record, or null when there is no item, no valid position, or a record
// that belongs to another item. The result points into m_records and is good only until the next
// item is inserted.
const CRSTreeItemData* CCRSSelectDlg::Record(QTreeWidgetItem* item) const
{
    if (!item) return nullptr;
    bool ok = false;
    const int at = item->data(0, Qt::UserRole).toInt(&ok);
    if (!ok || at < 0 || at >= static_cast<int>(m_records.size())) return nullptr;
    const CRSTreeItemData& r = m_records[static_cast<std::size_t>(at)];
    return r.item == item ? &r : nullptr;
}

bool CCRSSelectDlg::HasFlag(QTreeWidgetItem* item, std::int32_t flag) const
{
    const CRSTreeItemData* r = Record(item);
    return r && (r->flags & flag) != 0;
}

const gcs::CSDef* CCRSSelectDlg::GetItemSystem(QTreeWidgetItem* item) const
{
    const CRSTreeItemData* r = Record(item);
    // The flag is tested and not the pointer, because a group's record can hold a system too: the
    // one whose path first created the group.
    if (!r || (r->flags & CRSITEM_SYSTEM) == 0) return nullptr;
    // Predefined records are made with a null system, so the library's list is asked by index each
    // time.
    if (r->flags & CRSITEM_PREDEFINED) return gcs::GCSKnownSystemsList::Instance().Enum(r->index);
    return r->system;
}

QTreeWidgetItem* CCRSSelectDlg::InsertTreeItem(const CString& name, QTreeWidgetItem* parent, std::int32_t flags,
                                               int index, const gcs::CSDef* system)
{
    Passert(!name.IsEmpty());
    return InsertTreeItem(ToQ(name), parent, flags, index, system);
}

QTreeWidgetItem* CCRSSelectDlg::InsertTreeItem(const QString& text, QTreeWidgetItem* parent, std::int32_t flags,
                                               int index, const gcs::CSDef* system)
{
    Passert(!text.isEmpty());
    // The record's position goes in before the item joins the tree, which
    // would otherwise tell its view of the change.
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, Qt::UserRole, static_cast<int>(m_records.size()));
    // The item was given the vector's size as its position just above, so this push must follow
    // with no other record added in between.
    m_records.push_back({flags, index, system, item});
    // Children are placed in sorted order, while top-level branches keep the order in which they
    // were added.
    if (parent) parent->insertChild(SortedPosition(parent, text), item);
    else m_tree->addTopLevelItem(item);
    return item;
}

// Splits a name at its bars, finds or creates a group for each piece but the last, and adds the
// last as the leaf. "World|UTM|Zone 10" gives the groups World and UTM below the parent and the
// leaf "Zone 10". Empty pieces are dropped, and a name with nothing left gets a default text,
// since an item's text must not be empty.
QTreeWidgetItem* CCRSSelectDlg::InsertSystemPath(const CString& fullName, std::int32_t leafFlags, int index,
                                                 const gcs::CSDef* system, QTreeWidgetItem* parent)
{
    QStringList pieces = ToQ(fullName).split(u'|', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) pieces.push_back(QStringLiteral("Custom Projection"));
    QTreeWidgetItem* node = parent;
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        // Children are sorted without regard to case: the exact text stands
        // among the run of those equal to it but for case.
        const QString& text = pieces[i];
        // Groups are remembered by parent and exact text, which spares a search for each system
        // sharing a path. The reference remains usable after InsertTreeItem because that method
        // does not touch m_groups.
        QTreeWidgetItem*& group = m_groups[node][text];
        if (!group) {
            // Walks back from the end of the run of names that differ only in case and stops at
            // the first different one. "UTM" and "Utm" therefore become separate groups that stand
            // next to each other.
            for (int c = SortedPosition(node, text) - 1; c >= 0 && !group; --c) {
                const QString t = node->child(c)->text(0);
                if (QString::compare(t, text, Qt::CaseInsensitive) != 0) break;
                if (t == text) group = node->child(c);
            }
            if (!group) group = InsertTreeItem(text, node, CRSITEM_GROUP, 0, system);
        }
        node = group;
    }
    return InsertTreeItem(pieces.back(), node, leafFlags, index, system);
}

void CCRSSelectDlg::FillPredefined()
{
    // The root is filled apart from the tree, which then takes the whole
    // branch at once instead of telling its view of every item.
    ClearBranch(m_predefinedItem);
    const int at = m_tree->indexOfTopLevelItem(m_predefinedItem);
    if (at >= 0) m_tree->takeTopLevelItem(at);
    const gcs::GCSKnownSystemsList& known = gcs::GCSKnownSystemsList::Instance();
    for (int i = known.First(); i <= known.Last(); ++i) {
        const gcs::CSDef* cs = known.Enum(i);
        Passert(cs);
        // User coordinate systems are not offered. The index i still counts them, so the position
        // stored in a record remains valid for Enum.
        if (cs->Type() == gcs::CS_TYPE_UCS) continue;
        InsertSystemPath(cs->GetName(), CRSITEM_SYSTEM | CRSITEM_PREDEFINED, i, nullptr, m_predefinedItem);
    }
    // Puts the branch back where it was taken from, so that it keeps its place among the top-level
    // items.
    if (at >= 0) m_tree->insertTopLevelItem(at, m_predefinedItem);
}

// Removes everything below the root but keeps the root itself. The records and the group entries
// of each node are dropped before the items are deleted, so neither m_records nor m_groups is left
// with a pointer to a deleted item. Emptied records are not reused, because the positions stored
// in the remaining items must not shift.
void CCRSSelectDlg::ClearBranch(QTreeWidgetItem* root)
{
    // The records of the removed items stay, pointing nowhere.
    std::vector<QTreeWidgetItem*> stack(1, root);
    while (!stack.empty()) {
        QTreeWidgetItem* node = stack.back();
        stack.pop_back();
        // This covers the root as well, whose entry names groups that are about to be deleted.
        m_groups.erase(node);
        for (int c = 0; c < node->childCount(); ++c) {
            QTreeWidgetItem* child = node->child(c);
            bool ok = false;
            const int at = child->data(0, Qt::UserRole).toInt(&ok);
            if (ok && at >= 0 && at < static_cast<int>(m_records.size())) m_records[static_cast<std::size_t>(at)] = {};
            stack.push_back(child);
        }
    }
    qDeleteAll(root->takeChildren());
}

// Rebuilds a branch from its list. The records point at the list's own systems, so the branch has
// to be filled again, or the record updated, whenever an entry is removed or replaced.
void CCRSSelectDlg::FillList(QTreeWidgetItem* root, const gcs::CSList& list, std::int32_t leafFlags)
{
    ClearBranch(root);
    for (int i = list.First(); i <= list.Last(); ++i) {
        const gcs::CSDef* cs = list.Enum(i);
        Passert(cs);
        InsertSystemPath(cs->GetName(), leafFlags, i, cs, root);
    }
    m_tree->viewport()->update();
}

void CCRSSelectDlg::FillFavorites()
{
    FillList(m_favoritesItem, m_favorites, CRSITEM_SYSTEM | CRSITEM_FAVORITE);
}

void CCRSSelectDlg::FillCustom()
{
    FillList(m_customItem, m_custom, CRSITEM_SYSTEM | CRSITEM_CUSTOM);
}

void CCRSSelectDlg::LoadFavorites()
{
    m_favorites.Flush();
    std::error_code ec;
    // A missing file is no error and simply leaves no favorites loaded. The error code overload
    // keeps a failing check from throwing, and such a failure is treated the same way.
    if (!std::filesystem::exists(m_favoritesPath.ToUtf8(), ec)) return;
    shr::GString why;
    if (!m_favorites.Load(m_favoritesPath, true, &why)) {
        shr::g_Logger.Send(shr::LOG_ERROR, why);
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_LOAD_FAVORITES_FAILED), nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    }
}

bool CCRSSelectDlg::SaveFavorites()
{
    shr::GString why;
    std::error_code ec;
    // The folder may not exist yet. A failure here is not reported by itself, because the save
    // that follows then fails and shows its own reason.
    std::filesystem::create_directories(std::filesystem::path(m_favoritesPath.ToUtf8()).parent_path(), ec);
    if (m_favorites.Save(m_favoritesPath, &why)) return true;
    plotix_err::CErrorReporter::Instance().ErrorMsg(
        plotix_err::FmtMsg(u"Failed to save projection favorites to file %s.\n%s", m_favoritesPath, why), nullptr,
        plotix_err::SourceName(__FILE__), __LINE__);
    return false;
}

// Gives the calibration's system a place in the tree when it is neither predefined nor a favorite,
// so that SelectCurrentSystem has an item to find. FindSystem returns 0 when nothing matches. The
// list gets a clone, so later changes to the calibration do not reach it.
void CCRSSelectDlg::AddCurrentToCustom()
{
    if (m_calibration.m_UseCoordSys != 1) return;
    const gcs::GCSDef& current = m_calibration.GetProjCalib().GetGCSDef();
    if (gcs::GCSKnownSystemsList::Instance().FindSystem(current, true, false) != 0 ||
        m_favorites.FindSystem(current, true, false) != 0)
        return;
    m_custom.Add(current.Clone());
    FillCustom();
}

// Finds the item for a system, preferring a favorite to a predefined entry and that to a custom
// one. A match in a list whose item is absent does not end the search: a known user coordinate
// system, for example, has no item in the tree and the custom list is tried next.
QTreeWidgetItem* CCRSSelectDlg::FindSystemItem(const gcs::CSDef& system) const
{
    const int favorite = m_favorites.FindSystem(system, true, false);
    const int known = gcs::GCSKnownSystemsList::Instance().FindSystem(system, true, false);
    const int custom = m_custom.FindSystem(system, true, false);
    auto find = [this](auto match) -> QTreeWidgetItem* {
        // Records emptied by ClearBranch have no item and are passed over.
        for (const CRSTreeItemData& r : m_records)
            if (r.item && (r.flags & CRSITEM_SYSTEM) && match(r)) return r.item;
        return nullptr;
    };
    if (favorite)
        if (QTreeWidgetItem* item = find([&](const CRSTreeItemData& r) {
                // List-owned systems are compared by pointer, while predefined ones are compared
                // by index because their records hold no pointer.
                return (r.flags & CRSITEM_FAVORITE) && r.system == m_favorites.Enum(favorite);
            }))
            return item;
    if (known)
        if (QTreeWidgetItem* item =
                find([&](const CRSTreeItemData& r) { return (r.flags & CRSITEM_PREDEFINED) && r.index == known; }))
            return item;
    if (custom)
        return find([&](const CRSTreeItemData& r) { return (r.flags & CRSITEM_CUSTOM) && r.system == m_custom.Enum(custom); });
    return nullptr;
}

void CCRSSelectDlg::SelectCurrentSystem()
{
    const gcs::GCSDef& def = m_calibration.GetProjCalib().GetGCSDef();
    // Without both a conversion target for the datum and a projection there is no complete system
    // to look up, and the tree stays without a selection.
    if (!def.GetDatum().GetConversionTarget() || !def.GetProjection()) return;
    if (QTreeWidgetItem* item = FindSystemItem(def)) SelectItem(item);
}

void CCRSSelectDlg::SelectItem(QTreeWidgetItem* item)
{
    if (!item) {
        m_tree->clearSelection();
        m_tree->setCurrentItem(nullptr);
        return;
    }
    m_tree->setCurrentItem(item);
    item->setSelected(true);
    m_tree->scrollToItem(item);
}

QTreeWidgetItem* CCRSSelectDlg::SelectedItem() const
{
    const QList<QTreeWidgetItem*> selected = m_tree ? m_tree->selectedItems() : QList<QTreeWidgetItem*>();
    return selected.isEmpty() ? nullptr : selected.front();
}

// Switches the controls between the two kinds of space. Cartesian settings can always be accepted,
// so OK is enabled outright; in projected mode it depends on the selection.
void CCRSSelectDlg::UpdateSpaceType()
{
    const int type = m_calibration.m_UseCoordSys;
    Passert(type == 0 || type == 1);
    const bool projected = type == 1;
    for (int id : {IDC_X_AXIS, IDC_Y_AXIS, IDC_UNITS}) EnableControl(id, !projected);
    for (int id : {IDC_NEW, IDC_MODIFY, IDC_ADD_FAVORITE, IDC_REMOVE_FAVORITE}) EnableControl(id, projected);
    m_tree->setEnabled(projected);
    if (!projected) {
        EnableControl(IDOK, true);
        return;
    }
    // The tree must be enabled before it can take the focus. OnSelChanged then corrects the
    // buttons that were all enabled above, according to the selected item.
    m_tree->setFocus();
    OnSelChanged();
}

// Copies the selected system into the calibration and sets the buttons to suit the item. Selecting
// a group leaves the previously copied system in place but disables OK, New and Modify. Add is
// offered for systems that are not favorites yet, Remove for favorites only.
void CCRSSelectDlg::OnSelChanged()
{
    QTreeWidgetItem* item = SelectedItem();
    if (!item) {
        for (int id : {int(IDC_NEW), int(IDC_MODIFY), int(IDC_ADD_FAVORITE), int(IDC_REMOVE_FAVORITE), int(IDOK)}) EnableControl(id, false);
    } else {
        const gcs::CSDef* cs = GetItemSystem(item);
        // The type check is what makes the cast valid; a system of another type is not copied.
        if (cs && cs->Type() == gcs::CS_TYPE_GCS) m_calibration.GetProjCalib().SetGCSDef(static_cast<const gcs::GCSDef&>(*cs));
        const bool group = IsGroupItem(item);
        for (int id : {int(IDOK), int(IDC_NEW), int(IDC_MODIFY)}) EnableControl(id, !group);
        EnableControl(IDC_ADD_FAVORITE, IsSystemItem(item) && !IsFavoriteItem(item));
        EnableControl(IDC_REMOVE_FAVORITE, IsFavoriteItem(item));
    }
    UpdateDescription();
}

// The text comes from the calibration and not from the tree, so call this after the calibration's
// system has been set.
void CCRSSelectDlg::UpdateDescription()
{
    if (CWnd* edit = GetDlgItem(IDC_DESCRIPTION)) edit->SetWindowText(m_calibration.GetProjCalib().GetReportText());
}

void CCRSSelectDlg::OnCartesian()
{
    m_calibration.m_UseCoordSys = 0;
    UpdateSpaceType();
}

void CCRSSelectDlg::OnProjected()
{
    m_calibration.m_UseCoordSys = 1;
    UpdateSpaceType();
}

void CCRSSelectDlg::OnXAxis()
{
    const int sel = m_xAxis.GetCurSel();
    // GetCurSel returns -1 when nothing is selected; only the two known types are stored.
    if (sel == AXIS_LINEAR || sel == AXIS_LOGARITHMIC) m_calibration.m_XAxisType = sel;
}

void CCRSSelectDlg::OnYAxis()
{
    const int sel = m_yAxis.GetCurSel();
    if (sel == AXIS_LINEAR || sel == AXIS_LOGARITHMIC) m_calibration.m_YAxisType = sel;
}

void CCRSSelectDlg::OnUnits()
{
    // The user's choice of units is the copy's.
    const int sel = m_units.GetCurSel();
    if (sel >= 0) m_calibration.SetCalibUnits(static_cast<int>(m_units.GetItemData(sel)));
}

// Opens the definition dialog on the calibration's current system. Returns false on anything but
// OK, with the output left untouched.
bool CCRSSelectDlg::RunDefine(gcs::GCSDef& out)
{
    CRSDefineDlg dlg(&m_calibration.GetProjCalib(), this);
    if (dlg.DoModal() != IDOK) return false;
    out = dlg.m_gcsDef;
    return true;
}

// Takes a newly defined system into the calibration and into the custom list. Only the new leaf is
// inserted, so the other custom items and their records stay valid. The position returned by Add
// serves as the record's index, which OnModify later uses to replace the entry.
void CCRSSelectDlg::AddCustomFromDefine()
{
    gcs::GCSDef def;
    if (!RunDefine(def)) return;
    CProjectionCalibObj& part = m_calibration.GetProjCalib();
    part.SetGCSDef(def);
    const int pos = m_custom.Add(part.GetGCSDef().Clone());
    QTreeWidgetItem* leaf =
        InsertSystemPath(part.GetGCSDef().GetName(), CRSITEM_SYSTEM | CRSITEM_CUSTOM, pos, m_custom.Enum(pos), m_customItem);
    SelectItem(leaf);
    OnSelChanged();
}

void CCRSSelectDlg::OnNew()
{
    AddCustomFromDefine();
}

void CCRSSelectDlg::OnModify()
{
    QTreeWidgetItem* item = SelectedItem();
    if (!item) return;
    // Predefined systems belong to the library and are not changed; the edited definition becomes
    // a new custom entry instead.
    if (IsPredefinedItem(item)) {
        AddCustomFromDefine();
        return;
    }
    gcs::GCSDef def;
    if (!RunDefine(def)) return;
    CProjectionCalibObj& part = m_calibration.GetProjCalib();
    // Has to be compared before SetGCSDef, which overwrites the old name in the calibration.
    const bool renamed = part.GetDisplayName() != def.GetName();
    part.SetGCSDef(def);
    const CRSTreeItemData* record = Record(item);
    Passert(record != nullptr);
    // Record gives read-only access, so the same position is used again for a reference that can
    // be changed. The assertion above has confirmed that the position is valid.
    CRSTreeItemData& r = m_records[static_cast<std::size_t>(item->data(0, Qt::UserRole).toInt())];
    if (r.flags & CRSITEM_FAVORITE) {
        m_favorites.Replace(r.index, def.Clone());
        // Replace puts a new object in the list, so the record must take its address; the old one
        // would no longer name the list's entry. The custom case below does the same but writes no
        // file.
        r.system = m_favorites.Enum(r.index);
        SaveFavorites();
    } else if (r.flags & CRSITEM_CUSTOM) {
        m_custom.Replace(r.index, def.Clone());
        r.system = m_custom.Enum(r.index);
    } else {
        Passert(false);
    }
    if (renamed) {
        item->setText(0, ToQ(part.GetDisplayName()));
        if (QTreeWidgetItem* parent = item->parent()) {
            // Read before the removal, which takes the item out of the selection. The item is
            // moved and not just relabeled because SortedPosition needs the children to stay in
            // order.
            const bool selected = item->isSelected();
            parent->removeChild(item);
            parent->insertChild(SortedPosition(parent, item->text(0)), item);
            if (selected) SelectItem(item);
        }
        m_tree->scrollToItem(item);
    }
    UpdateDescription();
}

// Adds a copy of the selected system to the favorites under its short name, so that it stands
// directly in the Favorites branch and not under the groups of its original path. Groups and
// existing favorites are ignored. The selected item lies in another branch and therefore survives
// the rebuild.
void CCRSSelectDlg::OnAddToFavorites()
{
    QTreeWidgetItem* item = SelectedItem();
    if (!item || !IsSystemItem(item) || IsFavoriteItem(item)) return;
    const gcs::CSDef* cs = GetItemSystem(item);
    Passert(cs);
    std::unique_ptr<gcs::CSDef> copy = cs->Clone();
    copy->SetName(ShortSystemName(cs->GetName()));
    m_favorites.Add(std::move(copy));
    m_tree->viewport()->update();
    SaveFavorites();
    FillFavorites();
}

void CCRSSelectDlg::OnRemoveFromFavorites()
{
    QTreeWidgetItem* item = SelectedItem();
    Passert(IsFavoriteItem(item));
    const gcs::CSDef* cs = GetItemSystem(item);
    for (int i = m_favorites.First(); i <= m_favorites.Last(); ++i) {
        // The entry is identified by the address of its system, so two favorites with equal names
        // or contents are not confused.
        if (m_favorites.Enum(i) != cs) continue;
        m_favorites.Remove(i);
        SaveFavorites();
        // The rebuild drops the removed item and gives the remaining ones records with current
        // list positions. The loop ends here because the list it was walking has changed.
        FillFavorites();
        return;
    }
}
