/*
 * Wraps one engine worksheet window as a framework document: cell, name and undo calls pass to the
 * engine, while loading, saving and closing keep the path, title and views in step with it. A load
 * notes the data id first, lets the loader fill the window, and links the views' windows again if
 * the id has changed. A save settles name and format in DoSave, and the framework then calls
 * OnSaveDocument, which uses them. The window handle is set in the constructor and held until the
 * destructor, so the methods use it without a check.
 */
#include "worksheet/WksDoc.h"

#include "worksheet/WlEdit.h"
#include "worksheet/WlOpen.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlSave.h"
#include "worksheet/WlUtils.h"
#include "worksheet/WksView.h"

#include <mfc/Exceptions.h>
#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/View.h>

#include <QFileInfo>

namespace wkslib2 {

IMPLEMENT_DYNCREATE(CWksDoc, CDocument)

namespace {
constexpr const char16_t* kWksDocSource = u"WKSAFX";
}

CWksDoc::CWksDoc()
{
    m_hWorksheet = wks2::wksCreateWindow(Wl().engine);
    // Thrown before the page setup is prepared; the destructor does not run for an object whose
    // constructor throws, and here there is no window to destroy.
    if (!m_hWorksheet) AfxThrowResourceException();
    wlInitPageSetup(m_PageSetup);
    // The window carries a pointer to its document, which OpenDataFileShared reads back when the
    // loader answers with another document's window.
    wks2::wksSetUserData(m_hWorksheet, this);
}

CWksDoc::~CWksDoc()
{
    wks2::wksDestroyWindow(m_hWorksheet);
    wlFreePageSetupHandles(m_PageSetup);
}

bool CWksDoc::SetPageSetup(const PageSetup& source)
{
    PageSetup copy;
    // Copying into a local first means a failed copy leaves the current page setup untouched; the
    // old handles are freed only once the new ones exist.
    if (!wlCopyPageSetup(copy, source)) return false;
    wlFreePageSetupHandles(m_PageSetup);
    m_PageSetup = copy;
    return true;
}

unsigned CWksDoc::GetDataId() const
{
    return wks2::wksGetDataId(m_hWorksheet);
}

shr::GString CWksDoc::GetFileName() const
{
    shr::GString name;
    wks2::wksGetFileName(m_hWorksheet, name);
    return name;
}

void CWksDoc::SetFileName(const shr::GString& name)
{
    wks2::wksSetFileName(m_hWorksheet, name);
}

int CWksDoc::GetFileFormat() const
{
    return wks2::wksGetFileFormat(m_hWorksheet);
}

void CWksDoc::SetFileFormat(int format)
{
    wks2::wksSetFileFormat(m_hWorksheet, format);
}

bool CWksDoc::GetSheetName(shr::GString& name) const
{
    return wks2::wksGetSheetName(m_hWorksheet, name) != 0;
}

bool CWksDoc::Undo()
{
    return wks2::wksUndo(m_hWorksheet);
}

bool CWksDoc::Redo()
{
    return wks2::wksRedo(m_hWorksheet);
}

bool CWksDoc::GetUndoName(shr::GString& name) const
{
    char16_t buffer[80];
    if (!wks2::wksGetUndoName(m_hWorksheet, buffer, 80)) {
        // A failed call empties the caller's string, so a menu text built from it cannot show an
        // older name.
        name.Empty();
        return false;
    }
    name = buffer;
    return true;
}

bool CWksDoc::GetRedoName(shr::GString& name) const
{
    char16_t buffer[80];
    if (!wks2::wksGetRedoName(m_hWorksheet, buffer, 80)) {
        name.Empty();
        return false;
    }
    name = buffer;
    return true;
}

void CWksDoc::DeleteContents()
{
    wks2::wksDeleteContents(m_hWorksheet);
}

int CWksDoc::GetCellType(int row, int column) const
{
    return wks2::wksGetCellType(m_hWorksheet, row, column);
}

int CWksDoc::GetCellText(int row, int column, shr::GString& text) const
{
    return wks2::wksGetCell(m_hWorksheet, row, column, text);
}

bool CWksDoc::GetCellValue(int row, int column, double& value) const
{
    double buffer = 0;
    // Only a number cell counts; for any other cell type the caller's value stays as it was.
    if (wks2::wksGetCell(m_hWorksheet, row, column, &buffer, sizeof buffer) != wks2::WKS_CELL_NUMBER) return false;
    value = buffer;
    return true;
}

bool CWksDoc::GetUsedLimits(int& firstRow, int& firstColumn, int& lastRow, int& lastColumn) const
{
    return wks2::wksGetUsedLimits(m_hWorksheet, firstRow, firstColumn, lastRow, lastColumn);
}

bool CWksDoc::GetNextCell(int& row, int& column) const
{
    return wks2::wksGetNextCell(m_hWorksheet, row, column);
}

shr::GString CWksDoc::GetFormattedCellText(int row, int column) const
{
    // The first call passes no buffer and only asks for the length. For a length of 5 the second
    // call gets 6 units, one for the terminator, and the resize then drops that unit again.
    const int length = wks2::wksGetFormattedCell(m_hWorksheet, row, column, nullptr, 0);
    if (length < 1) return {};
    std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
    wks2::wksGetFormattedCell(m_hWorksheet, row, column, buffer.data(), length + 1);
    buffer.resize(static_cast<std::size_t>(length));
    return shr::GString(buffer);
}

void CWksDoc::SetModifiedFlag(BOOL modified)
{
    CDocument::SetModifiedFlag(modified);
    wks2::wksSetDirtyFlag(m_hWorksheet, modified != FALSE);
}

void CWksDoc::AfterLoad(unsigned oldDataId, const shr::GString& path, bool addToRecent)
{
    if (GetDataId() != oldDataId) RelinkViews();
    SetPathName(path, addToRecent ? TRUE : FALSE);
    // The title comes last because SetPathName sets it to the plain file name and would overwrite
    // the "file!sheet" form.
    UpdateTitle();
}

bool CWksDoc::OpenDataFile(const shr::GString& path, const shr::GString& options, unsigned flags, shr::GString* sheetName)
{
    shr::GString filterId;
    // The id must be read before the load, as AfterLoad compares it with the new one; without a
    // FilterID option the loader starts from the unknown format.
    int format = GetOption(options, u"FilterID", filterId) ? wks2::FilterIDToWksFormat(filterId) : wks2::WKS_FORMAT_UNKNOWN;
    const unsigned oldId = GetDataId();
    if (!wlLoadDataFile(m_hWorksheet, path, options, flags, format, sheetName)) return false;
    AfterLoad(oldId, path, (flags & WLOPEN_RECENT) != 0);
    return true;
}

CWksDoc* CWksDoc::OpenDataFileShared(const shr::GString& path, const shr::GString& options, unsigned flags,
                                     shr::GString* sheetName)
{
    shr::GString filterId;
    int format = GetOption(options, u"FilterID", filterId) ? wks2::FilterIDToWksFormat(filterId) : wks2::WKS_FORMAT_UNKNOWN;
    const unsigned oldId = GetDataId();
    HWKS window = wlLoadDataFileShared(m_hWorksheet, path, options, flags, format, sheetName);
    if (!window) return nullptr;
    // A different window belongs to another document, which is returned instead; this document's
    // path and title stay as they were.
    if (window != m_hWorksheet) return static_cast<CWksDoc*>(wks2::wksGetUserData(window));
    AfterLoad(oldId, path, (flags & WLOPEN_RECENT) != 0);
    return this;
}

bool CWksDoc::OpenWithDialog(CWnd* parent, unsigned flags, const shr::GString& initialName, shr::GString* sheetName)
{
    const unsigned oldId = GetDataId();
    if (!wlLoadWithDialog(m_hWorksheet, parent, flags, initialName, sheetName)) return false;
    const shr::GString name = GetFileName();
    if (GetDataId() != oldId) RelinkViews();
    // The engine may have no file name after the dialog, and the document then keeps its former
    // path.
    if (!name.IsEmpty()) SetPathName(name, (flags & WLOPEN_RECENT) ? TRUE : FALSE);
    UpdateTitle();
    return true;
}

int CWksDoc::OnWksNotify(int code, void* data)
{
    // For the dirty notice the data points to an int holding the new state; the notice still goes
    // on to the default handling afterwards.
    if (code == wks2::WKSN_DIRTY && data) SetModifiedFlag(*static_cast<int*>(data));
    return wlDefaultNotify(m_hWorksheet, code, data);
}

BOOL CWksDoc::OnOpenDocument(const char16_t* path)
{
    // The old contents go first, so a failed open leaves an emptied document. The modified flag is
    // cleared after the load, so dirty notices raised while loading do not stick.
    DeleteContents();
    if (!OpenDataFile(path, m_strOpenOptions, m_nOpenFlags, nullptr)) return FALSE;
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CWksDoc::OnSaveDocument(const char16_t* path)
{
    return wlSaveToFile(m_hWorksheet, path, m_nFileFormat, m_strSaveOptions, false, wlCanInteract());
}

BOOL CWksDoc::DoSave(const char16_t* path, BOOL replace)
{
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    CWnd* owner = app->m_pMainWnd;
    int format = GetFileFormat();
    shr::GString name;
    if (path) {
        name = path;
        // A given path needs only the sheet-loss question; without one, the dialog, that question
        // and the name check run in turn, and the first refusal ends the save.
        if (!wlConfirmSheetLoss(owner, name, format)) return FALSE;
    } else {
        name = GetFileName();
        if (!wlSaveAsDialog(owner, name, format) || !wlConfirmSheetLoss(owner, name, format) ||
            !wlCheckSaveName(m_hWorksheet, name))
            return FALSE;
    }
    // Both members must be set before the base call, since OnSaveDocument reads them from there.
    m_nFileFormat = format;
    m_strSaveOptions.Empty();
    if (!CDocument::DoSave(name, replace)) return FALSE;
    // With replace off a copy was saved, so the window keeps its former file name and format.
    if (replace) {
        SetFileName(name);
        SetFileFormat(m_nFileFormat);
    }
    WlSaveRecord record{name, m_strSaveOptions, m_nFileFormat};
    wlNotify(m_hWorksheet, path ? WLN_SAVED_AS_NAME : WLN_SAVED_AFTER_SAVE_AS, &record);
    return TRUE;
}

void CWksDoc::OnCloseDocument()
{
    // A second window linked to the same data holds on to it while the framework closes the
    // document. The base call may delete this object, so only the local handle is used after it.
    HWKS temporary = wks2::wksCreateWindow(Wl().engine);
    if (temporary) wks2::wksLinkData(m_hWorksheet, temporary);
    CDocument::OnCloseDocument();
    if (temporary) wks2::wksDestroyWindow(temporary);
}

bool CWksDoc::ShowInNewFrame(CDocTemplate* docTemplate)
{
    if (!GetDocTemplate()) {
        if (docTemplate) docTemplate->AddDocument(this);
        // Title and frame both come from the template, so having none even after the attach is an
        // internal error.
        if (!GetDocTemplate()) ThrowInternal(kWksDocSource, __LINE__);
    }
    if (GetTitle().IsEmpty()) GetDocTemplate()->SetDefaultTitle(this);
    CFrameWnd* frame = GetDocTemplate()->CreateNewFrame(this, nullptr);
    if (!frame) return false;
    GetDocTemplate()->InitialUpdateFrame(frame, this, TRUE);
    return true;
}

void CWksDoc::UpdateTitle()
{
    shr::GString sheet;
    if (!GetSheetName(sheet)) return;
    const shr::GString file = GetFileName();
    if (file.IsEmpty() || !wlHasSeveralSheets(file, GetFileFormat(), false)) return;
    // For "/data/wells.xlsx" and the sheet "Depth" the title becomes "wells.xlsx!Depth"; a file
    // with one sheet keeps the title it has.
    const shr::GString title =
        shr::GString(QFileInfo(QString::fromUtf16(file.GetString())).fileName().toStdU16String()) + u"!" + sheet;
    SetTitle(title.Left(515));
}

void CWksDoc::RelinkViews()
{
    for (CView* view : GetViews()) {
        // Views without a worksheet window, and windows whose data id is 0, are passed over.
        HWKS window = WksViewWindow(view);
        if (window && wks2::wksGetDataId(window) != 0) wks2::wksLinkData(m_hWorksheet, window);
    }
}

}  // namespace wkslib2
