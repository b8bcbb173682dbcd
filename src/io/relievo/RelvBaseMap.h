// Create Base Map (the view's command 32884): the project goes to the
// contouring server as base maps in a new plot document, either as one
// raster image of all objects (placed by its image limits) or as a post
// map of the visible symbols and post objects plus a vector base map of
// everything. The files are written by the export run (CIoExport, filter
// ids "tif", "dat" and "vti") into the command's private folder.
#pragma once

#include "io/relievo/RelvCom.h"

#include <shrgui/DialogEx.h>

class CPlotixDoc;
class CPlotixView;
class CProgressGauge;

namespace plotix_com {

enum : UINT {
    IDD_RELV_BASEMAP = 355,
    IDC_RELV_INDIVIDUAL = 1297,
    IDC_RELV_SINGLE_RASTER = 1298,
    ID_CREATE_RELIEVO_BASEMAP = 32884,
};

// "Relievo Map": one raster or individual objects. The choice is stored
// under "Settings" / "Relievo Basemap" however the dialog ends.
class CRelvBaseMapDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    explicit CRelvBaseMapDlg(CPlotixDoc& doc, CWnd* parent = nullptr);
    ~CRelvBaseMapDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnSingleRaster() { m_bSingleRaster = true; }
    void OnIndividualObjects() { m_bSingleRaster = false; }

    bool m_bSingleRaster = true;

private:
    CPlotixDoc& m_Doc;
};

// Keeps "ClipExport" and "BitDispUnits" as they were (read with default 0)
// and drawing off for one export; on its end drawing is on again, both
// settings are written back and the view deselects everything.
class CRelvExportSettings {
public:
    CRelvExportSettings(CPlotixDoc& doc, CPlotixView* view);
    ~CRelvExportSettings();
    CRelvExportSettings(const CRelvExportSettings&) = delete;
    CRelvExportSettings& operator=(const CRelvExportSettings&) = delete;

    // "BitDispUnits" 0 for a project projected in latitude / longitude
    // whose saved setting is 1.
    void AdjustBitDispUnits();

private:
    CPlotixDoc& m_Doc;
    CPlotixView* m_View;
    int m_ClipExport;
    int m_BitDispUnits;
};

// One base-map export: the project, its view and the command's folder.
struct RelvBaseMapRun {
    explicit RelvBaseMapRun(CPlotixDoc& d, CPlotixView* v = nullptr) : doc(d), view(v) {}
    CPlotixDoc& doc;
    CPlotixView* view = nullptr;
    CRelvTempFolder folder;
};

// The command: the dialog, then the export through the binding of the
// server's version.
void CreateRelievoBaseMap(CPlotixDoc& doc, CPlotixView* view);
bool ExportBaseMap(const RelvBinding& binding, RelvBaseMapRun& run, CProgressGauge* gauge, bool singleRaster,
                   bool report);
RelvObject BuildBaseMapDocument(const RelvBinding& binding, RelvBaseMapRun& run, const RelvObject& application,
                                CProgressGauge* gauge, bool singleRaster);
bool AddBaseMaps(const RelvBinding& binding, RelvBaseMapRun& run, const RelvObject& shapes, CProgressGauge* gauge,
                 bool singleRaster);
bool AddRasterBaseMap(const RelvBinding& binding, RelvBaseMapRun& run, const RelvObject& shapes, CProgressGauge* gauge);
bool AddPostMap(const RelvBinding& binding, RelvBaseMapRun& run, const RelvObject& shapes, CProgressGauge* gauge);
bool AddVectorBaseMap(const RelvBinding& binding, RelvBaseMapRun& run, const RelvObject& shapes, CProgressGauge* gauge);

// Binds the view's command 32884 and its update handler.
void InstallRelievoBaseMapCommand();

}  // namespace plotix_com
