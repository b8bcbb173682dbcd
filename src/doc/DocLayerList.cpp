/*
 * Works on the document's layer list from outside the class: it finds, orders, adds and removes
 * layers and moves the current flag between them. The functions keep no state of their own; the
 * list in the document is the only data they share. FindOrCreateLayer looks up the name, takes a
 * free id and hands the new layer to AddLayer, so flag handling stays in one place.
 */
#include "DocLayerList.h"

#include "DocHooks.h"
#include "PlotixDoc.h"
#include "doc/undo/UndoDocState.h"

#include <commonlib/Logger.h>
#include <mfcwnd/Controls.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <algorithm>

void ClearLayers(CPlotixDoc& doc) { doc.m_LayerList.clear(); }

bool HasLayer(const CPlotixDoc& doc, BYTE id) { return doc.LayerExist(id); }

BYTE GetCurrentLayerId(CPlotixDoc& doc)
{
    // GetCurrentLayer adds a layer to an empty list, so the pointer is valid here.
    auto layer = doc.GetCurrentLayer();
    // The first layer becomes current when none is flagged.
    layer->m_Active = 1;
    return layer->GetID();
}

bool SetCurrentLayer(CPlotixDoc& doc, BYTE id)
{
    auto& list = doc.m_LayerList;
    auto it = std::find_if(list.begin(), list.end(), [id](const auto& l) { return l && l->GetID() == id; });
    // An unknown id leaves before any flag is cleared, so the old current layer stays.
    if (it == list.end()) return false;
    for (auto& layer : list) layer->m_Active = 0;
    (*it)->m_Active = 1;
    return true;
}

void AddLayer(CPlotixDoc& doc, std::shared_ptr<CLayer> layer, bool front)
{
    Passert(layer);
    // The others lose the flag before the insertion, so the loop can't clear the new layer's own.
    if (layer->m_Active)
        for (auto& other : doc.m_LayerList) other->m_Active = 0;
    if (front)
        doc.m_LayerList.insert(doc.m_LayerList.begin(), std::move(layer));
    else
        doc.m_LayerList.push_back(std::move(layer));
}

void InsertLayerAfter(CPlotixDoc& doc, const std::shared_ptr<CLayer>& refer, const std::shared_ptr<CLayer>& toBeInserted)
{
    Passert(refer);
    Passert(toBeInserted);
    auto& list = doc.m_LayerList;
    auto referIter = std::find(list.rbegin(), list.rend(), refer);
    Passert(referIter != list.rend());
    if (toBeInserted->m_Active)
        for (auto& other : list) other->m_Active = 0;
    // base() of a reverse iterator points one past the element found: with A, B, C and reference B
    // it is C's place, giving A, B, new, C.
    list.insert(referIter.base(), toBeInserted);
}

void RemoveLayer(CPlotixDoc& doc, const std::shared_ptr<CLayer>& layer)
{
    Passert(layer);
    auto& list = doc.m_LayerList;
    // Compares pointers, not names or ids. If the layer had the current flag, no other gets it
    // here; GetCurrentLayer then falls back to the first.
    auto eraseIter = std::find(list.begin(), list.end(), layer);
    Passert(eraseIter != list.end());
    list.erase(eraseIter);
    // The layer pane lists the layers again.
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(&doc);
}

std::shared_ptr<CLayer> FindOrCreateLayer(CPlotixDoc& doc, const CString& name, bool create, bool back, CUndo* undo)
{
    if (auto layer = FindLayerByName(doc.m_LayerList, name.GetString())) return layer;
    if (!create) return {};
    const BYTE id = FindUnusedLayerId(doc.m_LayerList);
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"New layer number: %u", static_cast<unsigned>(id));
    // Id 0 means that no id is free.
    if (id == 0) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       plotix_err::FmtMsg(plotix_err::MSG_TOO_MANY_LAYERS), nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
        return {};
    }
    auto layer = std::make_shared<CLayer>(id);
    layer->SetName(name.GetString());
    AddLayer(doc, layer, !back);
    if (undo) undo->AddRecord(new CUndoLayerAdd(layer));
    return layer;
}

CString FreeLayerName(const CPlotixDoc& doc, const CString& base)
{
    auto taken = [&](const CString& name) { return FindLayerByName(doc.m_LayerList, name.GetString()) != nullptr; };
    if (!taken(base)) return base;
    for (int i = 1;; ++i) {
        CString name;
        name.Format(u"%s-%i", base.GetString(), i);
        if (!taken(name)) return name;
    }
}

void FillLayerCombo(const CLayerList& layers, CComboBox& combo)
{
    // Entries are appended to what the combo already holds.
    for (const auto& layer : layers) {
        // A sorted combo may place the text elsewhere, so the id goes to the index returned; a
        // negative one means the add failed.
        const int index = combo.AddString(layer->GetName());
        if (index >= 0) combo.SetItemData(index, layer->GetID());
    }
}
