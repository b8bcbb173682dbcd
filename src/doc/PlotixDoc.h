// The project document: one open project with its objects, images, layers,
// tool and calibration stacks, data fields, default attributes, limits and
// transforms, and its undo and redo history.
#pragma once

#include "DataListManager.h"
#include "DigitObjSett.h"
#include "DocHooks.h"
#include "GridGratOpts.h"
#include "Tool.h"
#include "WintabButton.h"
#include "WorkItems.h"
#include "calib/CalibServices.h"
#include "calib/CalibrationObject.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoDocRecords.h"

#include "objects/DisplayList.h"
#include "objects/FillAttr.h"
#include "objects/Layer.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/Schemes.h"
#include "objects/Services.h"
#include "objects/TextAttr.h"

#include <plotix_geom/DMat.h>

#include <mfc/Collections.h>
#include <mfcwnd/Document.h>

#include <cstdint>
#include <functional>
#include <set>

using CUndoList = PlxList<CUndo*>;
class CCmdUI;

// The program's own clipboard format: the name it is registered under, and
// the MIME type that carries it on the system clipboard.
inline constexpr char16_t kClipboardFormatName[] = u"PlotixObjectCF";
inline constexpr char kClipboardMimeType[] = "application/x-plotix-objectcf";

class CPlotixDoc : public COleDocument, public IObjectDocument, public ICalibDocument {
    DECLARE_DYNCREATE(CPlotixDoc)
    DECLARE_MESSAGE_MAP()
public:
    // Standard tools of PushStandardTool.
    enum StandardTool { TOOL_SELECT = 0, TOOL_ZOOM_IN = 8, TOOL_ZOOM_OUT = 9 };
    // Makes the tools of PushStandardTool; until the tools are installed a
    // plain CTool with the tool's id stands in.
    using StandardToolFactory = CTool* (*)(int type);
    static void SetStandardToolFactory(StandardToolFactory factory);

    static constexpr int kFileVersion = 284;
    static constexpr int kDefaultUndoLevels = 10;

    CPlotixDoc();
    ~CPlotixDoc() override;
    CPlotixDoc(const CPlotixDoc&) = delete;
    CPlotixDoc& operator=(const CPlotixDoc&) = delete;

    // The process's current document, or null.
    static CPlotixDoc* GetCurrent();
    // The number of the clipboard format "PlotixObjectCF", registered once
    // per process by the first document.
    static UINT GetClipboardFormat();

    // ---- life cycle
    BOOL OnNewDocument() override;
    // The project file (ProjectFile.cpp).
    BOOL OnOpenDocument(const char16_t* path) override;
    BOOL OnSaveDocument(const char16_t* path) override;
    void Serialize(CArchive& ar) override;
    void ReportSaveLoadException(const char16_t* path, CException* e, BOOL saving, UINT defaultMessageId) override;
    // File Save (a new project asks for its path) and File Save As.
    void OnFileSave();
    void OnFileSaveAs();
    // File Import: the import that the import area installs (DocImport.h).
    void OnFileImport();
    // File Send: a copy of the project attached to a new mail of the
    // desktop's mail client (DocSendMail.cpp); on while one can be started.
    void OnFileSendMail();
    void OnUpdateFileSendMail(CCmdUI* cmdUI);
    void OnCloseDocument() override;
    void OnDocumentEvent(DocumentEvent event) override;
    void LoadSettings();
    void SaveSettings();
    void FreeContents();

    // ---- refresh
    // The document-wide refresh: panes, the active tool, the property pane,
    // then the views.
    void UpdateAllViews(CPlotixView* sender, LPARAM hint, CObject* hintObject);
    void RefreshViews();
    void ResetViewPageSizes();

    // ---- work items
    void AddWorkItem(WorkItem item);
    void RunWorkItems();
    std::size_t GetWorkItemCount() const { return m_WorkItems.Size(); }

    // ---- tool stack
    CTool* GetTool() const;
    // Makes the tool current; a tool of the same id already on the stack is
    // re-activated instead (the new one is deleted). False when a tool
    // above it refused to be popped.
    bool PushTool(CTool* tool);
    // Removes the top tool and hands it to the caller.
    CTool* PopTool();
    void PushStandardTool(int type);
    HCURSOR SetCursor(HCURSOR cursor);
    int GetToolCount() const { return static_cast<int>(m_ToolStack.GetCount()); }

