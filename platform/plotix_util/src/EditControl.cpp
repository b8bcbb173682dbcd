/*
 * Runs the common edit commands on a Qt text widget and tells whether a command would have
 * something to work on. A caller can take the widget from FocusedEditControl, ask CanRunEditAction
 * and then call RunEditAction, which does not repeat that check. Both find the widget's class by
 * qobject_cast; QTextEdit and QPlainTextEdit share the templates, while QLineEdit has its own
 * switches. For a null or other widget RunEditAction does nothing and CanRunEditAction answers
 * false.
 */
#include "plotix_util/EditControl.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace plotix_util {

bool IsEditControl(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

QWidget* FocusedEditControl()
{
    // The focus widget is null when no widget of the program has the focus; the casts of null are
    // null too, so the answer is then null.
    QWidget* w = QApplication::focusWidget();
    return IsEditControl(w) ? w : nullptr;
}

namespace {

bool ClipboardHasText()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasText();
}

// A template because QTextEdit and QPlainTextEdit have no common text base class, though the calls
// used here have the same names.
template <class TextEdit>
void RunOnTextEdit(TextEdit* e, EditAction action)
{
    switch (action) {
    case EditAction::Undo: e->undo(); break;
    case EditAction::Cut: e->cut(); break;
    case EditAction::Copy: e->copy(); break;
    case EditAction::Paste: e->paste(); break;
    // textCursor() returns a copy, but removing through it edits the document itself.
    case EditAction::Clear: e->textCursor().removeSelectedText(); break;
    case EditAction::SelectAll:
        e->selectAll();
        e->ensureCursorVisible();
        break;
    }
}

template <class TextEdit>
bool CanRunOnTextEdit(const TextEdit* e, EditAction action)
{
    switch (action) {
    case EditAction::Undo: return e->document()->isUndoAvailable();
    case EditAction::Cut:
    case EditAction::Copy:
    case EditAction::Clear: return e->textCursor().hasSelection();
    case EditAction::Paste: return ClipboardHasText();
    case EditAction::SelectAll: return !e->textCursor().block().text().isEmpty();
    }
    return false;
}

}  // namespace

void RunEditAction(QWidget* w, EditAction action)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        switch (action) {
        case EditAction::Undo: e->undo(); break;
        case EditAction::Cut: e->cut(); break;
        case EditAction::Copy: e->copy(); break;
        case EditAction::Paste: e->paste(); break;
        // With no selection del() would remove the character after the cursor, so CanRunEditAction
        // asks for a selection first.
        case EditAction::Clear: e->del(); break;
        case EditAction::SelectAll:
            e->selectAll();
            break;
        }
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
        RunOnTextEdit(t, action);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        RunOnTextEdit(p, action);
    }
}

bool CanRunEditAction(const QWidget* w, EditAction action)
{
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        switch (action) {
        case EditAction::Undo: return e->isModified() && e->isUndoAvailable();
        case EditAction::Cut:
        case EditAction::Copy:
        case EditAction::Clear: return e->hasSelectedText();
        case EditAction::Paste: return ClipboardHasText();
        case EditAction::SelectAll: return !e->text().isEmpty();
        }
    } else if (const auto* t = qobject_cast<const QTextEdit*>(w)) {
        return CanRunOnTextEdit(t, action);
    } else if (const auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
        return CanRunOnTextEdit(p, action);
    }
    return false;
}

}  // namespace plotix_util
