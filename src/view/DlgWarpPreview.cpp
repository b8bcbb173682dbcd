/*
 * Builds a fixed-layout dialog from a template held in code, ties its owner-drawn button to the
 * picture control m_Preview and fits the picture when the dialog opens.
 */
#include "DlgWarpPreview.h"

namespace {

const DlgTemplate& WarpPreviewTemplate()
{
    static const DlgTemplate t{IDD_WARP_PREVIEW,
                               u"Warp Preview",
                               267,
                               195,
                               u"Sans",
                               9,
                               {{IDOK, DlgItemKind::DefPushButton, u"Close", 109, 174, 50, 14},
                                {IDC_WARP_PREVIEW, DlgItemKind::OwnerDrawButton, u"", 7, 7, 253, 162}}};
    return t;
}

}  // namespace


CDlgWarpPreview::CDlgWarpPreview(CWnd* parent) : shrgui::CDialogEx(WarpPreviewTemplate(), parent) {}

void CDlgWarpPreview::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    // The id must match the owner-drawn item in WarpPreviewTemplate, or m_Preview has no window to
    // attach to.
    DDX_Control(dx, IDC_WARP_PREVIEW, m_Preview);
}

BOOL CDlgWarpPreview::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    // the whole picture, fitted (a dialog without one shows the workspace)
    if (m_Preview.HasBitmap()) m_Preview.ResetView(false);
    // TRUE leaves the initial focus to the dialog.
    return TRUE;
}
