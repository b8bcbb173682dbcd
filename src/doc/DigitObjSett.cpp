/*
 * Holds the values a new object starts with and hands them over. NextAutoID writes the next ID
 * into the primary slot of m_DataList, ApplyDataToObject copies the whole list into the object,
 * and the label methods belong after that because a label needs a value in the object. The list
 * must be sized to the document's fields beforehand, as the primary slot is looked up through the
 * current document.
 */
#include "DigitObjSett.h"

#include "objects/DrawObject.h"
#include "objects/LabelRebuild.h"
#include "objects/Services.h"

#include <mfc/Format.h>
#include <plotix_err/ErrorReporter.h>

#include "PlotixDoc.h"

void CDigitObjSett::SetDataCount(int count)
{
    const std::size_t iSize = static_cast<std::size_t>(count < 0 ? 0 : count);
    m_DataList.assign(iSize, CString());
    Passert(static_cast<size_t>(m_DataList.size()) == iSize);
}

void CDigitObjSett::ResizeData(int count)
{
    const std::size_t iSize = static_cast<std::size_t>(count < 0 ? 0 : count);
    m_DataList.resize(iSize);
    Passert(static_cast<size_t>(m_DataList.size()) == iSize);
}

CString CDigitObjSett::GetDataValue(int index) const
{
    return index >= 0 && index < GetDataCount() ? m_DataList[static_cast<std::size_t>(index)] : CString();
}

void CDigitObjSett::SetDataValue(int index, const CString& value)
{
    if (index >= 0 && index < GetDataCount()) m_DataList[static_cast<std::size_t>(index)] = value;
}

int CDigitObjSett::PrimaryIndex() const
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    const int primary = doc ? doc->GetPrimaryIdField() : 0;
    // No fields (-1) and no document both end at slot 0, so the list still needs at least one
    // value for the callers that index it directly.
    return primary < 0 ? 0 : primary;
}

CString CDigitObjSett::GetPrimaryValue() const
{
    const int iPrimaryPos = PrimaryIndex();
    Passert(iPrimaryPos < GetDataCount());
    return m_DataList[static_cast<std::size_t>(iPrimaryPos)];
}

void CDigitObjSett::ClearPrimaryValue() { SetDataValue(PrimaryIndex(), CString()); }

bool CDigitObjSett::NextAutoID(bool restart)
{
    // With the default settings a restart gives "A0Z", the next call "A1Z" and so on to "A10Z";
    // then 11 is past 10 and the run ends without moving m_CurrentValue.
    const double candidate = restart ? m_CurrentValue : m_CurrentValue + m_Increment;
    const int iPrimaryPos = PrimaryIndex();
    Passert(iPrimaryPos < GetDataCount());
    // A negative increment counts down, so the ending value is then a lower bound; an increment of
    // 0 is tested the same way.
    if ((m_Increment > 0 && candidate > m_EndValue) || (m_Increment <= 0 && candidate < m_EndValue)) {
        m_bAutoIncrement = false;
        m_DataList[static_cast<std::size_t>(iPrimaryPos)] = CString();
        return false;
    }
    m_DataList[static_cast<std::size_t>(iPrimaryPos)] = m_Prefix + CString(mfc::Format(u"%g", candidate)) + m_Suffix;
    m_CurrentValue = candidate;
    return true;
}

void CDigitObjSett::ApplyDataToObject(CDrawObject& obj) const
{
    const int dataCount = GetDataCount();
    // The object may hold more values than the list; this loop does not write those beyond it.
    Passert(obj.GetAttribCount() >= dataCount);
    for (int i = 0; i < dataCount; ++i) obj.SetAttribute(i, m_DataList[static_cast<std::size_t>(i)]);
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->ApplyLayerScheme(obj.GetLayer(), obj);
}

void CDigitObjSett::AddLabels(const CDisplayList& prototypes, CDrawObject& obj)
{
    if (prototypes.IsEmpty()) return;
    AddLabelsAfterTemplates(prototypes, obj, nullptr, true);
    obj.RecalcBounds();
}

void CDigitObjSett::AddSymbolLabels(CDrawObject& symbol) const { AddLabels(m_SymbolLabels, symbol); }
void CDigitObjSett::AddPolylineLabels(CDrawObject& polyline) const { AddLabels(m_PolylineLabels, polyline); }
void CDigitObjSett::AddPolygonLabels(CDrawObject& polygon) const { AddLabels(m_PolygonLabels, polygon); }
