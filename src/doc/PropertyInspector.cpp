/*
 * Applies edits made in property rows to the selected objects and checks the entered values. A row
 * change is noted by id, and ApplyWithUndo later opens an undo step, runs the section's Apply
 * through ApplyChanges and repaints the views. Apply reads rows through the checking helpers. A
 * refused value leaves by exception, so code after a check can rely on the value being accepted.
 * Lengths pass between the spinner's logical units, the page unit shown and millionths of an inch.
 * The installed pane and the auto-update switch are process-wide state.
 */
#include "PropertyInspector.h"

#include "doc/DocHooks.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "doc/undo/Undo.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <mfc/Exceptions.h>
#include <vtpi/PageUnits.h>

#include <QString>

#include <cstdio>

#include <algorithm>
#include <cmath>

namespace {
// Not owned: replacing the pointer deletes nothing, and it is null until a pane is installed.
CPropertyInspector* g_inspector = nullptr;
bool g_autoUpdate = true;
}  // namespace

void SetPropertyInspector(CPropertyInspector* inspector) { g_inspector = inspector; }
CPropertyInspector* GetPropertyInspector() { return g_inspector; }

namespace {

// Centimetres to inches as the width and size rows convert them.
constexpr double kInchesPerCentimetre = 0.3937;
constexpr double kCentimetresPerInch = 2.540005;

// A page-unit length row's number, at most `inches` (in the unit shown),
// as millionths of an inch.
double PageLength(CPISection& section, vtpi::COptionTreeItem* row, double inches)
{
    // A row that is no spinner counts as 0, which passes the range check and gives a length of 0.
    auto* spin = dynamic_cast<vtpi::COptionTreeItemSpinner*>(row);
    const bool centimetres = GetPageUnits() == 2;
    double value = spin ? CPISection::PageSpinValue(*spin) : 0.0;
    // The check runs in the unit shown, before the conversion, so the limits in a refusal match
    // what the user typed. Half an inch is checked as 1.2700025 cm, which then converts to about
    // 0.49999998 inch.
    section.CheckRange(row, value, 0.0, centimetres ? inches * kCentimetresPerInch : inches);
    if (centimetres) value *= kInchesPerCentimetre;
    return value * 1000000.0;
}

}  // namespace

bool GetInspectorAutoUpdate() { return g_autoUpdate; }
void SetInspectorAutoUpdate(bool on) { g_autoUpdate = on; }

// Gives useful answers inside Apply because ApplyChanges clears the list only afterwards. After
// SetDirty alone it is false for every id although the section will still apply.
bool CPISection::HasChanged(UINT controlId) const
{
    return std::find(m_ChangedIds.begin(), m_ChangedIds.end(), controlId) != m_ChangedIds.end();
}

void CPISection::SetChanged(UINT controlId)
{
    m_ChangedIds.push_back(controlId);
    m_bChanged = true;
}

void CPISection::ApplyChanges(CUndo* step)
{
    if (!m_bChanged) return;
    if (step) step->SetFlags(step->GetFlags() | CUndo::FLAG_PROPERTY_SECTION);
    // If a check inside Apply throws, the two lines below are skipped: the ids and the flag stay,
    // and the section still counts as changed.
    Apply(step);
    m_ChangedIds.clear();
    m_bChanged = false;
}

void CPISection::ApplyWithUndo(int undoCode)
{
    // With auto update off, the changes stay pending until something calls ApplyChanges.
    if (!GetInspectorAutoUpdate()) return;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc) {
        ApplyChanges(nullptr);
        return;
    }
    IDocViewHooks* hooks = GetDocViewHooks();
    CPlotixView* view = hooks ? hooks->GetCurrentView() : nullptr;
    CRect extents;
    if (undoCode == UNDO_PROPERTIES && m_pObjects && ChangesObjectsAlone()) {
        // One walk over the list takes each selected object's state, changes
        // it and gathers the extents: the step is opened without its list so
        // that it does not walk the selection first.
        SelectionWalk walk;
        walk.step = doc->AddUndo(undoCode, nullptr, view, nullptr);
        // The walk is a local, so the member pointing to it must be cleared on every way out,
        // including the exception of a refused value. Otherwise a later ForEachSelected would use
        // a dead object.
        struct Reset {
            SelectionWalk*& walk;
            ~Reset() { walk = nullptr; }
        } reset{m_pWalk};
        m_pWalk = &walk;
        ApplyChanges(walk.step);
        // No walk means Apply touched no object through ForEachSelected, but the step still needs
        // the states. After one walk its extents are current; after several, those of the first
        // may be outdated and the list is measured again.
        if (walk.runs == 0 && walk.step)
            extents = walk.step->ChangeSelected(*m_pObjects, [](CDrawObject&) {});  // the states alone
        else if (walk.runs == 1)
            extents = walk.extents;
        else
            m_pObjects->GetExtents(extents);
    } else {
        // The step is opened with the list before Apply runs, as the argument is evaluated first;
        // the extents are taken after the changes.
        ApplyChanges(doc->AddUndo(undoCode, m_pObjects, view, nullptr));
        if (m_pObjects) m_pObjects->GetExtents(extents);
    }
    // The views get the address of a local rectangle, valid only during this call.
    doc->UpdateAllViews(nullptr, reinterpret_cast<LPARAM>(&extents), m_pTree);
}

