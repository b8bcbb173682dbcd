// The report window's document, frame and view (made together by one
// multi-document template, resource 17800): a rich-text document that
// saves as rich text or plain text, a pop-up frame owned by the main window
// with its own menu and keys, and a rich-edit view that prints within
// one-inch margins and does not wrap lines.
#pragma once

#include <mfcwnd/Frame.h>
#include <mfcwnd/RichEdit.h>

namespace plvc {

class CReport;

// The template's resource id: document strings, menu and keys.
constexpr UINT IDR_REPORT = 17800;

class CReportDoc : public CRichEditDoc {
    DECLARE_DYNCREATE(CReportDoc)
public:
    CReportDoc();

    CRichEditCntrItem* CreateClientItem() const override;
    // With a path: saves there in the format chosen last (rich text until
    // plain text is chosen). Without one: the save dialog, listing the
    // default save type first and suggesting the title with its extension;
    // the file is rich text exactly when the RTF entry was picked.
    BOOL DoSave(const char16_t* path, BOOL replace = TRUE) override;
    // Tells the report (which stops writing), then closes as usual.
    void OnCloseDocument() override;
    // The window went without the document closing (its owner was
    // destroyed): the document closes too, so the report hears of it.
    void OnChangedViewList() override;
    // Sets the path; never adds it to the recent-file list.
    void SetPathName(const char16_t* path, BOOL addToMRU = TRUE) override;
    // A failed save says why (the old file is left as it was).
    void ReportSaveLoadException(const char16_t* path, CException* e, BOOL saving, UINT defaultMessageId) override;

    CReport* m_pReport = nullptr;
    int m_nDefaultSaveType = 0;  // 0 rich text, otherwise plain text

private:
    bool m_closing = false;
};

class CReportFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CReportFrame)
public:
    CReportFrame();

    // A pop-up captioned "<application> - <title>", owned by the main
    // window; a report asked for from a modal dialog is owned by that dialog
    // while it runs (above it and taking the user's input), then by the main
    // window.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT createStruct) override;
    // Keys of the report window stay with it: what the frame does not take
    // goes to its window at once and no window above sees it.
    BOOL PreTranslateMessage(MSG* msg) override;
};

class CRichEditViewEx : public CRichEditView {
    DECLARE_DYNCREATE(CRichEditViewEx)
public:
    // The control's default character format.
    void SetDefCharFormat(CHARFORMATW format);

protected:
    // The text length in characters: the precise count, which the control
    // gives when asked for characters alone (it refuses characters and
    // bytes together).
    long GetTextLength() const;
    // Apply to the selection with the wait cursor shown and mark the view's
    // formats for re-synchronisation.
    void SetCharFormat(CHARFORMATW format);
    BOOL SetParaFormat(PARAFORMAT& format);

    friend class CReport;
};

class CReportView : public CRichEditViewEx {
    DECLARE_DYNCREATE(CReportView)
    DECLARE_MESSAGE_MAP()
public:
    CReportView();
    CReportDoc* GetDocument() const;

    // The report's current character format, applied to every append.
    CHARFORMATW m_charFormat{};

protected:
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    friend class CReport;
};

}  // namespace plvc
