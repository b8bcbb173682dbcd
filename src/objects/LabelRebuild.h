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
// Adds to the object's own labels one label after each template, as
// RebuildObjectLabels does, keeping the labels it has; with `skipEmpty` a
// template whose field is empty in the object adds no label. The labels
// are placed at the object.
void AddLabelsAfterTemplates(const CDisplayList& templates, CDrawObject& obj, IUndoStep* undo, bool skipEmpty);