    // ---- tablet and digitizing
    // Activates an available, inactive tablet for the current view.
    void EnsureTabletActive();
    // The settings of new objects, with one value per data field.
    CDigitObjSett& GetDigitObjSett();
    // The digitizing commands that push their tool (DigitizeCommands.cpp).
    void OnSymbolTool();
    void OnPolygonMarker();
    void OnPolylineTool();
    void OnPolygonTool();
    void OnSplinePolyline();
    void OnSplinePolygon();
    void OnAssignAttributes();
    void OnAssignElevations();
    void OnCircleTool();
    void OnRectangleTool();
    void OnWrappedPolyline();
    void OnUpdateDigitizeTool(CCmdUI* cmdUI);
    void OnUpdateAssignAttributes(CCmdUI* cmdUI);
    void OnUpdateAssignElevations(CCmdUI* cmdUI);
    // The project commands (DocCommands.cpp): report, image display,
    // import, attribute fields, warp colour, grid data.
    void OnMakeReport();
    void OnShowImage();
    void OnEditAttributeFields();
    void OnWarpColor();
    void OnGridData();
    void OnUpdateMakeReport(CCmdUI* cmdUI);
    void OnUpdateFileImport(CCmdUI* cmdUI);
    void OnUpdateEditAttributeFields(CCmdUI* cmdUI);
    void OnUpdateWarpColor(CCmdUI* cmdUI);
    void OnUpdateGridData(CCmdUI* cmdUI);
    // The set-up commands (ProjectCommands.cpp).
    void OnProjectLimits();
    void OnTabletCalibration();
    void OnChangeProjection();
    void OnProjectSettings();
    void OnUpdateProjectLimits(CCmdUI* cmdUI);
    void OnUpdateTabletCalibration(CCmdUI* cmdUI);
    void OnUpdateChangeProjection(CCmdUI* cmdUI);
    void OnUpdateProjectSettings(CCmdUI* cmdUI);

    // ---- calibration stack
    // The current calibration; a default one is created on first use.
    CCalibrationObject& GetTabCalib() override;
    // The current calibration, null before the first one is made.
    const CCalibrationObject* FindTabCalib() const
    {
        return m_TabCalibStack.IsEmpty() ? nullptr : m_TabCalibStack.GetHead();
    }
    bool PushTabCalib(CCalibrationObject* calib);
    int GetTabCalibCount() const { return static_cast<int>(m_TabCalibStack.GetCount()); }

    // ---- undo
    // Opens a step, or answers null while recording is off or no undo
    // levels are kept.
    CUndo* AddUndo(int code, CDisplayList* list, CPlotixView* view, CDrawObject* obj);
    // The same for a "Deletion" step of the given objects of the list,
    // top-most first, each with the object below it: the caller knows them,
    // the list is not looked through for its selection.
    CUndo* AddDeletionUndo(CDisplayList* list, const std::vector<std::pair<CDrawObject*, CDrawObject*>>& topFirst);
    // Drops the newest step; the redo steps and the oldest step that its
    // opening set aside come back.
    void DiscardLastUndo();
    // Undoes the newest step and drops it: the document and its undo and
    // redo history are as they were before the step was opened.
    void RevertLastUndo(CPlotixView* view);
    void EnableUndo() { m_UndoEnabled = 1; }
    void DisableUndo() { m_UndoEnabled = 0; }
    bool IsUndoEnabled() const { return m_UndoEnabled != 0; }
    CUndoList& GetUndoList() { return m_UndoList; }
    CUndoList& GetRedoList() { return m_RedoList; }
    int GetUndoLevels() const { return m_UndoLevels < 0 ? 0 : m_UndoLevels; }
    void SetUndoLevels(int levels) { m_UndoLevels = levels; }

    // ---- layers
    // The active layer (the first one when none is flagged); a layer is
    // created when the list is empty.
    std::shared_ptr<CLayer> GetCurrentLayer();
    void EnsureLayer();

