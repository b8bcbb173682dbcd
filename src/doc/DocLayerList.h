// The document's operations on its ordered layer list: the current layer,
// insertion and removal, creation by name with a free id, and the combo-box
// filling of dialogs.
#pragma once

#include "objects/Layer.h"

#include <mfc/CString.h>
#include <winapi/wintypes.h>

#include <memory>

class CPlotixDoc;
class CUndo;
class CComboBox;

// Empties the list.
void ClearLayers(CPlotixDoc& doc);
// False for an empty list; true when a layer has the id.
bool HasLayer(const CPlotixDoc& doc, BYTE id);
BYTE GetCurrentLayerId(CPlotixDoc& doc);
// False when no layer has the id; else the current flag moves to it.
bool SetCurrentLayer(CPlotixDoc& doc, BYTE id);
// A current layer takes the flag from the others; at the front or the back.
void AddLayer(CPlotixDoc& doc, std::shared_ptr<CLayer> layer, bool front);
// Right after the reference, which is searched from the back.
void InsertLayerAfter(CPlotixDoc& doc, const std::shared_ptr<CLayer>& refer,
                      const std::shared_ptr<CLayer>& toBeInserted);
// Takes the layer out of the list (its objects stay).
void RemoveLayer(CPlotixDoc& doc, const std::shared_ptr<CLayer>& layer);
// The layer of that name; with `create`, a new one with the lowest free id
// (warning MSG_TOO_MANY_LAYERS and none when no id is left), recorded in the undo step.
std::shared_ptr<CLayer> FindOrCreateLayer(CPlotixDoc& doc, const CString& name, bool create, bool back, CUndo* undo);
// The base name when no layer has it, else the first free "<base>-1", "<base>-2", ...
CString FreeLayerName(const CPlotixDoc& doc, const CString& base);
// Adds every layer's name in list order, with its id as the item data.
void FillLayerCombo(const CLayerList& layers, CComboBox& combo);
