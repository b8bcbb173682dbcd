// The class library's document: the data of one open file with its path,
// title and modified flag, read and written through Serialize. Documents
// here have no windows of their own; the views that show a document
// register with it and receive its updates through their update handler.
#pragma once

#include <mfcwnd/CCmdTarget.h>

#include <functional>
#include <vector>

class CView;
class CDocTemplate;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    enum DocumentEvent {
        onAfterNewDocument = 1,
        onAfterOpenDocument = 2,
        onAfterSaveDocument = 3,
        onAfterCloseDocument = 4,
    };

    CDocument();
    ~CDocument() override;

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const char16_t* title) { m_strTitle = title ? title : u""; }
    const CString& GetPathName() const { return m_strPathName; }
    // Stores the path; the title becomes the file's name. With addToMRU the
    // path goes first in the application's recent-file list.
    virtual void SetPathName(const char16_t* path, BOOL addToMRU = TRUE);

    virtual BOOL IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    // Views that show the document.
    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    // Numbers the frames of the views (CFrameWnd::m_nWindow) once there is
    // more than one, and has a frame whose number changed redo its title.
    void UpdateFrameCounts();
    // Tells every view but the sender about a change.
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    // How the views receive updates; set by the windowing side.
    using ViewUpdateFn = std::function<void(CView* view, CView* sender, LPARAM hint, CObject* hintObject)>;
    static void SetViewUpdateHandler(ViewUpdateFn fn);

    virtual void DeleteContents() {}
    // Before the document closes: a modified document asks whether to save
    // it (Yes saves, No drops the changes); FALSE when the user cancelled or
    // the save failed. (Defined with the document templates.)
    virtual BOOL SaveModified();
    virtual void OnChangedViewList() {}
    virtual BOOL OnNewDocument();
    // Reads the file through Serialize; a failure is reported and answers FALSE.
    virtual BOOL OnOpenDocument(const char16_t* path);
    // Writes to a temporary file beside the target, then renames it over
    // the target, so that a failed save leaves the last good file.
    virtual BOOL OnSaveDocument(const char16_t* path);
    // Destroys the frames of the document's views, then the document (when
    // it deletes itself).
    virtual void OnCloseDocument();
    // Saves to the path, or (null path) asks for one with the save dialog of
    // the template's file type; with replace the document takes the new
    // path. FALSE when cancelled or the save failed.
    virtual BOOL DoSave(const char16_t* path, BOOL replace = TRUE);
    // Saves to the document's path (asking for one when it has none).
    virtual BOOL DoFileSave();
    // The standard File commands; a document class maps the ones it offers.
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();
    virtual void ReportSaveLoadException(const char16_t* path, CException* e, BOOL saving, UINT defaultMessageId);
    virtual void OnDocumentEvent(DocumentEvent event) { (void)event; }

    BOOL m_bAutoDelete = TRUE;
    // The template that made the document; it forgets the document when
    // the document is destroyed.
    CDocTemplate* m_pDocTemplate = nullptr;
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

protected:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_viewList;
};

// The document of compound files; the same as CDocument here.
class COleDocument : public CDocument {
    DECLARE_DYNAMIC(COleDocument)
public:
    COleDocument() = default;
};

// The application's lock count that keeps it alive while documents exist.
// The user-control flag: whether the user, not a program, controls the
// application's lifetime.
BOOL AfxOleGetUserCtrl();
void AfxOleSetUserCtrl(BOOL userCtrl);
void AfxOleLockApp();
void AfxOleUnlockApp();
long AfxOleGetLockCount();