// Needs m_pWalk and m_pObjects set, as ForEachSelected ensures. Later walks are counted too, which
// is how ApplyWithUndo learns that the first extents no longer suffice.
bool CPISection::WalkSelection(const std::function<void(CDrawObject&)>& fn) const
{
    SelectionWalk& walk = *m_pWalk;
    if (walk.runs++ > 0) return false;
    walk.extents = walk.step ? walk.step->ChangeSelected(*m_pObjects, fn) : m_pObjects->ChangeSelected(fn);
    return true;
}

void CPISection::RefuseRow(vtpi::COptionTreeItem* row, const CString& message)
{
    // an open list closes before the message shows
    if (vtpi::COptionTreeItem* focused = m_pTree ? m_pTree->GetFocusedItem() : nullptr;
        focused && focused->GetItemType() == vtpi::OT_ITEM_COMBOBOX)
        focused->OnCommit();
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    // Must come before the throw, and after the commit above, which could otherwise leave the
    // refused value in the row.
    if (row) row->RestoreOldValue();
    AfxThrowUserException();
}

void CPISection::AcceptRow(vtpi::COptionTreeItem* row, bool store)
{
    if (store && row) row->StoreOldValue();
}

void CPISection::CheckRowFound(bool found)
{
    // The local exists only to give the assertion its text, "item != nullptr"; the address itself
    // is never used.
    const void* item = found ? &found : nullptr;
    Passert(item != nullptr);
}

void CPISection::CheckRange(vtpi::COptionTreeItem* row, double value, double minimum, double maximum, bool store)
{
    // Written as a negated condition so that a NaN, which fails every comparison, is refused. The
    // one-sided checks below do the same.
    if (!(value >= minimum && value <= maximum)) RefuseRow(row, plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, minimum, maximum));
    AcceptRow(row, store);
}

void CPISection::CheckBelow(vtpi::COptionTreeItem* row, double value, double limit, bool store)
{
    if (!(value < limit)) RefuseRow(row, plotix_err::FmtMsg(plotix_err::MSG_VALUE_BELOW, limit));
    AcceptRow(row, store);
}

void CPISection::CheckAbove(vtpi::COptionTreeItem* row, double value, double limit, bool store)
{
    if (!(value > limit)) RefuseRow(row, plotix_err::FmtMsg(plotix_err::MSG_VALUE_ABOVE, limit));
    AcceptRow(row, store);
}

void CPISection::CheckAtMost(vtpi::COptionTreeItem* row, double value, double limit, bool store)
{
    if (!(value <= limit)) RefuseRow(row, plotix_err::FmtMsg(plotix_err::MSG_VALUE_MAX, limit));
    AcceptRow(row, store);
}

void CPISection::CheckAtLeast(vtpi::COptionTreeItem* row, double value, double limit, bool store)
{
    if (!(value >= limit)) RefuseRow(row, plotix_err::FmtMsg(plotix_err::MSG_VALUE_MIN, limit));
    AcceptRow(row, store);
}

double CPISection::CheckNumber(vtpi::COptionTreeItem* row, const CString& text, bool store)
{
    // as "%lf" reads: blanks, then a number; what follows it does not count
    const std::string narrow = QString::fromUtf16(text.GetString()).toStdString();
    double value = 0;
    // "12 cm" gives 12, while "cm" or an empty text is refused.
    if (std::sscanf(narrow.c_str(), "%lf", &value) != 1) RefuseRow(row, plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, u""));
    AcceptRow(row, store);
    return value;
}

void CPISection::CheckNotEqual(vtpi::COptionTreeItem* row, double value, double other, bool store)
{
    if (value == other) RefuseRow(row, plotix_err::FmtMsg(plotix_err::MSG_VALUES_EQUAL));
    AcceptRow(row, store);
}

double CPISection::PIGetPercent(vtpi::COptionTreeItem* row)
{
    double percent = 100.0;
    if (auto* spin = dynamic_cast<vtpi::COptionTreeItemSpinner*>(row)) percent = spin->GetValue();
    CheckRange(row, percent, 0.0, 100.0, true);
    return percent;
}

LONG CPISection::GetPageWidth(vtpi::COptionTreeItem* row)
{
    // Rounding absorbs the small loss of the centimetre factors: the largest width, 1.2700025 cm,
    // comes to about 499999.98 and is stored as 500000.
    return static_cast<LONG>(RoundHalfAwayFromZero(PageLength(*this, row, 0.5)));
}

LONG CPISection::GetPageSize(vtpi::COptionTreeItem* row) { return static_cast<LONG>(PageLength(*this, row, 4.0)); }

// Neighbouring bytes can share a percentage: 127 and 128 both show as 50, and OpacityByte turns 50
// into 127.
double CPISection::OpacityPercent(BYTE alpha) { return RoundHalfAwayFromZero(alpha * 100.0 / 255.0); }

BYTE CPISection::OpacityByte(double percent)
{
    // Clamping first keeps the result within 0 to 255, the range the cast can hold.
    return static_cast<BYTE>(std::clamp(percent, 0.0, 100.0) * 255.0 / 100.0);
}

double CPISection::PageSpinValue(const vtpi::COptionTreeItemSpinner& spin)
{
    // the spinner holds its logical units and shows the page unit
    const double perPageUnit = vtpi::GetLogPerInch() / (vtpi::GetPageUnits() == 2 ? 2.54 : 1.0);
    // With 1000 logical units per inch and centimetres shown, one page unit is about 393.7 units,
    // so a spinner value of 500 reads as 1.27. A density of zero gives 0 instead of a division by
    // zero.
    return perPageUnit > 0 ? spin.GetValue() / perPageUnit : 0.0;
}

double CPISection::PageSpinUnits(double millionths) { return millionths * vtpi::GetLogPerInch() / 1000000.0; }
