/*
 * Implements the rich edit control on a QTextEdit, translating formats in twips to Qt's points and
 * pixels, and line ends to Qt's separators. Text written without undo goes through a ProgramRow,
 * which joins a run of writes into one edit block and holds the selection meanwhile. The selection
 * is therefore read and set through Selection and SetSelection, and commands such as Undo, Cut and
 * Paste call Settled first to close the row. Printing works on a clone of the document:
 * BeginFormatRange, FormatRange page after page, then EndFormatRange.
 */
#include <mfcwnd/RichEdit.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintDevice>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

namespace {

// What the Qt formats cannot hold exactly, kept beside them.
constexpr int kOffsetTwips = QTextFormat::UserProperty + 1;  // int, the baseline offset
constexpr int kAutoColor = QTextFormat::UserProperty + 2;    // bool
constexpr int kCharSet = QTextFormat::UserProperty + 3;      // int
constexpr int kPitchFamily = QTextFormat::UserProperty + 4;  // int
// The stops as they were given; Qt's own tab positions are pixels and hold for one resolution
// only.
constexpr int kTabTwips = QTextFormat::UserProperty + 5;     // QVariantList of int

// Text of the control's model into Qt's: CR LF and a lone CR end a
// paragraph, a lone LF is a line break inside it.
QString ToDocumentText(const char16_t* text)
{
    QString out;
    if (!text) return out;
    for (const char16_t* p = text; *p; ++p) {
        if (*p == u'\r') {
            out += QChar::ParagraphSeparator;
            // The LF of a CR LF pair is skipped, or it would add a line break after the paragraph
            // end. Looking one ahead is within the string, as the terminator is there at the
            // latest.
            if (p[1] == u'\n') ++p;
        } else if (*p == u'\n') {
            out += QChar::LineSeparator;
        } else {
            out += QChar(*p);
        }
    }
    return out;
}

// Qt's text of a selection in the control's model: paragraph ends CR LF,
// line breaks LF.
std::u16string ToModelText(const QString& text)
{
    std::u16string out;
    for (QChar c : text) {
        if (c == QChar::ParagraphSeparator)
            out += u"\r\n";
        else
            out.push_back(c == QChar::LineSeparator ? u'\n' : static_cast<char16_t>(c.unicode()));
    }
    return out;
}

// Qt counts a closing paragraph end that the control does not have: an empty document has 1
// character and length 0. Each paragraph end inside the text counts as one position.
long DocumentLength(const QTextDocument* doc) { return doc ? std::max(0, doc->characterCount() - 1) : 0; }

// Program output in a row: what the program writes without an undo step
// before it returns to the event loop reaches the editor as one change (one
// layout, one caret move). Meanwhile the selection is kept here; the
// editor's own cursor takes it when the row ends: when the event loop runs,
// before the user's next key or click, and before any editing command.
class ProgramRow : public QObject {
public:
    // The editor is the parent, so the row goes with it and RowOf can find it among the children.
    explicit ProgramRow(QTextEdit* edit) : QObject(edit), m_edit(edit)
    {
        setObjectName(QStringLiteral("plxProgramRow"));
        edit->installEventFilter(this);
        // Mouse events arrive at the viewport and key events at the editor, so both are watched.
        edit->viewport()->installEventFilter(this);
    }
    bool IsOpen() const { return m_open; }
    QTextCursor& Cursor() { return m_cursor; }
    void Open()
    {
        if (m_open) return;
        QTextDocument* doc = m_edit->document();
        // Remembered so that Close puts back the editor's own setting. Switching undo off also
        // clears the undo history.
        m_undo = doc->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        // This cursor only holds the edit block open; m_cursor is the one that writes and moves.
        m_block = QTextCursor(doc);
        m_block.beginEditBlock();
        // Writing starts at the editor's present selection, and from here on m_cursor is the
        // control's selection.
        m_cursor = m_edit->textCursor();
        modified = doc->isModified();
        m_open = true;
        // Fires when the program is back in the event loop. If the row has been closed by then,
        // Close returns at once, or ends a newer row.
        QTimer::singleShot(0, this, [this] { Close(); });
    }
    void Close()
    {
        if (!m_open) return;
        // Cleared first, so that code reached by the change signals of endEditBlock finds the row
        // closed and cannot enter Close again.
        m_open = false;
        // The block ends while undo is still off, so the row leaves no undo step.
        m_block.endEditBlock();
        m_block = QTextCursor();
        m_edit->document()->setUndoRedoEnabled(m_undo);
        // The edits have touched the document's own flag; the value kept in the row decides.
        m_edit->document()->setModified(modified);
        // The caret is placed and scrolled to only after the block has ended, when the text can be
        // laid out.
        m_edit->setTextCursor(m_cursor);
        if (m_scroll) m_edit->ensureCursorVisible();
        m_scroll = false;
    }
    void ScrollLater() { m_scroll = true; }
    // The document's modified flag while the row is open.
    bool modified = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The row is closed before the editor sees the input, so a key or click acts on the real
        // caret.
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Drop: Close(); break;
        default: break;
        }
        // The event goes on to the editor in each case.
        return false;
    }

