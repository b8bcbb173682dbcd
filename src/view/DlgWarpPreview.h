// "Warp Preview": the registration dialog's look at a warped, reduced copy
// of the image before the warp is applied. The caller sets the picture on
// the preview and runs the dialog; Close ends it.
#pragma once

#include "DlgBitmapCtrl.h"

#include <shrgui/DialogEx.h>

constexpr int IDD_WARP_PREVIEW = 340;
constexpr int IDC_WARP_PREVIEW = 1326;

class CDlgWarpPreview : public shrgui::CDialogEx {
public:
    explicit CDlgWarpPreview(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    // A plain preview: no cursors of its own and no control points.
    CDlgBitmapCtrl m_Preview{true};
};
