// The rich-edit control, view and document over QTextEdit/QTextDocument.
//
// Text model: paragraphs end in CR LF ("\r\n"; a lone "\r" also ends one),
// and a lone LF is a line break inside a paragraph. Positions count a
// paragraph end as one character. Character formats (CHARFORMATW) and
// paragraph formats (PARAFORMAT) are the records below, applied as Qt text
// formats; what Qt cannot show exactly is kept in the Qt format beside it:
// the baseline offset in twips (shown as sub- or superscript), the tab
// stops in twips, the character set and the pitch and family.
//
// Streams: SF_TEXT is the text in UTF-8 with CR LF paragraph ends; SF_RTF
// is rich text written by our own writer (font and colour tables, bold,
// italic, underline, strike-out, size, colour, baseline offset, tab stops,
// alignment, line breaks and \uN escapes for characters beyond ASCII).
//
// The view is a CView whose window is the control; it has the standard
// edit commands (undo, cut, copy, paste, delete, select all, find, find
// next, replace), printing page by page within its margins, and page setup.
// The document saves the view's text as rich text or plain text (m_bRTF).
#pragma once

#include <mfcwnd/Document.h>
#include <mfcwnd/Print.h>
#include <mfcwnd/View.h>
#include <winapi/Files.h>

#include <memory>
#include <string>
#include <vector>

class QTextEdit;
class QTextDocument;
class QTextCharFormat;
class QTextBlockFormat;
class QPainter;
class CFindReplaceDialog;

// --- character formats
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_PROTECTED = 0x00000010;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFM_OFFSET = 0x10000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFE_BOLD = 0x00000001;
constexpr DWORD CFE_ITALIC = 0x00000002;
constexpr DWORD CFE_UNDERLINE = 0x00000004;
constexpr DWORD CFE_STRIKEOUT = 0x00000008;
constexpr DWORD CFE_PROTECTED = 0x00000010;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;
constexpr int LF_FACESIZE = 32;

// Heights and offsets in twips (1/1440 inch); colours are COLORREF values.
struct CHARFORMATW {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char16_t szFaceName[LF_FACESIZE];
};
static_assert(sizeof(CHARFORMATW) == 92, "the record's size is part of its interface");
using CHARFORMAT = CHARFORMATW;

// --- paragraph formats
constexpr DWORD PFM_STARTINDENT = 0x00000001;
constexpr DWORD PFM_RIGHTINDENT = 0x00000002;
constexpr DWORD PFM_OFFSET = 0x00000004;
constexpr DWORD PFM_ALIGNMENT = 0x00000008;
constexpr DWORD PFM_TABSTOPS = 0x00000010;
constexpr WORD PFA_LEFT = 1;
constexpr WORD PFA_RIGHT = 2;
constexpr WORD PFA_CENTER = 3;
constexpr int MAX_TAB_STOPS = 32;

// Indents and tab stops in twips.
struct PARAFORMAT {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wReserved;
    LONG dxStartIndent;
    LONG dxRightIndent;
    LONG dxOffset;
    WORD wAlignment;
    SHORT cTabCount;
    LONG rgxTabs[MAX_TAB_STOPS];
};
static_assert(sizeof(PARAFORMAT) == 156, "the record's size is part of its interface");

// --- text length
constexpr DWORD GTL_DEFAULT = 0;
constexpr DWORD GTL_USECRLF = 1;
constexpr DWORD GTL_PRECISE = 2;
constexpr DWORD GTL_CLOSE = 4;
constexpr DWORD GTL_NUMCHARS = 8;
constexpr DWORD GTL_NUMBYTES = 16;
struct GETTEXTLENGTHEX {
    DWORD flags;
    UINT codepage;
};
// A request the control refuses is answered with E_INVALIDARG (winapi/Files.h).

// --- streams
constexpr int SF_TEXT = 0x0001;
constexpr int SF_RTF = 0x0002;

namespace mfcwnd {
// The Qt formats of the records (only the fields the mask names), and back.
QTextCharFormat ToQtCharFormat(const CHARFORMATW& format);
CHARFORMATW FromQtCharFormat(const QTextCharFormat& format);
QTextBlockFormat ToQtBlockFormat(const PARAFORMAT& format, double dpi);
PARAFORMAT FromQtBlockFormat(const QTextBlockFormat& format, double dpi);
// The dots per inch in which a document lays out its text (tab stops and
// indents are converted with it).
double LayoutDpi(const QTextDocument* document);
// The document as rich text (ASCII bytes).
std::string WriteRtf(const QTextDocument& document);
// The document's text: paragraphs joined with CR LF, line breaks as LF.
std::u16string DocumentText(const QTextDocument& document);
}  // namespace mfcwnd