private:
    QTextEdit* m_edit;
    QTextCursor m_block;
    QTextCursor m_cursor;
    bool m_open = false;
    bool m_undo = true;
    bool m_scroll = false;
};

ProgramRow* RowOf(QTextEdit* edit)
{
    // (a ProgramRow has no meta-object of its own, so findChild would take
    // any child of its name for one)
    for (QObject* child : edit->children())
        if (auto* row = dynamic_cast<ProgramRow*>(child)) return row;
    // Made at first use; later calls find it among the children, so an editor has one row object.
    return new ProgramRow(edit);
}

// The control's selection (the open row's, or the editor's).
QTextCursor Selection(QTextEdit* edit)
{
    ProgramRow* row = RowOf(edit);
    // The caller gets a copy: moving it changes nothing until SetSelection stores it, but an edit
    // made through it changes the document at once.
    return row->IsOpen() ? row->Cursor() : edit->textCursor();
}

void SetSelection(QTextEdit* edit, const QTextCursor& c)
{
    ProgramRow* row = RowOf(edit);
    if (row->IsOpen())
        row->Cursor() = c;
    else
        edit->setTextCursor(c);
}

// Ends a row of program output before an edit of the user's kind.
QTextEdit* Settled(QTextEdit* edit)
{
    // Closing a row that is not open does nothing. A null editor is passed back, so callers can
    // test the result.
    if (edit) RowOf(edit)->Close();
    return edit;
}

}  // namespace