    // ---- limits and transforms
    void SetLimits(double xmin, double xmax, double ymin, double ymax);
    ProjectLimitsState GetLimitsState() const;
    void SetLimitsState(const ProjectLimitsState& state);
    const DMat2& GetLogicalToWorldMatrix() const { return m_LogToWorld; }
    void SetLogPerInch(int logPerInch);
    void SetAreaUnits(CALIB_UNITS units);
    // The world extents of the valid visible objects, grown by 1 % of their
    // size on each side; left as it is without objects (ProjectLimits.cpp).
    void GetRealObjectExtents(DRect& result) const;

    // ---- accessors
    int GetFileVersion() const { return m_FileVersion; }
    int GetDecimals() const { return m_Decimal; }
    int GetLogPerInch() const override { return m_LogPerInch; }
    CSize GetDisplayLogPerInch() const { return m_DisplayRes; }
    CRect GetPageRect() const override { return m_PageRect; }
    double GetVertexTolerance() const { return m_VertexTol; }
    double GetLimitsWidth() const override;
    double GetLimitsHeight() const override;
    double GetLimitsMaxExtent() const;
    CMarkerAttr& GetDefaultMarkerAttr() { return m_DefMarkerAttr; }
    CLineAttr& GetDefaultLineAttr() { return m_DefLineAttr; }
    CTextAttr& GetDefaultTextAttr() { return m_DefTextAttr; }
    CFillAttr& GetDefaultFillAttr() { return m_DefFillAttr; }
    CMarkerAttr& GetCalibMarkerAttr() { return m_CalibMarkerAttr; }
    const CMarkerAttr& GetCalibMarkerAttr() const override { return m_CalibMarkerAttr; }
    int GetPrimaryIdField() const { return m_DataListMgr.GetPrimaryIdField(); }
    HCURSOR GetCurrentCursor() const { return m_hCursor; }

    // ---- IObjectDocument
    const CLayerList& GetLayerList() const override { return m_LayerList; }
    std::shared_ptr<CLayer> GetLayerById(BYTE id) override;
    bool LayerExist(BYTE id) const override;
    void ApplyLayerScheme(BYTE layer, CDrawObject& obj) override;
    int GetFieldCount() const override { return m_DataListMgr.GetFieldCount(); }
    int FindField(const CString& name) const override { return m_DataListMgr.FindField(name); }
    CString GetFieldName(int index) const override { return m_DataListMgr.GetFieldName(index); }
    int GetZLevelField() const override { return m_DataListMgr.GetZLevelField(); }
    void LogicalToWorld(DPoint2* pts, int count) const override;
    DMat2 GetWorldToLogicalMatrix() const override { return m_WorldToLog; }
    bool LogicalToMap(DPoint2* pts, int count) override;
    // As LogicalToMap, but with a coordinate system always latitude/longitude.
    bool LogicalToGeographic(DPoint2* pts, int count);
    AREA_UNITS GetAreaUnits() const override { return static_cast<AREA_UNITS>(m_AreaUnits); }
    void ConvertPointsToMeters(CALIB_UNITS unit, DPoint2* pts, int count) const override;
    void ConvertPointsFromMeters(CALIB_UNITS unit, DPoint2* pts, int count) const override;
    double ConvertAreaFromSquareMeters(AREA_UNITS unit, double area) const override;
    double GetSnapTolerance() const override { return m_SnapTol; }
    bool GetSnapPolylineEnds() const override { return m_AutoSnapNodes != 0; }
    int GetLoadedFileVersion() const override { return m_LoadedVersion; }
    void LoadDefaultLineAttr(CLineAttr& attr) const override;
    CDisplayList& GetDisplayList() override { return m_DispList; }
    IUndoStep* AddUndo(int code, CDisplayList* list = nullptr, CDrawObject* obj = nullptr) override;
    void UpdateAllViews(const CRect* rect) override;
    void DeleteSelected(IUndoStep* step) override;
    // The active layer's id (the first layer's when none is flagged; 1 without layers).
    int GetCurrentLayerId() const override;
    // Post-load repairs that object records ask for (WorkItems.h).
    void QueueLabelRecalc() override { ::QueueLabelRecalc(*this); }
    void QueueMTextMatrixFix() override { ::QueueMTextMatrixFix(*this); }

    // ICalibDocument
    bool HasView() const override;
    void QueueLegacyLatLonConversion() override { ::QueueLegacyLatLonConversion(*this); }
    CDrawObject* GetFirstImage() override;
    bool HasBackdropImage() const override;

