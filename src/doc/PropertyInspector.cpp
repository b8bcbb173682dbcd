#include "PropertyInspector.h"

#include "doc/GlobalOptions.h"
#include "doc/Units.h"
#include "doc/undo/Undo.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Messages.h>
#include <vtpi/PageUnits.h>

#include <algorithm>
#include <cmath>

namespace {
CPropertyInspector* g_inspector = nullptr;
bool g_autoUpdate = true;
}  // namespace

void SetPropertyInspector(CPropertyInspector* inspector) { g_inspector = inspector; }
CPropertyInspector* GetPropertyInspector() { return g_inspector; }

namespace {

bool Refuse(const CString& message)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    return false;
}

// Centimetres to inches as the width and size rows convert them.
constexpr double kInchesPerCentimetre = 0.3937;
constexpr double kCentimetresPerInch = 2.540005;

}  // namespace

bool GetInspectorAutoUpdate() { return g_autoUpdate; }
void SetInspectorAutoUpdate(bool on) { g_autoUpdate = on; }

bool CPISection::HasChanged(UINT controlId) const
{
    return std::find(m_ChangedIds.begin(), m_ChangedIds.end(), controlId) != m_ChangedIds.end();
}

void CPISection::SetChanged(UINT controlId)
{
    if (!HasChanged(controlId)) m_ChangedIds.push_back(controlId);
    m_bChanged = true;
}

void CPISection::ApplyChanges(CUndo* step)
{
    if (!m_bChanged) return;
    if (step) step->SetFlags(step->GetFlags() | CUndo::FLAG_PROPERTY_SECTION);
    Apply(step);
    m_ChangedIds.clear();
    m_bChanged = false;
}

bool CPISection::CheckRange(double value, double minimum, double maximum)
{
    return value >= minimum && value <= maximum ? true : Refuse(plotix_err::FmtMsg(5225, minimum, maximum));
}

bool CPISection::CheckBelow(double value, double limit)
{
    return value < limit ? true : Refuse(plotix_err::FmtMsg(5229, limit));
}

bool CPISection::CheckAbove(double value, double limit)
{
    return value > limit ? true : Refuse(plotix_err::FmtMsg(5227, limit));
}

bool CPISection::PIGetPercent(vtpi::COptionTreeItem* row, double& percent)
{
    percent = 100.0;
    if (auto* spin = dynamic_cast<vtpi::COptionTreeItemSpinner*>(row)) percent = spin->GetValue();
    return CheckRange(percent, 0.0, 100.0);
}

bool CPISection::GetPageWidth(vtpi::COptionTreeItem* row, LONG& width)
{
    auto* spin = dynamic_cast<vtpi::COptionTreeItemSpinner*>(row);
    if (!spin) return false;
    const bool centimetres = GetPageUnits() == 2;
    double value = PageSpinValue(*spin);
    const double limit = centimetres ? 0.5 * kCentimetresPerInch : 0.5;
    if (!CheckRange(value, 0.0, limit)) return false;
    if (centimetres) value *= kInchesPerCentimetre;
    width = static_cast<LONG>(RoundHalfAwayFromZero(value * 1000000.0));
    return true;
}

double CPISection::OpacityPercent(BYTE alpha) { return RoundHalfAwayFromZero(alpha * 100.0 / 255.0); }

BYTE CPISection::OpacityByte(double percent)
{
    return static_cast<BYTE>(std::clamp(percent, 0.0, 100.0) * 255.0 / 100.0);
}

double CPISection::PageSpinValue(const vtpi::COptionTreeItemSpinner& spin)
{
    // the spinner holds its logical units and shows the page unit
    const double perPageUnit = vtpi::GetLogPerInch() / (vtpi::GetPageUnits() == 2 ? 2.54 : 1.0);
    return perPageUnit > 0 ? spin.GetValue() / perPageUnit : 0.0;
}

double CPISection::PageSpinUnits(double millionths) { return millionths * vtpi::GetLogPerInch() / 1000000.0; }