namespace mfcwnd {

double LayoutDpi(const QTextDocument* document)
{
    // A print copy answers with the resolution of its printer, as its layout has a paint device of
    // its own.
    if (document && document->documentLayout())
        if (QPaintDevice* device = document->documentLayout()->paintDevice()) return device->logicalDpiX();
    // Without a GUI application there is no screen to ask, and 96 is used.
    if (QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr)
        return screen->logicalDotsPerInchX();
    return 96.0;
}

QTextCharFormat ToQtCharFormat(const CHARFORMATW& cf)
{
    // Only fields named in dwMask are set, so merging the result leaves the other attributes of
    // the text as they are.
    QTextCharFormat f;
    if (cf.dwMask & CFM_BOLD) f.setFontWeight((cf.dwEffects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    if (cf.dwMask & CFM_ITALIC) f.setFontItalic(cf.dwEffects & CFE_ITALIC);
    if (cf.dwMask & CFM_UNDERLINE) f.setFontUnderline(cf.dwEffects & CFE_UNDERLINE);
    if (cf.dwMask & CFM_STRIKEOUT) f.setFontStrikeOut(cf.dwEffects & CFE_STRIKEOUT);
    // A twip is a twentieth of a point: a yHeight of 240 gives 12 points. Zero or less leaves the
    // size alone.
    if ((cf.dwMask & CFM_SIZE) && cf.yHeight > 0) f.setFontPointSize(cf.yHeight / 20.0);
    if (cf.dwMask & CFM_COLOR) {
        const bool automatic = cf.dwEffects & CFE_AUTOCOLOR;
        f.setProperty(kAutoColor, automatic);
        // no brush: the text takes the window's text colour
        f.setForeground(automatic ? QBrush() : QBrush(ToQColor(cf.crTextColor)));
    }
    if (cf.dwMask & CFM_FACE) {
        // The search stops at the end of the array, so a name that fills it without a terminator
        // is still read correctly.
        const std::u16string face(cf.szFaceName, std::find(cf.szFaceName, cf.szFaceName + LF_FACESIZE, u'\0'));
        if (!face.empty()) f.setFontFamily(QString::fromStdU16String(face));
        f.setProperty(kPitchFamily, static_cast<int>(cf.bPitchAndFamily));
    }
    if (cf.dwMask & CFM_OFFSET) {
        // Qt knows just raised or lowered, so the exact amount is kept beside it: an offset of 60
        // becomes superscript and reads back as 60.
        f.setProperty(kOffsetTwips, static_cast<int>(cf.yOffset));
        f.setVerticalAlignment(cf.yOffset > 0   ? QTextCharFormat::AlignSuperScript
                               : cf.yOffset < 0 ? QTextCharFormat::AlignSubScript
                                                : QTextCharFormat::AlignNormal);
    }
    if (cf.dwMask & CFM_CHARSET) f.setProperty(kCharSet, static_cast<int>(cf.bCharSet));
    return f;
}

CHARFORMATW FromQtCharFormat(const QTextCharFormat& f)
{
    CHARFORMATW cf{};
    cf.cbSize = sizeof cf;
    // All these fields are reported as valid, also where the format leaves one unset and a default
    // stands in.
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_OFFSET |
                CFM_CHARSET;
    if (f.fontWeight() >= QFont::Bold) cf.dwEffects |= CFE_BOLD;
    if (f.fontItalic()) cf.dwEffects |= CFE_ITALIC;
    if (f.fontUnderline()) cf.dwEffects |= CFE_UNDERLINE;
    if (f.fontStrikeOut()) cf.dwEffects |= CFE_STRIKEOUT;
    // 10.5 points give 210; a format without a size of its own gives 0.
    cf.yHeight = f.hasProperty(QTextFormat::FontPointSize) ? std::lround(f.fontPointSize() * 20) : 0;
    // Text with no brush takes the window's colour, so it counts as automatic even if the property
    // was never set.
    if (f.property(kAutoColor).toBool() || f.foreground().style() == Qt::NoBrush)
        cf.dwEffects |= CFE_AUTOCOLOR;
    else
        cf.crTextColor = FromQColor(f.foreground().color());
    if (f.hasProperty(kOffsetTwips)) {
        cf.yOffset = f.intProperty(kOffsetTwips);
    } else if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript || f.verticalAlignment() == QTextCharFormat::AlignSubScript) {
        // a Qt format of its own (pasted text): a quarter of the height
        const LONG quarter = (cf.yHeight > 0 ? cf.yHeight : 200) / 4;
        // With a height of 240 the offset is 60 or -60; without a known height, 200 stands in and
        // gives 50.
        cf.yOffset = f.verticalAlignment() == QTextCharFormat::AlignSuperScript ? quarter : -quarter;
    }
    cf.bCharSet = static_cast<BYTE>(f.intProperty(kCharSet));
    cf.bPitchAndFamily = static_cast<BYTE>(f.intProperty(kPitchFamily));
    const std::u16string face = f.fontFamily().toStdU16String();
    // One place is left for the terminator, which the zeroed structure already holds; a longer
    // name is cut.
    std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), cf.szFaceName);
    return cf;
}

QTextBlockFormat ToQtBlockFormat(const PARAFORMAT& pf, double dpi)
{
    // There are 1440 twips to an inch: 720 twips at 96 dpi are 48 pixels.
    auto px = [dpi](LONG twips) { return twips * dpi / 1440.0; };
    QTextBlockFormat f;
    if (pf.dwMask & PFM_STARTINDENT) f.setLeftMargin(px(pf.dxStartIndent));
    if (pf.dwMask & PFM_RIGHTINDENT) f.setRightMargin(px(pf.dxRightIndent));
    if (pf.dwMask & PFM_OFFSET) f.setTextIndent(-px(pf.dxOffset));
    if (pf.dwMask & PFM_ALIGNMENT) {
        f.setAlignment(pf.wAlignment == PFA_RIGHT    ? Qt::AlignRight
                       : pf.wAlignment == PFA_CENTER ? Qt::AlignHCenter
                                                     : Qt::AlignLeft);
    }
    if (pf.dwMask & PFM_TABSTOPS) {
        // The count comes from the caller and is clamped, so the loop stays inside rgxTabs.
        const int count = std::clamp<int>(pf.cTabCount, 0, MAX_TAB_STOPS);
        QList<QTextOption::Tab> tabs;
        QVariantList twips;
        for (int i = 0; i < count; ++i) {
            tabs << QTextOption::Tab(px(pf.rgxTabs[i]), QTextOption::LeftTab);
            twips << static_cast<int>(pf.rgxTabs[i]);
        }
        f.setTabPositions(tabs);
        // Kept for FromQtBlockFormat, so that the stops come back without rounding and whatever
        // the resolution.
        f.setProperty(kTabTwips, twips);
    }
    return f;
}

