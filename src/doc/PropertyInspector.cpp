#include "PropertyInspector.h"

#include "doc/undo/Undo.h"

#include <algorithm>

namespace {
CPropertyInspector* g_inspector = nullptr;
bool g_autoUpdate = true;
}  // namespace

void SetPropertyInspector(CPropertyInspector* inspector) { g_inspector = inspector; }
CPropertyInspector* GetPropertyInspector() { return g_inspector; }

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
