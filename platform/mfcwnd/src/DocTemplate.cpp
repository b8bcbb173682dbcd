/*
 * Ties a document, a frame and a view class together through one resource id, and creates,
 * matches, saves and closes the documents made from them. Opening has a fixed order: document,
 * frame with the context for its view, contents, then the frame's first update. Open documents
 * stand in m_docList and point back through m_pDocTemplate; AddDocument and RemoveDocument change
 * both sides together. CDocument's question about unsaved changes is here too, and SaveAllModified
 * puts it to one document after another.
 */
#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/Document.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/View.h>

#include <mfcwnd/Dialog.h>

#include <QFileDialog>
#include <QFileInfo>

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

namespace {
constexpr DWORD kOverlappedWindow = 0x00CF0000;  // WS_OVERLAPPEDWINDOW
}  // namespace

// TRUE means the caller may go on, not that the file was written: answering No also returns TRUE
// and leaves the modified flag set. Cancelling either the question or the file dialog returns
// FALSE.
BOOL CDocument::SaveModified()
{
    if (!IsModified()) return TRUE;
    CString prompt;
    prompt.Format(u"Save changes to %s?", GetTitle());
    switch (AfxMessageBox(prompt.GetString(), MB_YESNOCANCEL)) {
    case IDCANCEL: return FALSE;
    case IDNO: return TRUE;
    default: break;
    }
    CString path = GetPathName();
    if (path.IsEmpty()) {
        CString ext;
        if (m_pDocTemplate) m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
        const QString chosen = QFileDialog::getSaveFileName(
            nullptr, QString(), QString::fromUtf16(GetTitle().GetString()) + QString::fromUtf16(ext.GetString()));
        if (chosen.isEmpty()) return FALSE;
        path = CString(reinterpret_cast<const char16_t*>(chosen.utf16()));
    }
    if (!OnSaveDocument(path)) return FALSE;
    // The new name is taken only after the save has worked, so a failed one leaves the document
    // under its old path.
    SetPathName(path);
    return TRUE;
}

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                           CRuntimeClass* viewClass)
    : m_nIDResource(nIDResource), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass)
{
    m_strDocStrings.LoadString(nIDResource);
}

CDocTemplate::~CDocTemplate()
{
    // Documents can outlive the template. Clearing their back pointers keeps ~CDocument from
    // calling RemoveDocument on a template that is gone.
    for (CDocument* doc : m_docList) doc->m_pDocTemplate = nullptr;
}

BOOL CDocTemplate::GetDocString(CString& out, DocStringIndex index) const
{
    out.Empty();
    int start = 0;
    // Each turn skips one newline-ended part. For "A\nB\n.c" and index 1, start moves from 0 to 2
    // and the next newline is at 3, giving "B"; index 2 starts at 4 and takes the rest, ".c". Too
    // few parts, or an empty one, returns FALSE.
    for (int i = 0; i < index; ++i) {
        const int next = m_strDocStrings.Find(u'\n', start);
        if (next < 0) return FALSE;
        start = next + 1;
    }
    const int end = m_strDocStrings.Find(u'\n', start);
    out = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
    return !out.IsEmpty();
}