PARAFORMAT FromQtBlockFormat(const QTextBlockFormat& f, double dpi)
{
    // The reverse of px: 48 pixels at 96 dpi are 720 twips. The dpi must be the one the pixels
    // were made with.
    auto twips = [dpi](double px) { return static_cast<LONG>(std::lround(px * 1440.0 / dpi)); };
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS;
    pf.dxStartIndent = twips(f.leftMargin());
    pf.dxRightIndent = twips(f.rightMargin());
    pf.dxOffset = -twips(f.textIndent());
    // Justified text has neither flag and reads as left.
    pf.wAlignment = (f.alignment() & Qt::AlignRight) ? PFA_RIGHT : (f.alignment() & Qt::AlignHCenter) ? PFA_CENTER : PFA_LEFT;
    // The stored twips come first; pixel positions are converted only for a format that did not
    // come from ToQtBlockFormat. Stops beyond MAX_TAB_STOPS are dropped.
    if (f.hasProperty(kTabTwips)) {
        const QVariantList list = f.property(kTabTwips).toList();
        for (const QVariant& v : list)
            if (pf.cTabCount < MAX_TAB_STOPS) pf.rgxTabs[pf.cTabCount++] = v.toInt();
    } else {
        for (const QTextOption::Tab& tab : f.tabPositions())
            if (pf.cTabCount < MAX_TAB_STOPS) pf.rgxTabs[pf.cTabCount++] = twips(tab.position);
    }
    return pf;
}

std::u16string DocumentText(const QTextDocument& document)
{
    std::u16string out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The paragraph end goes between blocks, not after the last: blocks "ab" and "c" give
        // "ab", CR LF, "c".
        if (block != document.begin()) out += u"\r\n";
        for (QChar c : block.text()) out.push_back(c == QChar::LineSeparator ? u'\n' : static_cast<char16_t>(c.unicode()));
    }
    return out;
}

}  // namespace mfcwnd

// --- the control

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"RichEdit20W", nullptr, style, rect, parent, id);
}

QWidget* CRichEditCtrl::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* edit = new mfcwnd::Bridge<QTextEdit>(this, parent);
    // Pasted text comes in plain.
    edit->setAcceptRichText(false);
    return edit;
}

QTextEdit* CRichEditCtrl::GetTextEdit() const { return qobject_cast<QTextEdit*>(GetWidget()); }

QTextDocument* CRichEditCtrl::GetTextDocument() const
{
    QTextEdit* edit = GetTextEdit();
    return edit ? edit->document() : nullptr;
}

void CRichEditCtrl::SetSel(long start, long end)
{
    QTextEdit* edit = GetTextEdit();
    if (!edit) return;
    const long length = DocumentLength(edit->document());
    QTextCursor c = Selection(edit);
    // A negative start drops the selection and leaves the caret where it is.
    if (start < 0) {
        c.clearSelection();
    } else {
        // A negative end means the end of the text. With a length of 10, 0 and -1 select
        // everything, and 20 and 30 put the caret at 10.
        if (end < 0 || end > length) end = length;
        start = std::min(start, length);
        c.setPosition(static_cast<int>(start));
        // The anchor stays at start and the caret goes to end, so an end below start gives a
        // selection made backwards.
        c.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    }
    SetSelection(edit, c);
}

void CRichEditCtrl::GetSel(long& start, long& end) const
{
    QTextEdit* edit = GetTextEdit();
    start = end = 0;
    if (!edit) return;
    const QTextCursor c = Selection(edit);
    // The smaller position comes first, whichever way the selection was made.
    start = c.selectionStart();
    end = c.selectionEnd();
}

void CRichEditCtrl::ReplaceSel(const char16_t* text, BOOL canUndo)
{
    QTextEdit* edit = GetTextEdit();
    if (!edit) return;
    if (canUndo) {
        // The row is closed first, so the editor's cursor has the final selection and undo is on
        // again. The insertion replaces what is selected.
        QTextCursor c = Settled(edit)->textCursor();
        c.insertText(ToDocumentText(text));
        edit->setTextCursor(c);
        return;
    }
    // without an undo step: a row of program output
    ProgramRow* row = RowOf(edit);
    // The first write opens the row and the following ones join it.
    row->Open();
    // The cursor is used by reference, so it moves past the inserted text and the next write
    // continues there.
    row->Cursor().insertText(ToDocumentText(text));
    // Close writes this to the document, so the change is not lost from its modified flag.
    row->modified = true;
}

