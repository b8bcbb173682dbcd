// File Export: the save dialog with its format rows, the option pages and
// the export run, which draws the objects into the exchange library's open
// export as a vector drawing (page or world coordinates), a raster rendered
// in bands, or worksheet rows, writes the chosen reference side files, or
// hands over to the LAS export.
#pragma once

#include "IoManagerBase.h"

#include <mfc/CString.h>
#include <objects/Services.h>
#include <plotix_geom/DPoint2.h>

#include <memory>

class CLASExport;
class CPropertySheet;
class CPlotixDoc;
class CWnd;

// What File Export asks the operator. The program's dialogs answer by
// default; tests install their own answers with SetExportPrompts.
class IExportPrompts {
public:
    virtual ~IExportPrompts() = default;
    // The save dialog: true with the path, the 1-based row chosen and the
    // two switches; false when cancelled.
    virtual bool ChooseExportFile(CWnd* parent, const CString& filter, const CString& title, CString& path,
                                  int& filterIndex, bool& selectedOnly, bool& showOptions) = 0;
    // Shows the LAS sheet: IDOK or IDCANCEL.
    virtual INT_PTR RunLasSheet(CLASExport& sheet) = 0;
    // Shows the option sheet of an export format: IDOK, IDCANCEL or -1.
    virtual INT_PTR RunOptionSheet(CPropertySheet& sheet);
};
IExportPrompts& GetExportPrompts();
void SetExportPrompts(IExportPrompts* prompts);

class CDisplayList;
class ExportParamsImageCoords;
namespace gcs {
class GCSDef;
}
namespace vtio {
struct TrCellFmt;
}

// The default cell format of a worksheet export, and the initializer's code
// of a worksheet engine format.
void SetDefaultWksCellFormat(vtio::TrCellFmt& format);
int WksFormatToInitCode(int wksFormat);

class CIoExport : public CIoManager, public IExportContext {
public:
    // The pixel budget of one raster band.
    static constexpr unsigned kBandBudget = 64u << 20;

    explicit CIoExport(CPlotixDoc& doc);
    ~CIoExport() override;

    // The whole command: save dialog, option pages when asked for, the run.
    bool Export(CWnd* parent, bool acceptSelectedOnly, const CString& title = CString());
    bool ShowSaveDialog(CWnd* parent, CString& path, CString& filterId, const CString& title, bool acceptSelectedOnly,
                        bool& selectedOnly, bool* showOptions);
    bool ShowOptions(CWnd* parent, const CString& path, const CString& filterId, bool selectedOnly);
    bool ExportToFile(const CString& path, const CString& filterId, bool selectedOnly);

    // The drawing of an open export; the coordinate system built for it
    // goes to `crs`.
    bool ExportRaster(CDisplayList& list, const DRect& box, bool selectedOnly, std::unique_ptr<gcs::GCSDef>& crs);
    bool ExportVector(CDisplayList& list, const DRect& box, bool selectedOnly, bool world,
                      std::unique_ptr<gcs::GCSDef>& crs);
    bool ExportWorksheet(CDisplayList& list, const CString& filterId, bool selectedOnly);
    // "Width", "Height", "HDPI" and "VDPI" of the exchange manager into the
    // parameters; a value that is not a positive number within the largest
    // raster raises the warning that names it.
    void ReadBitmapOptions(ExportParamsImageCoords& params);
    // The side-file kinds chosen in the options (1, 2, 4, 8, 16 summed); a
    // format without a system of its own has its .prj where no option says.
    int GetRefFileTypes(const vtio::CFilterInfo& filter);
    // The band budget of raster exports (tests make it small).
    void SetBandBudget(unsigned bytes) { m_bandBudget = bytes; }

    // ---- the export context the objects draw for
    bool KeepLabelsApart() const override { return m_keepLabelsApart; }
    bool IsLabelPass() const override { return m_labelPass; }
    void LayerMarker(bool end, const CString& layerName) override;
    void Metadata(const CString& name, const CString& value) override;
    void BeginObject() override;

private:
    DRect GetExportBox(bool selectedOnly);

    CPlotixDoc& m_Doc;
    CString m_exportPath;
    bool m_keepLabelsApart = false;
    bool m_labelPass = false;
    unsigned m_bandBudget = kBandBudget;
};

// Runs File Export on the document over the main window.
void RunExportCommand(CPlotixDoc& doc);
// Installs RunExportCommand as the view's File Export.
void InstallExportCommand();
