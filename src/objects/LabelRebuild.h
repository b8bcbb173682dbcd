// Replacing the labels of an object by labels built after templates.
#pragma once

class CDisplayList;
class CDrawObject;
class IUndoStep;

// Removes every label of the polyline, polygon or symbol (into the step
// when one is given) and gives it, for each label of `templates`, a new
// label of its own kind that shows its current value of the template's
// data field, with the template's text attribute, angle and placement.
// Other object kinds and templates of another kind are internal errors.
void RebuildObjectLabels(const CDisplayList& templates, CDrawObject& obj, IUndoStep* undo);
