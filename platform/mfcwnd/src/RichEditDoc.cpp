/*
 * Stores a rich-edit document whose text and modified flag live in the control of its
 * CRichEditView, which GetView looks up on each call. Without such a view the flag falls back to
 * the base class, and emptying or storing does nothing. Serialize only writes; loading through the
 * archive throws.
 */
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/RichEdit.h>

#include <mfc/CArchive.h>

#include <algorithm>

IMPLEMENT_DYNAMIC(CRichEditDoc, COleDocument)

BEGIN_MESSAGE_MAP(CRichEditDoc, COleDocument)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
END_MESSAGE_MAP()

CRichEditDoc::CRichEditDoc() = default;

CRichEditView* CRichEditDoc::GetView() const
{
    for (CView* view : m_viewList)
        if (auto* rich = dynamic_cast<CRichEditView*>(view)) return rich;
    return nullptr;
}

CRichEditCntrItem* CRichEditDoc::CreateClientItem() const { return new CRichEditCntrItem; }

BOOL CRichEditDoc::IsModified()
{
    CRichEditView* view = GetView();
    return view ? view->GetRichEditCtrl().GetModify() : COleDocument::IsModified();
}

void CRichEditDoc::SetModifiedFlag(BOOL modified)
{
    if (CRichEditView* view = GetView()) view->GetRichEditCtrl().SetModify(modified);
    COleDocument::SetModifiedFlag(modified);
}

void CRichEditDoc::DeleteContents()
{
    if (CRichEditView* view = GetView()) {
        CRichEditCtrl& ctrl = view->GetRichEditCtrl();
        ctrl.SetSel(0, -1);
        ctrl.ReplaceSel(u"", FALSE);
        ctrl.SetModify(FALSE);
    }
}

void CRichEditDoc::Serialize(CArchive& ar)
{
    if (!ar.IsStoring()) AfxThrowNotSupportedException();
    CRichEditView* view = GetView();
    if (!view) return;
    const std::string bytes = view->GetRichEditCtrl().StreamOut(m_bRTF ? SF_RTF : SF_TEXT);
    // CArchive::Write takes a UINT count, so the text goes out in pieces of at most 1 GiB and the
    // cast cannot cut a length short: 2.5 GiB takes three writes.
    constexpr std::size_t kChunk = 1u << 30;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk)
        ar.Write(bytes.data() + at, static_cast<UINT>(std::min(kChunk, bytes.size() - at)));
}