// For a program that needs the editor itself up to date before it returns to the event loop.
void CRichEditCtrl::EndProgramOutput() { Settled(GetTextEdit()); }

CString CRichEditCtrl::GetSelText() const
{
    QTextEdit* edit = GetTextEdit();
    return edit ? CString(ToModelText(Selection(edit).selectedText())) : CString();
}

CString CRichEditCtrl::GetText() const
{
    QTextDocument* doc = GetTextDocument();
    return doc ? CString(mfcwnd::DocumentText(*doc)) : CString();
}

long CRichEditCtrl::GetTextLengthEx(DWORD flags, UINT codepage) const
{
    // Characters and bytes cannot be asked for at once.
    if ((flags & GTL_NUMCHARS) && (flags & GTL_NUMBYTES)) return E_INVALIDARG;
    QTextDocument* doc = GetTextDocument();
    if (!doc) return 0;
    long chars = DocumentLength(doc);
    // A paragraph end was counted as one and takes two as CR LF: "ab" and "c" in two paragraphs
    // are 4 characters, or 5 with CR LF.
    if (flags & GTL_USECRLF) chars += doc->blockCount() - 1;
    if (!(flags & GTL_NUMBYTES)) return chars;
    // Code page 1200 is UTF-16, with two bytes to a unit.
    if (codepage == 1200) return chars * 2;
    return static_cast<long>(CString(mfcwnd::DocumentText(*doc)).ToUtf8().size());
}

void CRichEditCtrl::ScrollCaret()
{
    QTextEdit* edit = GetTextEdit();
    if (!edit) return;
    if (ProgramRow* row = RowOf(edit); row->IsOpen())
        row->ScrollLater();
    else
        edit->ensureCursorVisible();
}

BOOL CRichEditCtrl::SetSelectionCharFormat(const CHARFORMATW& format)
{
    QTextEdit* edit = GetTextEdit();
    if (!edit) return FALSE;
    QTextCursor c = Selection(edit);
    const QTextCharFormat f = mfcwnd::ToQtCharFormat(format);
    if (c.hasSelection()) {
        // The merge changes the document itself and leaves the selection as it was, so nothing has
        // to be stored back.
        c.mergeCharFormat(f);
    } else {
        // the format of the next text typed or inserted at the caret
        QTextCharFormat next = c.charFormat();
        // Merged onto the present format, so attributes outside the mask carry on.
        next.merge(f);
        c.setCharFormat(next);
        // With nothing selected the format lives only in the cursor; without storing it back it
        // would be lost with this copy.
        SetSelection(edit, c);
    }
    return TRUE;
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMATW& format) const
{
    QTextEdit* edit = GetTextEdit();
    if (!edit) return 0;
    format = mfcwnd::FromQtCharFormat(Selection(edit).charFormat());
    return format.dwMask;
}

BOOL CRichEditCtrl::SetDefaultCharFormat(const CHARFORMATW& format)
{
    QTextDocument* doc = GetTextDocument();
    if (!doc) return FALSE;
    // Starts from the present default font, so parts the format does not name stay. Text with a
    // format of its own keeps that.
    QFont font = doc->defaultFont();
    const QTextCharFormat f = mfcwnd::ToQtCharFormat(format);
    if (f.hasProperty(QTextFormat::FontFamily)) font.setFamily(f.fontFamily());
    if (f.hasProperty(QTextFormat::FontPointSize)) font.setPointSizeF(f.fontPointSize());
    if (f.hasProperty(QTextFormat::FontWeight)) font.setWeight(f.fontWeight());
    if (f.hasProperty(QTextFormat::FontItalic)) font.setItalic(f.fontItalic());
    doc->setDefaultFont(font);
    return TRUE;
}

BOOL CRichEditCtrl::SetParaFormat(const PARAFORMAT& format)
{
    QTextEdit* edit = GetTextEdit();
    if (!edit) return FALSE;
    QTextCursor c = Selection(edit);
    // Reaches each paragraph the selection touches, or the caret's own when nothing is selected.
    // Indents become pixels at the resolution of the editor's layout.
    c.mergeBlockFormat(mfcwnd::ToQtBlockFormat(format, mfcwnd::LayoutDpi(edit->document())));
    return TRUE;
}

DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& format) const
{
    QTextEdit* edit = GetTextEdit();
    if (!edit) return 0;
    QTextCursor c = Selection(edit);
    // Reads the first selected paragraph. The copy alone is moved; the user's selection stays.
    c.setPosition(c.selectionStart());
    format = mfcwnd::FromQtBlockFormat(c.blockFormat(), mfcwnd::LayoutDpi(edit->document()));
    return format.dwMask;
}

BOOL CRichEditCtrl::CanUndo() const
{
    // Undo is switched off while a row is open, so the row must end before the question is asked.
    QTextEdit* edit = Settled(GetTextEdit());
    return edit && edit->document()->isUndoAvailable();
}

void CRichEditCtrl::Undo()
{
    if (QTextEdit* edit = Settled(GetTextEdit())) edit->undo();
}

void CRichEditCtrl::EmptyUndoBuffer()
{
    if (QTextEdit* edit = Settled(GetTextEdit())) edit->document()->clearUndoRedoStacks();
}

void CRichEditCtrl::Cut()
{
    if (QTextEdit* edit = Settled(GetTextEdit())) edit->cut();
}

void CRichEditCtrl::Copy()
{
    // The editor copies the selection of its own cursor, which is out of date until the row
    // closes.
    if (QTextEdit* edit = Settled(GetTextEdit())) edit->copy();
}

void CRichEditCtrl::Paste()
{
    if (QTextEdit* edit = Settled(GetTextEdit())) edit->paste();
}

BOOL CRichEditCtrl::CanPaste() const
{
    QTextEdit* edit = GetTextEdit();
    return edit && !edit->isReadOnly() && edit->canPaste();
}

void CRichEditCtrl::Clear()
{
    QTextEdit* edit = Settled(GetTextEdit());
    if (!edit) return;
    QTextCursor c = edit->textCursor();
    // Removed through a cursor, so the clipboard is untouched and the removal can be undone.
    c.removeSelectedText();
    edit->setTextCursor(c);
}

BOOL CRichEditCtrl::GetModify() const
{
    QTextEdit* edit = GetTextEdit();
    if (!edit) return FALSE;
    ProgramRow* row = RowOf(edit);
    // While a row is open the document's flag is provisional, because Close overwrites it.
    return row->IsOpen() ? row->modified : edit->document()->isModified();
}

void CRichEditCtrl::SetModify(BOOL modified)
{
    QTextEdit* edit = GetTextEdit();
    if (!edit) return;
    // Set in the row as well, or Close would put the old value back.
    if (ProgramRow* row = RowOf(edit); row->IsOpen()) row->modified = modified != FALSE;
    edit->document()->setModified(modified != FALSE);
}

BOOL CRichEditCtrl::FindNext(const CString& text, BOOL matchCase, BOOL wholeWord, BOOL forward)
{
    // The search starts from the editor's own cursor, which must first take the row's selection.
    QTextEdit* edit = Settled(GetTextEdit());
    if (!edit || text.IsEmpty()) return FALSE;
    QTextDocument::FindFlags flags;
    if (matchCase) flags |= QTextDocument::FindCaseSensitively;
    if (wholeWord) flags |= QTextDocument::FindWholeWords;
    if (!forward) flags |= QTextDocument::FindBackward;
    const QString what = ToDocumentText(text.GetString());
    QTextDocument* doc = edit->document();
    // From a selection the search goes on past it in the chosen direction, so repeated calls step
    // from match to match.
    QTextCursor found = doc->find(what, edit->textCursor(), flags);
    if (found.isNull()) {
        // once round from the other end
        QTextCursor from(doc);
        from.movePosition(forward ? QTextCursor::Start : QTextCursor::End);
        // The second search covers the whole text, so a sole match that is already selected is
        // found again.
        found = doc->find(what, from, flags);
    }
    if (found.isNull()) return FALSE;
    edit->setTextCursor(found);
    return TRUE;
}

std::string CRichEditCtrl::StreamOut(int format) const
{
    QTextDocument* doc = GetTextDocument();
    // Text of an open row is already in the document, so the row need not be closed to write it
    // out.
    if (!doc) return std::string();
    if (format & SF_RTF) return mfcwnd::WriteRtf(*doc);
    return mfc::ToUtf8(mfcwnd::DocumentText(*doc));
}

