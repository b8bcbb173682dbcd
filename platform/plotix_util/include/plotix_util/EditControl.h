// The edit control that has the keyboard focus, and the standard edit
// commands on it: the program's Undo, Cut, Copy, Paste, Delete and Select
// All act on a focused edit control (a line edit, a text edit, or the
// editor of a cell being edited in place) instead of the drawing.
#pragma once

class QWidget;

namespace plotix_util {

enum class EditAction { Undo, Cut, Copy, Paste, Clear, SelectAll };

// Whether the widget is an edit control.
bool IsEditControl(const QWidget* widget);
// The focused edit control, or null when the focus is elsewhere.
QWidget* FocusedEditControl();
// Runs the action on the edit control; Select All also brings the caret into view.
void RunEditAction(QWidget* edit, EditAction action);
// Undo: the control reports a modification; Cut, Copy, Clear: the selection
// is not empty; Paste: text is on the clipboard; Select All: the text is not empty.
bool CanRunEditAction(const QWidget* edit, EditAction action);

}  // namespace plotix_util
