/*
 * Carries a document through its life: its views, its contents on disk and its end. Loading and
 * saving run Serialize on a CArchive and clear the modified flag only once the whole step has
 * worked. The save commands lead to DoSave, the close command to OnCloseDocument, which destroys
 * windows first, then the contents, then possibly the document itself. Changes to the view list
 * renumber the frames, and updates reach the views through a handler set from outside.
 */
#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/Document.h>
#include <mfcwnd/FileDialog.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/View.h>

#include <mfc/CFile.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDocument, CDocument)

namespace {
// Set by the view's module when the library loads, which may come before
// or after this file's own start-up: a function-local value is there
// whichever runs first.
CDocument::ViewUpdateFn& ViewUpdate()
{
    static CDocument::ViewUpdateFn handler;
    return handler;
}
long g_oleLockCount = 0;
BOOL g_oleUserCtrl = TRUE;
}  // namespace

BOOL AfxOleGetUserCtrl() { return g_oleUserCtrl; }
void AfxOleSetUserCtrl(BOOL userCtrl) { g_oleUserCtrl = userCtrl; }

void AfxOleLockApp() { ++g_oleLockCount; }
void AfxOleUnlockApp()
{
    // An unlock without a matching lock is ignored, so the count doesn't fall below zero.
    if (g_oleLockCount > 0) --g_oleLockCount;
}
long AfxOleGetLockCount() { return g_oleLockCount; }

CDocument::CDocument() = default;
CDocument::~CDocument()
{
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetPathName(const char16_t* path, BOOL addToMRU)
{
    m_strPathName = path ? path : u"";
    std::filesystem::path p(m_strPathName.ToUtf8());
    // The title is the last part of the path: "/work/report.txt" gives "report.txt". A null or
    // empty path gives an empty title and stays out of the recent files.
    SetTitle(CString::FromUtf8(p.filename().string()));
    if (addToMRU && !m_strPathName.IsEmpty())
        if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view)
{
    if (view && std::find(m_viewList.begin(), m_viewList.end(), view) == m_viewList.end()) {
        m_viewList.push_back(view);
        UpdateFrameCounts();
        OnChangedViewList();
    }
}

void CDocument::RemoveView(CView* view)
{
    auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
    if (it == m_viewList.end()) return;
    m_viewList.erase(it);
    UpdateFrameCounts();
    OnChangedViewList();
}

void CDocument::UpdateFrameCounts()
{
    // Frames are numbered in the order their first view appears: views in frames A, B, A make A 1
    // and B 2. A lone frame gets 0, so when B closes A drops its number. Only frames whose number
    // changed redo their title.
    std::vector<CFrameWnd*> frames;
    for (CView* view : m_viewList)
        if (CFrameWnd* frame = view->GetParentFrame())
            if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    const bool numbered = frames.size() > 1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int number = numbered ? static_cast<int>(i + 1) : 0;
        if (frames[i]->m_nWindow == number) continue;
        frames[i]->m_nWindow = number;
        frames[i]->OnUpdateFrameTitle(TRUE);
    }
}

void CDocument::SetViewUpdateHandler(ViewUpdateFn fn) { ViewUpdate() = std::move(fn); }

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    if (!ViewUpdate()) return;
    const std::vector<CView*> views = m_viewList;  // a handler may change the list
    // The sender is left out, as it already shows its own change; a null sender updates every
    // view.
    for (CView* v : views)
        if (v != sender) ViewUpdate()(v, sender, hint, hintObject);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char16_t* path)
{
    CFile file;
    CFileException fe;
    // Opened before DeleteContents, so a file that can't be opened leaves the present contents
    // alone. A failure later, while reading, leaves the document empty.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &fe)) {
        ReportSaveLoadException(path, &fe, FALSE, 0);
        return FALSE;
    }
    DeleteContents();
    try {
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
    } catch (CException* e) {
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(path, e, FALSE, 0);
        e->Delete();
        return FALSE;
    }
    file.Close();
    // Cleared last, because Serialize may have set it. The path isn't recorded here; that is left
    // to the caller.
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const char16_t* path)
{
    const CString target(path ? path : u"");
    // The contents go to a neighbour first, "report.txt.saving" for "report.txt", so a failed
    // write leaves the old file whole. Being in the same directory, it can replace the target by a
    // plain rename.
    const CString temp = target + CString(u".saving");
    CFile file;
    CFileException fe;
    if (!file.Open(temp, CFile::modeCreate | CFile::modeWrite, &fe)) {
        ReportSaveLoadException(path, &fe, TRUE, 0);
        return FALSE;
    }
    try {
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        // Both closes stay inside the try: buffered data may be written only now, and an error
        // must be caught before the rename.
        ar.Close();
        file.Close();
    } catch (CException* e) {
        file.Abort();
        std::remove(temp.ToUtf8().c_str());
        ReportSaveLoadException(path, e, TRUE, 0);
        e->Delete();
        return FALSE;
    }
    std::error_code ec;
    std::filesystem::rename(temp.ToUtf8(), target.ToUtf8(), ec);
    if (ec) {
        std::remove(temp.ToUtf8().c_str());
        CFileException err(CFileException::accessDenied, -1, target);
        ReportSaveLoadException(path, &err, TRUE, 0);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    // the frames go first; their views leave the list as they are destroyed
    const BOOL autoDelete = m_bAutoDelete;
    // Switched off so that losing the last view can't delete the document while this loop still
    // uses it.
    m_bAutoDelete = FALSE;
    while (!m_viewList.empty()) {
        CView* view = m_viewList.front();
        CFrameWnd* frame = view->GetParentFrame();
        if (frame)
            frame->DestroyWindow();
        else
            view->DestroyWindow();
        // If destroying the window didn't take the view off the list, it is removed by hand;
        // otherwise the loop would never end.
        if (!m_viewList.empty() && m_viewList.front() == view) RemoveView(view);  // a view without a window
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    // No member may be touched after this, and callers must treat the document as gone.
    if (autoDelete) delete this;
}

BOOL CDocument::DoSave(const char16_t* path, BOOL replace)
{
    CString target = path ? CString(path) : CString();
    if (target.IsEmpty()) {
        CString filter, ext;
        if (m_pDocTemplate) {
            m_pDocTemplate->GetDocString(filter, CDocTemplate::filterName);
            m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
        }
        CString name = m_strPathName.IsEmpty() ? GetTitle() + ext : m_strPathName;
        CString filters;
        // A filter name "Text" with extension ".txt" becomes "Text|*.txt||". The dialog's default
        // extension goes without the dot, hence Mid(1).
        if (!filter.IsEmpty() && !ext.IsEmpty()) filters = filter + u"|*" + ext + u"||";
        CFileDialog dialog(FALSE, ext.IsEmpty() ? nullptr : ext.Mid(1).GetString(), name,
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                           filters.IsEmpty() ? nullptr : filters.GetString(), AfxGetMainWnd());
        if (dialog.DoModal() != IDOK) return FALSE;
        target = dialog.GetPathName();
    }
    if (!OnSaveDocument(target)) return FALSE;
    // With replace FALSE a copy is written and the document keeps its own path and title.
    if (replace) SetPathName(target);
    return TRUE;
}

// A document without a path passes null, which makes DoSave ask for a name, as Save As does each
// time.
BOOL CDocument::DoFileSave() { return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString()); }

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }

void CDocument::OnFileClose()
{
    // Cancelling the question, or a failed save, keeps the document open.
    if (!SaveModified()) return;
    OnCloseDocument();
}

void CDocument::ReportSaveLoadException(const char16_t*, CException*, BOOL, UINT) {}