class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The control's text editor and document (null without a window).
    QTextEdit* GetTextEdit() const;
    QTextDocument* GetTextDocument() const;

    // --- selection and text; positions as the text model above counts them
    void SetSel(long start, long end);  // end -1: to the end
    void GetSel(long& start, long& end) const;
    // Replaces the selection; without canUndo the change leaves no undo step
    // (and the undo history is dropped). Such program output made in a row
    // reaches the editor as one change when the event loop runs next (or
    // the user acts, or EndProgramOutput is called); the text, selection and
    // formats read back at once.
    void ReplaceSel(const char16_t* text, BOOL canUndo = FALSE);
    void EndProgramOutput();
    CString GetSelText() const;
    CString GetText() const;
    // The text length as the flags ask (GTL_NUMCHARS and GTL_NUMBYTES
    // together are refused with E_INVALIDARG); GTL_USECRLF counts paragraph
    // ends as two characters.
    long GetTextLengthEx(DWORD flags, UINT codepage = 1200) const;
    void ScrollCaret();

    // --- formats
    // The selection's format (for an empty selection: the format new text gets).
    BOOL SetSelectionCharFormat(const CHARFORMATW& format);
    DWORD GetSelectionCharFormat(CHARFORMATW& format) const;
    BOOL SetDefaultCharFormat(const CHARFORMATW& format);
    // The paragraphs of the selection.
    BOOL SetParaFormat(const PARAFORMAT& format);
    DWORD GetParaFormat(PARAFORMAT& format) const;

    // --- editing
    BOOL CanUndo() const;
    void Undo();
    void EmptyUndoBuffer();
    void Cut();
    void Copy();
    void Paste();
    BOOL CanPaste() const;
    void Clear();
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);
    // Finds text from the selection on (forward or back); selects it and
    // answers TRUE when found.
    BOOL FindNext(const CString& text, BOOL matchCase, BOOL wholeWord, BOOL forward);

    // --- streams
    std::string StreamOut(int format) const;

    // --- printing: lays out the text from `start` into `page` (device
    // pixels of the painter, whose resolution is `dpi`), draws it when
    // `render` is set, and answers the position after the last whole line
    // that fit (the text length when all of it fit). The layout is made
    // for one print job by BeginFormatRange and freed by EndFormatRange.
    void BeginFormatRange();
    long FormatRange(QPainter* painter, const CRect& page, double dpi, long start, BOOL render);
    void EndFormatRange();

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    struct PrintLayout;
    std::shared_ptr<PrintLayout> m_print;
};

// The rich-edit view: the control is its window. Its document is a
// CRichEditDoc, which saves the text.
class CRichEditView : public CView {
    DECLARE_DYNCREATE(CRichEditView)
    DECLARE_MESSAGE_MAP()
public:
    enum WordWrapType { WrapNone = 0, WrapToWindow = 1, WrapToTargetDevice = 2 };

    CRichEditView();
    ~CRichEditView() override;

    // The control of the view's window.
    CRichEditCtrl& GetRichEditCtrl() const { return m_ctrl; }
    // The selection's paragraph format.
    PARAFORMAT& GetParaFormatSelection();
    void SetCharFormat(CHARFORMATW format);
    BOOL SetParaFormat(PARAFORMAT& format);
    void WrapChanged();

    // Print margins in twips.
    CRect m_rectMargin{1800, 1440, 1800, 1440};
    int m_nWordWrap = WrapToWindow;
    // The view's formats differ from the control's and are read again.
    BOOL m_bSyncCharFormat = TRUE;
    BOOL m_bSyncParaFormat = TRUE;

    // --- commands
    void OnEditUndo();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnEditClear();
    void OnEditSelectAll();
    void OnEditFind();
    void OnEditRepeat();
    void OnEditReplace();
    void OnFilePageSetup();

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnDestroy() override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    // Lays out (without drawing) the pages before `page` so that its start is known.
    void PaginateTo(CDC* dc, CPrintInfo* info);
    // Draws the text from `start` on the page inside the margins; the
    // position after what fit.
    long PrintPage(CDC* dc, CPrintInfo* info, long start, BOOL render);

    void OnUpdateNeedSel(CCmdUI* ui);
    void OnUpdateNeedText(CCmdUI* ui);
    void OnUpdateEditUndo(CCmdUI* ui);
    void OnUpdateEditPaste(CCmdUI* ui);

    // Start positions of the pages found so far in the running print job.
    std::vector<long> m_aPageStart;
    PARAFORMAT m_paraFormat{};

private:
    friend class CFindReplaceDialog;
    void ShowFindDialog(BOOL replace);
    mutable CRichEditCtrl m_ctrl;
    std::unique_ptr<CFindReplaceDialog> m_findDialog;
    CString m_lastFind;
    BOOL m_lastMatchCase = FALSE;
    BOOL m_lastWholeWord = FALSE;
    BOOL m_lastForward = TRUE;
};

// The container item of an embedded object in a rich-edit document.
class CRichEditCntrItem : public CObject {
    DECLARE_DYNAMIC(CRichEditCntrItem)
public:
    CRichEditCntrItem() = default;
};

class CRichEditDoc : public COleDocument {
    DECLARE_DYNAMIC(CRichEditDoc)
    DECLARE_MESSAGE_MAP()
public:
    CRichEditDoc();

    // TRUE: the text is stored as rich text, otherwise as plain text.
    BOOL m_bRTF = TRUE;
    // The first view's control, or null.
    CRichEditView* GetView() const;
    virtual CRichEditCntrItem* CreateClientItem() const;

    BOOL IsModified() override;
    void SetModifiedFlag(BOOL modified = TRUE) override;
    void DeleteContents() override;
    // Stores the view's text as rich text or plain text; reading is not
    // offered (reports are written, never opened).
    void Serialize(CArchive& ar) override;
};
