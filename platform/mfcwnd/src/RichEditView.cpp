/*
 * Shows and edits text in a QTextEdit, reached through the m_ctrl wrapper, with find and replace
 * and page-by-page printing. The find dialog stores its choices in the view's m_last fields and
 * then runs OnEditRepeat, so dialog and menu share one search. For printing, OnBeginPrinting must
 * run first; then OnPrepareDC decides whether a page exists, OnPrint draws it, and OnEndPrinting
 * drops the state. These steps share m_aPageStart, whose entry k is the first character of page k
 * + 1.
 */
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/RichEdit.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>

IMPLEMENT_DYNCREATE(CRichEditView, CView)
IMPLEMENT_DYNAMIC(CRichEditCntrItem, CObject)

// The modeless find and replace dialog of a rich-edit view.
class CFindReplaceDialog : public QDialog {
public:
    CFindReplaceDialog(CRichEditView* view, QWidget* owner) : QDialog(owner), m_view(view)
    {
        setObjectName(QStringLiteral("findReplace"));
        setModal(false);
        auto* grid = new QGridLayout(this);
        m_findWhat = new QLineEdit(this);
        m_findWhat->setObjectName(QStringLiteral("findWhat"));
        m_replaceWith = new QLineEdit(this);
        m_replaceWith->setObjectName(QStringLiteral("replaceWith"));
        m_replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
        m_replaceLabel->setBuddy(m_replaceWith);
        auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
        findLabel->setBuddy(m_findWhat);
        m_wholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
        m_wholeWord->setObjectName(QStringLiteral("wholeWord"));
        m_matchCase = new QCheckBox(QStringLiteral("Match &case"), this);
        m_matchCase->setObjectName(QStringLiteral("matchCase"));
        m_up = new QRadioButton(QStringLiteral("&Up"), this);
        m_up->setObjectName(QStringLiteral("up"));
        m_down = new QRadioButton(QStringLiteral("&Down"), this);
        m_down->setObjectName(QStringLiteral("down"));
        m_down->setChecked(true);
        m_findNext = MakeButton(QStringLiteral("&Find Next"), QStringLiteral("findNext"));
        m_replace = MakeButton(QStringLiteral("&Replace"), QStringLiteral("replace"));
        m_replaceAll = MakeButton(QStringLiteral("Replace &All"), QStringLiteral("replaceAll"));
        QPushButton* cancel = MakeButton(QStringLiteral("Cancel"), QStringLiteral("cancel"));
        m_findNext->setDefault(true);
        grid->addWidget(findLabel, 0, 0);
        grid->addWidget(m_findWhat, 0, 1);
        grid->addWidget(m_replaceLabel, 1, 0);
        grid->addWidget(m_replaceWith, 1, 1);
        grid->addWidget(m_wholeWord, 2, 0, 1, 2);
        grid->addWidget(m_matchCase, 3, 0, 1, 2);
        grid->addWidget(m_up, 4, 0);
        grid->addWidget(m_down, 4, 1);
        grid->addWidget(m_findNext, 0, 2);
        grid->addWidget(m_replace, 1, 2);
        grid->addWidget(m_replaceAll, 2, 2);
        grid->addWidget(cancel, 3, 2);
        connect(m_findNext, &QPushButton::clicked, this, [this] { FindNext(); });
        connect(m_replace, &QPushButton::clicked, this, [this] { Replace(); });
        connect(m_replaceAll, &QPushButton::clicked, this, [this] { ReplaceAll(); });
        // Cancel only hides the dialog, so its texts and options are still there when
        // ShowFindDialog shows it again.
        connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
        connect(m_findWhat, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    }

    void Show(BOOL replace, const QString& start)
    {
        setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
        m_replaceLabel->setVisible(replace);
        m_replaceWith->setVisible(replace);
        m_replace->setVisible(replace);
        m_replaceAll->setVisible(replace);
        // replacing goes down the text
        m_up->setVisible(!replace);
        m_down->setVisible(!replace);
        // Remember reads m_up even while it is hidden. Checking Down clears Up, as radio buttons
        // with one parent exclude each other, so an earlier upward search cannot make Replace run
        // backwards.
        if (replace) m_down->setChecked(true);
        if (!start.isEmpty()) m_findWhat->setText(start);
        // setText signals only when the text changes. Without this call, a first show with nothing
        // to look for would leave the buttons enabled over an empty field.
        UpdateButtons();
        show();
        raise();
        activateWindow();
        m_findWhat->setFocus();
        m_findWhat->selectAll();
    }

private:
    QPushButton* MakeButton(const QString& text, const QString& name)
    {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        // Buttons in a QDialog are auto-default, so a focused one would take over the Enter key.
        // Turning that off keeps Enter on Find Next.
        button->setAutoDefault(false);
        return button;
    }

    // With the buttons off for an empty field, the dialog does not store an empty m_lastFind,
    // which OnEditRepeat takes as a request to open the dialog.
    void UpdateButtons()
    {
        const bool any = !m_findWhat->text().isEmpty();
        m_findNext->setEnabled(any);
        m_replace->setEnabled(any);
        m_replaceAll->setEnabled(any);
    }

    CString FindText() const { return CString(m_findWhat->text().toStdU16String()); }

    void Remember()
    {
        m_view->m_lastFind = FindText();
        m_view->m_lastMatchCase = m_matchCase->isChecked();
        m_view->m_lastWholeWord = m_wholeWord->isChecked();
        m_view->m_lastForward = !m_up->isChecked();
    }

    void FindNext()
    {
        Remember();
        m_view->OnEditRepeat();
    }

    void Replace()
    {
        Remember();
        CRichEditCtrl& ctrl = m_view->GetRichEditCtrl();
        const Qt::CaseSensitivity cs = m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const CString selected = ctrl.GetSelText();
        // Replaces only if the selection already is the search text. Otherwise the click just
        // finds the next match, and a second click replaces that one and moves on.
        if (!selected.IsEmpty() && QString::fromStdU16String(selected.str()).compare(m_findWhat->text(), cs) == 0)
            ctrl.ReplaceSel(m_replaceWith->text().toStdU16String().c_str(), TRUE);
        m_view->OnEditRepeat();
    }

    void ReplaceAll()
    {
        Remember();
        CRichEditCtrl& ctrl = m_view->GetRichEditCtrl();
        ctrl.EndProgramOutput();
        QTextEdit* edit = ctrl.GetTextEdit();
        if (!edit) return;
        QTextDocument::FindFlags flags;
        if (m_matchCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
        if (m_wholeWord->isChecked()) flags |= QTextDocument::FindWholeWords;
        QTextDocument* doc = edit->document();
        QTextCursor edits(doc);
        edits.beginEditBlock();  // one undo step
        int count = 0;
        QTextCursor at(doc);
        // Covers the whole document, wherever the selection is. As the search resumes behind the
        // inserted text, a replacement that contains the search text is not matched again:
        // replacing a with aa turns aba into aabaa in two rounds.
        for (;;) {
            QTextCursor found = doc->find(m_findWhat->text(), at, flags);
            if (found.isNull()) break;
            found.insertText(m_replaceWith->text());
            at = found;  // goes on after the replacement
            ++count;
        }
        edits.endEditBlock();
        if (count == 0) QApplication::beep();
    }

    CRichEditView* m_view;
    QLineEdit* m_findWhat;
    QLineEdit* m_replaceWith;
    QLabel* m_replaceLabel;
    QCheckBox* m_wholeWord;
    QCheckBox* m_matchCase;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QPushButton* m_findNext;
    QPushButton* m_replace;
    QPushButton* m_replaceAll;
};

BEGIN_MESSAGE_MAP(CRichEditView, CView)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_COMMAND(ID_EDIT_CLEAR, OnEditClear)
ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
ON_COMMAND(ID_EDIT_FIND, OnEditFind)
ON_COMMAND(ID_EDIT_REPEAT, OnEditRepeat)
ON_COMMAND(ID_EDIT_REPLACE, OnEditReplace)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePageSetup)
ON_COMMAND(ID_FILE_PAGE_SETUP, OnFilePageSetup)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateNeedSel)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateNeedSel)
ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, OnUpdateNeedSel)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateNeedText)
ON_UPDATE_COMMAND_UI(ID_EDIT_FIND, OnUpdateNeedText)
ON_UPDATE_COMMAND_UI(ID_EDIT_REPEAT, OnUpdateNeedText)
ON_UPDATE_COMMAND_UI(ID_EDIT_REPLACE, OnUpdateNeedText)
END_MESSAGE_MAP()

