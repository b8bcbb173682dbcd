// "Load Calibration Points": which columns of a data sheet hold the point
// ID, the source and the world coordinates, and how many leading rows to
// skip. A preview grid shows the sheet's first 256 rows; a sheet that
// starts with this program's own header "Point ID" gets every choice set.
#pragma once

#include "calib/CalibPointFiles.h"

#include <mfcwnd/Controls.h>
#include <shrgui/DialogEx.h>
#include <shrgui/GridCtrl.h>

class CLoadCalibPoints : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 344,
        IDC_GRID_FRAME = 1336,
        IDC_ID_COLUMN = 1337,
        IDC_SRCX_COLUMN = 1338,
        IDC_SRCY_COLUMN = 1339,
        IDC_WORLDX_COLUMN = 1340,
        IDC_WORLDY_COLUMN = 1341,
        IDC_SKIP_ROWS = 1342,
        IDC_SKIP_COUNT = 1014,
        IDC_GRID = 5255,
    };
    // Rows the preview shows at most.
    static constexpr int kPreviewRows = 256;

    explicit CLoadCalibPoints(ICalibPointSheet& sheet, CWnd* parent = nullptr);

    // The answers: the skip count (1..300) and whether rows are skipped,
    // the five column choices (-1 none) and the sheet's last used row and
    // column (-1 for an empty sheet).
    int m_SkipCount = 1;
    int m_SkipRows = 0;
    int m_IdColumn = -1, m_SrcXColumn = -1, m_SrcYColumn = -1, m_WorldXColumn = -1, m_WorldYColumn = -1;
    int m_LastRow = -1, m_LastColumn = -1;
    // The answers as the point loader takes them.
    CalibPointColumns GetColumns() const;

    shrgui::CGridCtrl& GetGrid() { return m_Grid; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSkipRows();
    void OnIdColumn();
    void OnSrcXColumn();
    void OnSrcYColumn();
    void OnWorldXColumn();
    void OnWorldYColumn();

private:
    void FillGrid();
    CComboBox& List(int role) { return m_Lists[role]; }
    void TakeChoice(int role);

    ICalibPointSheet& m_Sheet;
    CComboBox m_Lists[5];  // point ID, source X, source Y, world X, world Y
    shrgui::CGridCtrl m_Grid;
};
