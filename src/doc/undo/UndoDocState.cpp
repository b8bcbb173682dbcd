/*
 * Restores the layer list and the data list manager of a document. Adding and deleting a layer are
 * inverses, so each of the two records puts the other into the redo step, and both share the one
 * layer object, which stays alive while it is out of the list. The other two records keep a whole
 * copy and swap it with the current state.
 */
#include "UndoDocState.h"

#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"

#include <plotix_err/ErrorReporter.h>

#include <algorithm>

namespace {

// The layer records keep no document, so they act on the one that is current when the step runs.
CPlotixDoc& CurrentDoc()
{
    CPlotixDoc* pDoc = CPlotixDoc::GetCurrent();
    Passert(pDoc);
    return *pDoc;
}

void RefreshLayerPane(CPlotixDoc& doc)
{
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(&doc);
}

}  // namespace

CUndoLayerAdd::CUndoLayerAdd(std::shared_ptr<CLayer> layer) : CUndoRecord(nullptr), m_Layer(std::move(layer)) {}

bool CUndoLayerAdd::Undo(CPlotixView*, CUndo* redo)
{
    CPlotixDoc& doc = CurrentDoc();
    auto& list = doc.m_LayerList;
    auto it = std::find(list.begin(), list.end(), m_Layer);
    // Leaves before an inverse is added; false stops the walk of the step.
    if (it == list.end()) return false;
    if (redo) redo->AddRecord(new CUndoLayerDelete(m_Layer));
    list.erase(it);
    RefreshLayerPane(doc);
    m_pLoc = nullptr;
    return true;
}

CUndoLayerDelete::CUndoLayerDelete(std::shared_ptr<CLayer> layer) : CUndoRecord(nullptr), m_Layer(std::move(layer)) {}

bool CUndoLayerDelete::Undo(CPlotixView*, CUndo* redo)
{
    CPlotixDoc& doc = CurrentDoc();
    if (redo) redo->AddRecord(new CUndoLayerAdd(m_Layer));
    auto& list = doc.m_LayerList;
    // Searches from the back for the last layer with a greater ID and inserts right after it: with
    // IDs 5, 3, 1, layer 2 lands between 3 and 1, and layer 7, finding none, goes to the front.
    auto it = std::find_if(list.rbegin(), list.rend(),
                           [this](const auto& layer) { return layer->GetID() > m_Layer->GetID(); });
    // Behind the found layer, on its back side.
    list.insert(it == list.rend() ? list.begin() : it.base(), m_Layer);
    RefreshLayerPane(doc);
    return true;
}

CUndoLayerManager::CUndoLayerManager(const CLayerList& layers) : CUndoRecord(nullptr), m_Layers(layers) {}

bool CUndoLayerManager::Undo(CPlotixView*, CUndo* redo)
{
    CPlotixDoc* pDoc = CPlotixDoc::GetCurrent();
    Passert(pDoc);
    if (redo) redo->AddRecord(new CUndoLayerManager(pDoc->m_LayerList));
    pDoc->m_LayerList.clear();
    for (const auto& layer : m_Layers) pDoc->m_LayerList.push_back(layer);
    RefreshLayerPane(*pDoc);
    return true;
}

CUndoDataListManager::CUndoDataListManager(CDataListManager& fields) : CUndoRecord(&fields), m_Copy(fields) {}

bool CUndoDataListManager::Undo(CPlotixView*, CUndo* redo)
{
    // The manager is written through a raw pointer, so it is checked before the first use.
    CheckLocation();
    auto* fields = static_cast<CDataListManager*>(m_pLoc);
    if (redo) redo->AddRecord(new CUndoDataListManager(*fields));
    *fields = m_Copy;
    return true;
}