CRichEditView::CRichEditView() { m_paraFormat.cbSize = sizeof m_paraFormat; }

// Defined below CFindReplaceDialog because deleting the dialog held by m_findDialog needs the
// complete type.
CRichEditView::~CRichEditView() = default;

QWidget* CRichEditView::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* edit = new mfcwnd::Bridge<QTextEdit>(this, parent);
    edit->setAcceptRichText(false);
    edit->setLineWrapMode(m_nWordWrap == WrapNone ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    return edit;
}

int CRichEditView::OnCreate(LPCREATESTRUCT cs)
{
    if (CView::OnCreate(cs) == -1) return -1;
    // m_ctrl works on the view's own window, not on a child, so it can be attached only once the
    // base class has created m_hWnd. OnDestroy detaches it before the base class cleans up.
    m_ctrl.AttachTemporary(m_hWnd);
    return 0;
}

void CRichEditView::OnDestroy()
{
    // The dialog belongs to m_findDialog but is also a Qt child of the top-level window, which
    // deletes its children. It must go before that window does, or it would be deleted twice; it
    // also keeps a plain pointer to this view.
    m_findDialog.reset();
    m_ctrl.Detach();
    CView::OnDestroy();
}


void CRichEditView::WrapChanged()
{
    if (QTextEdit* edit = m_ctrl.GetTextEdit())
        edit->setLineWrapMode(m_nWordWrap == WrapNone ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
}

// Returns a reference to the m_paraFormat member, which each call refreshes from the selection. A
// caller that needs the earlier values after another call has to copy them.
PARAFORMAT& CRichEditView::GetParaFormatSelection()
{
    m_ctrl.GetParaFormat(m_paraFormat);
    return m_paraFormat;
}

void CRichEditView::SetCharFormat(CHARFORMATW format)
{
    m_ctrl.SetSelectionCharFormat(format);
    m_bSyncCharFormat = TRUE;
}

BOOL CRichEditView::SetParaFormat(PARAFORMAT& format)
{
    const BOOL ok = m_ctrl.SetParaFormat(format);
    m_bSyncParaFormat = TRUE;
    return ok;
}

// --- edit commands

void CRichEditView::OnEditUndo() { m_ctrl.Undo(); }
void CRichEditView::OnEditCut() { m_ctrl.Cut(); }
void CRichEditView::OnEditCopy() { m_ctrl.Copy(); }
void CRichEditView::OnEditPaste() { m_ctrl.Paste(); }
void CRichEditView::OnEditClear() { m_ctrl.Clear(); }
void CRichEditView::OnEditSelectAll() { m_ctrl.SetSel(0, -1); }
void CRichEditView::OnEditFind() { ShowFindDialog(FALSE); }
void CRichEditView::OnEditReplace() { ShowFindDialog(TRUE); }

// Serves the menu command as well as the dialog's Find Next and Replace buttons. With no earlier
// search there is nothing to repeat, so it opens the dialog instead.
void CRichEditView::OnEditRepeat()
{
    if (m_lastFind.IsEmpty()) {
        ShowFindDialog(FALSE);
        return;
    }
    if (!m_ctrl.FindNext(m_lastFind, m_lastMatchCase, m_lastWholeWord, m_lastForward)) QApplication::beep();
}

void CRichEditView::ShowFindDialog(BOOL replace)
{
    QTextEdit* edit = m_ctrl.GetTextEdit();
    if (!edit) return;
    if (!m_findDialog) m_findDialog = std::make_unique<CFindReplaceDialog>(this, edit->window());
    // a selection within one line is what the user looks for
    QString start = QString::fromStdU16String(m_ctrl.GetSelText().str());
    if (start.contains(QLatin1Char('\n')) || start.contains(QLatin1Char('\r'))) start.clear();
    // A multi-line or empty selection falls back to the last search text. If that is empty too,
    // Show leaves the field as it was.
    if (start.isEmpty()) start = QString::fromStdU16String(m_lastFind.str());
    m_findDialog->Show(replace, start);
}

void CRichEditView::OnUpdateNeedSel(CCmdUI* ui)
{
    long start = 0, end = 0;
    m_ctrl.GetSel(start, end);
    ui->Enable(start != end);
}

void CRichEditView::OnUpdateNeedText(CCmdUI* ui) { ui->Enable(m_ctrl.GetTextLengthEx(GTL_NUMCHARS) > 0); }
void CRichEditView::OnUpdateEditUndo(CCmdUI* ui) { ui->Enable(m_ctrl.CanUndo()); }
void CRichEditView::OnUpdateEditPaste(CCmdUI* ui) { ui->Enable(m_ctrl.CanPaste()); }

// --- printing

void CRichEditView::OnFilePageSetup()
{
    QPrinter& printer = AfxGetPrinter();
    const QMarginsF twips(m_rectMargin.left, m_rectMargin.top, m_rectMargin.right, m_rectMargin.bottom);
    // m_rectMargin is in twips, 20 to the point, so 1440 twips become 72 points, or one inch. The
    // printer gets the margins first so that the dialog starts from them; on Cancel m_rectMargin
    // keeps its values.
    printer.setPageMargins(twips / 20.0, QPageLayout::Point);
    QWidget* owner = GetWidget() ? GetWidget()->window() : nullptr;
    if (!AfxPageSetupDialog(owner)) return;
    const QMarginsF points = printer.pageLayout().margins(QPageLayout::Point);
    m_rectMargin = CRect(static_cast<int>(std::lround(points.left() * 20)), static_cast<int>(std::lround(points.top() * 20)),
                         static_cast<int>(std::lround(points.right() * 20)),
                         static_cast<int>(std::lround(points.bottom() * 20)));
}

void CRichEditView::OnBeginPrinting(CDC*, CPrintInfo*)
{
    m_aPageStart.assign(1, 0);
    m_ctrl.BeginFormatRange();
}

void CRichEditView::OnEndPrinting(CDC*, CPrintInfo*)
{
    m_ctrl.EndFormatRange();
    m_aPageStart.clear();
}

// Without print info there is no page to check, so only the base class acts. A page whose start is
// not known yet, as when printing begins at page 5, first has the pages before it measured. If a
// two-page text ends on the way, the maximum becomes 2 and printing stops.
void CRichEditView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    CView::OnPrepareDC(dc, info);
    if (!info) return;
    if (info->m_nCurPage > info->GetMaxPage()) {
        info->m_bContinuePrinting = FALSE;
        return;
    }
    if (info->m_nCurPage > m_aPageStart.size()) PaginateTo(dc, info);
    // the text ended before this page
    info->m_bContinuePrinting = info->m_nCurPage <= m_aPageStart.size() && info->m_nCurPage <= info->GetMaxPage();
}

