// The layer's record in the project file, and the choice of a free layer id.
#include "Layer.h"

#include "Services.h"

#include <mfc/CArchive.h>

#include <boost/dynamic_bitset.hpp>

IMPLEMENT_SERIAL(CLayer, CObject, 0)

void CLayer::Serialize(CArchive& ar)
{
    // The record order differs from the member order.
    if (ar.IsStoring()) {
        ar << m_Id << m_Name << m_Visible << m_Locked << m_Reserved1 << m_Reserved2 << m_Active << m_FormatField;
        return;
    }
    ar >> m_Id >> m_Name >> m_Visible >> m_Locked >> m_Reserved1 >> m_Reserved2 >> m_Active;
    if (GetCurrentFileVersion() >= 274)
        ar >> m_FormatField;
    else
        m_FormatField.Empty();
}

BYTE FindUnusedLayerId(const CLayerList& layers)
{
    boost::dynamic_bitset<> free(256);
    free.set();
    free.reset(0);
    free.reset(255);
    for (const auto& layer : layers)
        if (layer) free.reset(layer->GetID());
    const auto first = free.find_first();
    return first == boost::dynamic_bitset<>::npos ? BYTE{0} : static_cast<BYTE>(first);
}

BYTE FindUnusedLayerId() { return FindUnusedLayerId(GetDoc()->GetLayerList()); }