// --- printing

struct CRichEditCtrl::PrintLayout {
    std::unique_ptr<QTextDocument> doc;
    // The device and width the copy was last laid out for. The starting width of -1 fits no page,
    // so the first FormatRange call does the layout.
    QPaintDevice* device = nullptr;
    double width = -1;
};

void CRichEditCtrl::BeginFormatRange()
{
    m_print = std::make_shared<PrintLayout>();
    // A snapshot: later edits do not reach the pages being printed. Without an editor doc stays
    // null and FormatRange returns its start unchanged.
    if (QTextEdit* edit = Settled(GetTextEdit())) m_print->doc.reset(edit->document()->clone());
}

void CRichEditCtrl::EndFormatRange() { m_print.reset(); }

long CRichEditCtrl::FormatRange(QPainter* painter, const CRect& page, double dpi, long start, BOOL render)
{
    // Fits one page from position start and returns where the next page begins, or the text length
    // when done. Without render it measures only. A start handed back unchanged means that nothing
    // could be laid out, so a caller's loop must stop on it.
    if (!m_print) BeginFormatRange();
    QTextDocument* doc = m_print->doc.get();
    if (!doc || !painter || page.Width() <= 0 || page.Height() <= 0) return start;
    const long length = DocumentLength(doc);
    if (start >= length) return length;
    // the copy is laid out on the printer itself, so tab stops and indents
    // are placed again from their twips at its resolution
    if (m_print->device != painter->device() || m_print->width != page.Width()) {
        doc->documentLayout()->setPaintDevice(painter->device());
        doc->setDocumentMargin(0);
        // Taken from the live document, because the margins in the copy are still pixels of the
        // editor's layout. An indent of 48 pixels at 96 dpi is 720 twips and becomes 300 pixels at
        // 600 dpi.
        const double screenDpi = mfcwnd::LayoutDpi(GetTextDocument());
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            QTextCursor c(b);
            const PARAFORMAT pf = mfcwnd::FromQtBlockFormat(b.blockFormat(), screenDpi);
            c.mergeBlockFormat(mfcwnd::ToQtBlockFormat(pf, dpi));
        }
        doc->setTextWidth(page.Width());
        m_print->device = painter->device();
        m_print->width = page.Width();
    }
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    layout->documentSize();  // lays out the whole copy

    QTextBlock block = doc->findBlock(static_cast<int>(start));
    // The position is counted from the start of its block. Where no line matches, the line number
    // is -1 and the first line is taken.
    int lineIndex = std::max(0, block.layout()->lineForTextPosition(static_cast<int>(start - block.position())).lineNumber());
    // The page is measured from the top of its first line, which may lie in the middle of a
    // paragraph.
    const double top = layout->blockBoundingRect(block).top() + block.layout()->lineAt(lineIndex).y();
    double bottom = top;
    long next = start;
    bool any = false;
    bool pageFull = false;
    while (block.isValid() && !pageFull) {
        QTextLayout* lines = block.layout();
        const double blockTop = layout->blockBoundingRect(block).top();
        for (; lineIndex < lines->lineCount(); ++lineIndex) {
            const QTextLine line = lines->lineAt(lineIndex);
            const double lineBottom = blockTop + line.y() + line.height();
            // With a height of 100 and lines of 30, three fit and the fourth, ending at 120,
            // starts the next page. The first line is taken even if it is taller than the page, or
            // the position would never advance.
            if (any && lineBottom - top > page.Height()) {
                pageFull = true;  // the next page starts with this line
                break;
            }
            any = true;
            bottom = lineBottom;
            // Should the page end here, the next one begins right after this line, inside the same
            // paragraph.
            next = block.position() + line.textStart() + line.textLength();
        }
        if (pageFull) break;
        block = block.next();
        lineIndex = 0;
        // Steps over the paragraph end, so the next page would begin with the following block.
        next = block.isValid() ? block.position() : length;
    }
    if (render) {
        painter->save();
        // Moves the top of this range to the top of the page rectangle.
        painter->translate(page.left, page.top - top);
        // the band is narrowed a little, so that the lines just above and
        // below it (whose edges touch it) are not drawn on this page too
        const double edge = std::min(0.25, (bottom - top) / 4);
        doc->drawContents(painter, QRectF(0, top + edge, page.Width(), bottom - top - 2 * edge));
        painter->restore();
    }
    return std::min(next, length);
}