void CDocTemplate::AddDocument(CDocument* doc)
{
    if (!doc || std::find(m_docList.begin(), m_docList.end(), doc) != m_docList.end()) return;
    m_docList.push_back(doc);
    doc->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* doc)
{
    auto it = std::find(m_docList.begin(), m_docList.end(), doc);
    if (it == m_docList.end()) return;
    m_docList.erase(it);
    doc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass) return nullptr;
    CObject* obj = m_pDocClass->CreateObject();
    auto* doc = dynamic_cast<CDocument*>(obj);
    if (!doc) {
        // An object of another class is deleted here, since nobody else has seen it. Deleting null
        // is harmless.
        delete obj;
        return nullptr;
    }
    AddDocument(doc);
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other)
{
    if (!m_pFrameClass) return nullptr;
    CCreateContext context;
    context.m_pCurrentFrame = other;
    context.m_pCurrentDoc = doc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    CObject* obj = m_pFrameClass->CreateObject();
    auto* frame = dynamic_cast<CFrameWnd*>(obj);
    if (!frame) {
        delete obj;
        return nullptr;
    }
    if (!frame->LoadFrame(m_nIDResource, kOverlappedWindow | FWS_ADDTOTITLE, nullptr, &context)) {
        delete frame;  // a failed creation leaves the object to its creator
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, BOOL makeVisible)
{
    if (frame) frame->InitialUpdateFrame(doc, makeVisible);
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(LPCTSTR pathName, CDocument*& match)
{
    match = nullptr;
    if (!pathName || !*pathName) return maybeAttemptForeign;
    // Both sides are made absolute, so a relative name finds a document opened by its full path.
    // Symbolic links aren't resolved. An open document wins over the extension test below.
    const QString path = QFileInfo(QString::fromUtf16(pathName)).absoluteFilePath();
    for (CDocument* doc : m_docList) {
        const CString docPath = doc->GetPathName();
        if (!docPath.IsEmpty() && QFileInfo(QString::fromUtf16(docPath.GetString())).absoluteFilePath() == path) {
            match = doc;
            return yesAlreadyOpen;
        }
    }
    CString ext;
    if (GetDocString(ext, filterExt) && !ext.IsEmpty()) {
        const QString suffix = QString::fromUtf16(ext.GetString());
        if (path.endsWith(suffix, Qt::CaseInsensitive)) return yesAttemptNative;
    }
    return yesAttemptForeign;
}

BOOL CDocTemplate::SaveAllModified()
{
    // Works on a copy because saving runs document code that may change the list. The first
    // refusal stops the loop; documents saved before it stay saved.
    const std::vector<CDocument*> docs = m_docList;
    for (CDocument* doc : docs)
        if (!doc->SaveModified()) return FALSE;
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL)
{
    const std::vector<CDocument*> docs = m_docList;
    for (CDocument* doc : docs) {
        // Closing one document may delete others, and their destructors take them off m_docList.
        // The pointer is therefore looked up in the live list before it is used.
        if (std::find(m_docList.begin(), m_docList.end(), doc) == m_docList.end()) continue;
        doc->OnCloseDocument();
    }
}

namespace {

// A document that could not start goes with its frame and leaves the
// template's list.
CDocument* CloseFailedDocument(CDocument* doc)
{
    // Forces OnCloseDocument to delete the document, whatever its own setting. The pointer is dead
    // afterwards, and the null result lets the caller return at once.
    doc->m_bAutoDelete = TRUE;
    doc->OnCloseDocument();
    return nullptr;
}

}  // namespace

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass* docClass, CRuntimeClass* frameClass,
                                     CRuntimeClass* viewClass)
    : CDocTemplate(nIDResource, docClass, frameClass, viewClass)
{
}

void CMultiDocTemplate::SetDefaultTitle(CDocument* doc)
{
    CString name;
    if (!GetDocString(name, docName) || name.IsEmpty()) name = u"Untitled";
    CString title;
    // The number is one above the count of new documents so far: at count 0 the fallback name
    // gives "Untitled1", and at count 2 a docName of "Chart" gives "Chart3".
    title.Format(u"%s%d", name, static_cast<int>(m_nUntitledCount) + 1);
    doc->SetTitle(title);
}

CDocument* CMultiDocTemplate::OpenDocumentFile(LPCTSTR pathName, BOOL makeVisible)
{
    CDocument* doc = CreateNewDocument();
    if (!doc) return nullptr;
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;  // the frame must not delete it while it fails
    CFrameWnd* frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        // The destructor also takes the document off the template's list.
        delete doc;
        return nullptr;
    }
    if (!pathName || !*pathName) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) return CloseFailedDocument(doc);
        // Counted only after a successful start, so a failed document doesn't use up a number.
        ++m_nUntitledCount;
    } else {
        if (!doc->OnOpenDocument(pathName)) return CloseFailedDocument(doc);
        doc->SetPathName(pathName);
    }
    // Comes after loading, so the frame's first update finds the contents in place.
    InitialUpdateFrame(frame, doc, makeVisible);
    // the document's own work after it is open (post-load repairs and the like)
    doc->OnDocumentEvent(pathName && *pathName ? CDocument::onAfterOpenDocument : CDocument::onAfterNewDocument);
    return doc;
}
