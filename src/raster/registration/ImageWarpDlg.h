// "Image Registration and Warping": control points typed into a table or
// picked in a preview of the image and a preview of the project, the warp
// methods the point count allows, the RMS after every change, automatic or
// set extents and a warp preview. The computations are CImageWarpModel's;
// after OK the caller applies the registration (ApplyToImage) unless the
// dialog ended with Un-referenced.
//
// Each preview has a vertical toolbar on its left, one check group of mouse
// modes, and scroll bars on its right and below.
#pragma once

#include "ImageWarpModel.h"

#include "view/DlgBitmapCtrl.h"
#include "view/PltGridCtrl.h"
#include "view/PlxTabCtrl.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/ScrollBar.h>
#include <mfcwnd/ToolBarCtrl.h>
#include <shrgui/DialogResize.h>

#include <memory>

class CDlgMapCtrl;

enum : int {
    IDC_WARP_UNREFERENCED = 1014,
    IDC_WARP_ADD_POINT = 1011,
    IDC_WARP_DELETE_POINT = 1018,
    IDC_WARP_LOAD = 1041,
    IDC_WARP_SAVE = 1042,
    IDC_WARP_REPORT = 1043,
    IDC_WARP_MARKER = 1046,
    IDC_WARP_PREVIEW_BUTTON = 1013,
    IDC_WARP_AUTO_ADVANCE = 1448,
    IDC_WARP_METHOD = 1044,
    IDC_WARP_RESAMPLE = 1045,
    IDC_WARP_RMS = 1310,
    IDC_WARP_USE_CURRENT = 1297,
    IDC_WARP_SPECIFY = 1298,
    IDC_WARP_COORD_SYSTEM = 1012,
    IDC_WARP_CS_TEXT = 1019,
    IDC_WARP_AUTO_EXTENTS = 1308,
    IDC_WARP_SET_EXTENTS = 1309,
    IDC_WARP_IMAGE_EXTENTS = 1445,
    IDC_WARP_GRID_PLACE = 1306,
    IDC_WARP_GRID = 5255,
    IDC_WARP_IMAGE_PREVIEW = 1016,
    IDC_WARP_MAP_PREVIEW = 1015,
    IDC_WARP_TABS = 1449,
    IDC_WARP_IMAGE_BAR_FRAME = 1312,
    IDC_WARP_MAP_BAR_FRAME = 1313,
    IDC_WARP_IMAGE_BAR = 1349,
    IDC_WARP_MAP_BAR = 1350,
    IDC_WARP_IMAGE_HSCROLL = 1396,
    IDC_WARP_IMAGE_VSCROLL = 1397,
    IDC_WARP_MAP_HSCROLL = 1398,
    IDC_WARP_MAP_VSCROLL = 1399,
    // the previews' toolbar buttons
    ID_WARP_IMAGE_PICK = 32985,
    ID_WARP_IMAGE_ZOOM_IN = 32983,
    ID_WARP_IMAGE_ZOOM_OUT = 32984,
    ID_WARP_IMAGE_EXTENTS = 32987,
    ID_WARP_IMAGE_PAN = 32986,
    ID_WARP_MAP_PICK = 32988,
    ID_WARP_MAP_ZOOM_IN = 32989,
    ID_WARP_MAP_ZOOM_OUT = 32990,
    ID_WARP_MAP_EXTENTS = 32991,
    ID_WARP_MAP_PAN = 32992,
};

// The previews post WM_PREVIEW_PICK (1112) and WM_MAPPREVIEW_PICK (1113)
// for a pick, and their right-button messages (1116, 1114) for the next row.
class CImageWarpDlg : public shrgui::CDialogResize, public CImageWarpModel {
public:
    static constexpr int kMaxPoints = 256;

    explicit CImageWarpDlg(CWnd* parent = nullptr);
    ~CImageWarpDlg() override;

    // The bitmap the image preview shows (set before the dialog opens).
    void SetPreviewBitmap(pxm::GCachedBitmap* bitmap);

    bool m_bUnreferenced = false;         // the result of Un-referenced
    bool m_bUnreferencedDisabled = false; // set by the caller
    bool m_bAutoAdvance = false;

    // ---- the table and the controls
    void FillPointTable();
    void RefreshPointTable();
    void UpdateWarpMethods();
    void LayoutPreviews();

    // ---- what the controls do, for the dialog's handlers and its tests
    // An edit of cell (row, column) with its new text; false when refused.
    bool OnEndEdit(int row, int column, const CString& text);
    // A double click on the Use cell of the row.
    void OnUseCell(int row);
    void OnAddPoint();
    void OnDeletePoint();
    // A picked image pixel or reference position for the focused row.
    void OnImagePick(CPoint pixel);
    void OnReferencePick(DPoint2 position);
    void OnNextRow();
    void OnMethodChange(int index);
    void OnAutoExtents();
    // The Warp Image dialog in limits mode over the output extents; on OK
    // they are taken over and the residuals recalculated.
    void OnSetExtents();
    // The calibration markers' symbol on the attribute sheet; on OK the
    // document's markers take it, without undo.
    void OnMarker();
    void OnUnreferenced();
    void OnPreview();
    int GetFocusRow() const;

    plotix::PltGridCtrl* GetGrid() { return m_Grid.get(); }
    CToolBarCtrl& GetImageBar() { return m_ImageBar; }
    CToolBarCtrl& GetMapBar() { return m_MapBar; }
    CScrollBar& GetImageScroll(bool vertical) { return vertical ? m_ImageVScroll : m_ImageHScroll; }
    CScrollBar& GetMapScroll(bool vertical) { return vertical ? m_MapVScroll : m_MapHScroll; }
    CDlgMapCtrl* GetMapPreview() { return m_MapPreview.get(); }
    CPlxTabCtrl& GetTabs() { return m_Tabs; }
    CComboBox& GetMethodBox() { return m_MethodBox; }
    CDlgBitmapCtrl m_ImagePreview{false};

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnSize(UINT type, int cx, int cy) override;
    void ShowCalculation() override;

private:
    void WriteRow(int row, bool full);
    // A reference coordinate in its cell: the text there when it reads as
    // the value, else the shortest text that reads back as it.
    void ShowReference(int row, int column, double value);
    void SetImageMode(int id);
    void SetMapMode(int id);
    void EnableReferenceSide(bool enable);
    void RepaintPreviews();
    void CreateToolbars();

    std::unique_ptr<plotix::PltGridCtrl> m_Grid;
    std::unique_ptr<CDlgMapCtrl> m_MapPreview;
    CPlxTabCtrl m_Tabs;
    CToolBarCtrl m_ImageBar, m_MapBar;
    CScrollBar m_ImageHScroll, m_ImageVScroll, m_MapHScroll, m_MapVScroll;
    CComboBox m_MethodBox;
    CComboBox m_ResampleBox;
    pxm::GCachedBitmap* m_pPreviewBitmap = nullptr;
    bool m_bHasObjects = false;
    CRect m_PreviewArea;  // the previews' and toolbars' area in Dual View
    int m_BarWidth = 0;   // a toolbar's width
    CRect m_InitialArea, m_InitialClient;  // at the layout the anchors keep
};
