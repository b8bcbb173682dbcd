// The modal "Grid Data" dialog (template 356): the source of the points
// (selected objects, all objects or one layer), the gridding method with its
// options and the grid geometry in an option tree, the output grid file and
// the map flags. Every refresh collects the points again, writes them to
// the data file beside the output grid and fits the geometry to them.
// The "Grid Data" command runs it and grids after OK.
#pragma once

#include <gridding/Gridder.h>

#include "view/FileNameCtl.h"

#include <mfcwnd/Controls.h>
#include <shrgui/DialogEx.h>
#include <vtpi/OptionTree.h>

class CPlotixDoc;

namespace plotix {

enum : UINT {
    IDD_GRID_DATA = 356,
    IDC_GRID_OUTPUT = 1014,
    IDC_GRID_SELECTED = 1297,
    IDC_GRID_ALL = 1298,
    IDC_GRID_LAYER = 1299,
    IDC_GRID_CONTOUR = 1300,
    IDC_GRID_LAYERS = 1346,
    IDC_GRID_TREE_FRAME = 1347,
    IDC_GRID_METHOD = 1348,
    IDC_GRID_IMAGE = 1349,
    IDC_GRID_CREATE_MAP = 1350,
    IDC_GRID_SHADED = 1351,
    IDC_GRID_TREE = 23552,
};

class CGridDataDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    CGridDataDlg(grd::CData* points, CPlotixDoc& doc, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Collects and writes the points again, fits the geometry to them and
    // rebuilds the option tree.
    void RefreshData();
    // Collects the points of the chosen source and writes the data file;
    // false (after a warning) when the file cannot be made.
    // Collects the points of the chosen source.
    void CollectData();
    // Collects the points and writes them to the data file beside the grid.
    bool CollectAndWriteData();

    grd::CData* m_pPoints;
    vtpi::COptionTree m_OptionTree;
    // The method, the geometry and the options; the sections write here.
    GriddingOptions m_Options;
    CString m_OutputFile;
    CString m_DataFile;
    BOOL m_bContourMap = FALSE;
    BOOL m_bImageMap = TRUE;
    BOOL m_bShadedReliefMap = FALSE;
    BOOL m_bCreateMap = FALSE;
    plotix_obsolete::CFileNameCtl m_OutputBox;
    CComboBox m_MethodBox;
    CComboBox m_LayerBox;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOK() override;

    void OnSourceChange();
    void OnCreateMap();
    void OnBrowse();

private:
    void RebuildTree();
    void EnableControl(UINT id, bool on);

    CPlotixDoc& m_Doc;
};

// The folder of the default output grid: the user's own data folder.
CString DefaultGridFolder();

// Installs the Grid Data command for the document's menu entry: the
// contouring link's Grid Data (io/relievo/RelvGridData.h) over this dialog,
// enabled while the contouring server answers.
void InstallGridDataCommand();

}  // namespace plotix
