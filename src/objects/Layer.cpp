/*
 * Gives layers their id and default name, and looks them up by name.
 */
#include "Layer.h"

CLayer::CLayer() { SetIdAndDefaultName(1); }

CLayer::CLayer(BYTE id) { SetIdAndDefaultName(id); }

void CLayer::SetIdAndDefaultName(BYTE id)
{
    m_Id = id;
    m_Name.Format(u"Layer - %u", static_cast<unsigned>(id));
}

// Empty entries are skipped; of layers with equal names the first, topmost one is returned.
std::shared_ptr<CLayer> FindLayerByName(const CLayerList& layers, const char16_t* name)
{
    for (const auto& layer : layers)
        if (layer && layer->GetName() == name) return layer;
    return {};
}
