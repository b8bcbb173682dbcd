// Document templates: what kind of document a file type opens, in which
// frame class and with which view class. The multiple-document template
// keeps the documents it opened and numbers its untitled ones.
#pragma once

#include <mfcwnd/CCmdTarget.h>

#include <vector>

class CDocument;
class CFrameWnd;

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    // The parts of the template's document string (resource nIDResource,
    // parts separated by '\n').
    enum DocStringIndex {
        windowTitle = 0,
        docName = 1,
        fileNewName = 2,
        filterName = 3,
        filterExt = 4,
        regFileTypeId = 5,
        regFileTypeName = 6,
    };
    enum Confidence { noAttempt, maybeAttemptForeign, maybeAttemptNative, yesAttemptForeign, yesAttemptNative,
                      yesAlreadyOpen };

    CDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass, CRuntimeClass* viewClass);
    ~CDocTemplate() override;

    UINT GetResourceId() const { return m_nIDResource; }
    CRuntimeClass* GetDocClass() const { return m_pDocClass; }
    CRuntimeClass* GetFrameClass() const { return m_pFrameClass; }
    CRuntimeClass* GetViewClass() const { return m_pViewClass; }

    BOOL GetDocString(CString& out, DocStringIndex index) const;
    // The document string itself (loaded from the string table on construction).
    void SetDocString(const CString& docString) { m_strDocStrings = docString; }

    // --- documents
    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);
    const std::vector<CDocument*>& GetDocuments() const { return m_docList; }
    CDocument* GetFirstDocument() const { return m_docList.empty() ? nullptr : m_docList.front(); }

    virtual CDocument* CreateNewDocument();
    // A frame with its view for the document (null when it cannot be made).
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible = TRUE);
    // A new untitled document (null path) or the file; the document gets a
    // frame and a view. Null when the document cannot be made or read.
    virtual CDocument* OpenDocumentFile(LPCTSTR pathName, BOOL makeVisible = TRUE) = 0;
    // Gives a new document its untitled name.
    virtual void SetDefaultTitle(CDocument* doc) = 0;
    // How well the file's extension fits the template.
    virtual Confidence MatchDocType(LPCTSTR pathName, CDocument*& match);
    // Asks every document to save its changes; FALSE when the user cancelled.
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL endSession);

protected:
    UINT m_nIDResource;
    CRuntimeClass* m_pDocClass;
    CRuntimeClass* m_pFrameClass;
    CRuntimeClass* m_pViewClass;
    CString m_strDocStrings;
    std::vector<CDocument*> m_docList;
};

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                      CRuntimeClass* viewClass);

    CDocument* OpenDocumentFile(LPCTSTR pathName, BOOL makeVisible = TRUE) override;
    void SetDefaultTitle(CDocument* doc) override;

    // The number of the next untitled document is m_nUntitledCount + 1.
    UINT m_nUntitledCount = 0;
};