// Measures pages without drawing them, each from the start of the last known one, until the
// current page has a start or the text ends.
void CRichEditView::PaginateTo(CDC* dc, CPrintInfo* info)
{
    const long length = m_ctrl.GetTextLengthEx(GTL_NUMCHARS | GTL_PRECISE);
    while (m_aPageStart.size() < info->m_nCurPage && !m_aPageStart.empty()) {
        const long next = PrintPage(dc, info, m_aPageStart.back(), FALSE);
        // A page that does not advance also ends the count. PrintPage returns its own start when
        // there is no painter, and going on would add pages that begin at the same character.
        if (next >= length || next <= m_aPageStart.back()) {
            info->SetMaxPage(static_cast<UINT>(m_aPageStart.size()));
            break;
        }
        m_aPageStart.push_back(next);
    }
}

// Lays out one page from character start, draws it only if render is set, and returns where the
// next page begins. Measuring and drawing share this path so that page breaks agree. Margins turn
// from twips into device pixels: 1800 twips at 600 dpi are 750.
long CRichEditView::PrintPage(CDC* dc, CPrintInfo* info, long start, BOOL render)
{
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    if (!painter || !painter->device()) return start;
    const double dpi = painter->device()->logicalDpiX();
    auto px = [dpi](long twips) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); };
    CRect page = info->m_rectDraw;
    page.left += px(m_rectMargin.left);
    page.top += px(m_rectMargin.top);
    page.right -= px(m_rectMargin.right);
    page.bottom -= px(m_rectMargin.bottom);
    return m_ctrl.FormatRange(painter, page, dpi, start, render);
}

void CRichEditView::OnPrint(CDC* dc, CPrintInfo* info)
{
    const UINT page = info->m_nCurPage;
    // Page numbers count from 1, so page 0 would wrap around in the index below. Any later page
    // needs OnPrepareDC to have found its start first.
    if (page == 0 || page > m_aPageStart.size()) AfxThrowInvalidArgException();
    const long next = PrintPage(dc, info, m_aPageStart[page - 1], TRUE);
    // Drawing already tells where the next page starts, which spares PaginateTo from measuring
    // this page. The start is added only behind the last known page, so printing an earlier page
    // again adds no duplicate.
    if (next >= m_ctrl.GetTextLengthEx(GTL_NUMCHARS | GTL_PRECISE))
        info->SetMaxPage(page);
    else if (page == m_aPageStart.size())
        m_aPageStart.push_back(next);
}