    // ---- members
    CDisplayList m_DispList;
    CDisplayList m_BitmapList;
    PlxList<CTool*> m_ToolStack;  // head = active tool
    CObList m_AuxCalibList;
    CDataListManager m_DataListMgr;
    bool m_IsClosing = false;
    BYTE m_PreserveLimitsOnImport = 0;
    CGridGratOpts m_GridOpts;
    CGridGratOpts m_GratOpts;
    CSchemeList m_SchemeList;
    double m_Xmin = 0, m_Xmax = 1000, m_Ymin = 0, m_Ymax = 1000;
    double m_XUnits = 0, m_YUnits = 0;
    int m_AutoSnapNodes = 1;
    int m_CalibUnits = 0;
    int m_AreaUnits = 0;
    int m_LimitsFromBasis = 1;
    int m_Decimal = 3;
    int m_LogPerInch = 1000000;
    int m_FileVersion = kFileVersion;
    int m_LoadedVersion = kFileVersion;
    int m_Converted = 0;
    // The project file as this document last opened or saved it: a save
    // over that path asks first when the file on disk is no longer this one.
    // The stamps of a file rewritten in place can tie (a time set back, a
    // file system of whole seconds): the digest of its bytes tells them apart.
    struct DiskStamp {
        CString path;  // empty: none yet
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0;
        std::string digest;  // SHA-256 of the bytes; empty: not known
        bool SameFile(const DiskStamp& o) const
        {
            return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
        }
    };
    DiskStamp m_DiskStamp;
    int m_RasterProject = 0;
    int m_CalibChanged = 0;
    int m_ShowLineNodes = 0;
    int m_ShowSnapCircles = 0;
    int m_ShowVertexCircles = 0;
    int m_ShowImages = 1;
    int m_ViewExtentX = 10000;
    int m_ViewExtent = 10000;
    double m_VertexTol = 0;
    double m_SnapTol = 0;
    double m_VertexTolLog = 0;
    double m_SnapTolLog = 0;
    CWintabButton m_WintabButton;  // the tablet button map (user settings)
    CDigitObjSett m_DigitObjSett;
    PlxList<CCalibrationObject*> m_TabCalibStack;  // head = current
    CUndoList m_UndoList;                          // head = newest
    CUndoList m_RedoList;                          // head = newest
    HCURSOR m_hCursor = nullptr;
    CMarkerAttr m_DefMarkerAttr;
    CLineAttr m_DefLineAttr;
    CTextAttr m_DefTextAttr;
    CFillAttr m_DefFillAttr;
    CMarkerAttr m_CalibMarkerAttr;
    COLORREF m_SnapColor = 255;
    COLORREF m_WeedColor = 0xff0000;
    CSize m_DisplayRes{96, 96};
    CRect m_PageRect{2500, 2500, 27500, 27500};
    DMat2 m_LogToWorld;
    DMat2 m_WorldToLog;
    BYTE m_UndoEnabled = 1;
    int m_UndoLevels = kDefaultUndoLevels;
    int m_FrameState = 0;
    BYTE m_Opening = 0;
    CLayerList m_LayerList;
    BYTE m_LatLonConverted = 0;

private:
    // The digitizing command of the family: deselect, tablet, the tool,
    // then the defaults of new objects of that kind (0 shows none). The
    // tool is made once the views are refreshed, so that the prompt it
    // shows in the status bar stays; when none is made, nothing more happens.
    void StartDigitizeTool(const std::function<CTool*()>& makeTool, bool activateTablet, UINT defaultsKind);
    // Deletes every step of the list, from the head.
    static void DeleteSteps(CUndoList& list);
    void DropSetAsideRedo();

    WorkItemQueue m_WorkItems;
    std::set<CString> m_WorkItemNames;
    // Keeps a step just built (AddUndo): the redo history ends, the oldest
    // step goes past the undo levels; null when no levels are kept.
    CUndo* KeepNewUndo(std::unique_ptr<CUndo> step);
    // The redo steps and the oldest undo step that the newest AddUndo set
    // aside, with that step's serial: DiscardLastUndo brings them back.
    CUndoList m_SetAsideRedo;
    CUndoList m_SetAsideOldest;
    unsigned long long m_SetAsideFor = 0;
};
