// File Import: one command object that brings a foreign file into the open
// project. It offers the exchange library's formats, finds the filter for
// the chosen file, routes the file by the filter's kind (data tables,
// drawings, grids, images, LAS logs) and moves what arrives into the
// document inside one undo step "Import", fitting the document's limits,
// scale and coordinate system to it where the document allows.
//
// The object's parts live in files of their own: the run and its routes
// (Import.cpp), the conversion of transfer objects (ImportObjects.cpp),
// coordinate systems (ImportCRS.cpp), images (ImportImage.cpp) and data
// files (ImportDataFile.cpp). The Import Data File dialog and the receiver
// of downloaded images use the same object.
#pragma once

#include "IoManagerBase.h"

#include "calib/CalibrationObject.h"
#include "calib/ProjectionCalibObj.h"
#include "objects/DisplayList.h"
#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/Services.h"
#include "objects/TextAttr.h"

#include <commonlib/ParamList.h>
#include <positionlib/CoordinateSystem.h>
#include <vtexchange/TrObjects.h>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CPlotixDoc;
class CUndo;
class CLayer;
class CDrawObject;
class CBitmapBackdrop;
class CImportDatDlg;
struct ImageRegistration;

// One document field and the name of the imported column or attribute that
// feeds it.
struct CDataAttImportMatch {
    CString m_strPlotixField;
    CString m_strImportField;
};

// The 42 patterns of "All Common Types", in order.
const std::vector<CString>& GetCommonImportPatterns();

class CImport : public CIoManager, public vtio::IImport {
public:
    // Limits of one transfer polygon.
    static constexpr std::uint64_t kMaxPolygonRings = 2147483647;
    static constexpr std::uint64_t kMaxPolygonPoints = 268435454;

    // Opens the step "Import" on the document.
    explicit CImport(CPlotixDoc* doc);
    ~CImport() override;

    // ---- the run (Import.cpp)
    bool DoImport(CPlotixDoc* doc);
    // The drawing route: vector and metafile drawings.
    bool ImportFile(const CString& path, const vtio::CFilterInfo& filter, bool mayAskOptions);
    // The grid route: the grid the chosen filter reads, as posted data.
    bool ImportGridFile(CPlotixDoc* doc, const CString& path, const vtio::CFilterInfo& filter);
    // The LAS route: one polyline per numeric curve, the limits widened by a
    // fifth on every side on a square page; false when no curve came in.
    bool ImportLASFile(CPlotixDoc* doc, const CString& path);
    // Moves the received objects into the document; how many it moved.
    int TransferObjectsToDocument();
    // The same for a list whose points are still in the file's coordinates.
    bool AddConvertedObjects(CDisplayList& list);
    bool ShowFileOpenDialog(const CString& filterText);
    int ShowMatchFilterDialog(const CString& path, const vtio::IoFilterList& all, const vtio::IoFilterList& candidates);
    static bool IsLASExtension(const CString& extension);

    // ---- transfer objects (ImportObjects.cpp)
    void ReceiveObject(vtio::TrBase& object) override;
    bool HandleObject(vtio::TrBase& object);
    bool DispatchTransferObject(vtio::TrBase& object);
    bool ImportPen(const vtio::TrPen& pen);
    bool ImportBrush(const vtio::TrBrush& brush);
    bool ImportRectangle(vtio::TrRectangle& rect);
    bool ImportEllipse(vtio::TrEllipse& ellipse);
    bool ImportPolyline(vtio::TrPolyline& line);
    bool ImportPolygon(vtio::TrPolygon& polygon);
    bool ImportFont(const vtio::TrFont& font);
    bool ImportText(const vtio::TrText& text);
    bool ImportMarkerSet(vtio::TrMarkerSet& set);
    bool ImportImage(vtio::TrImage& image);
    bool ImportNamedIds(const vtio::TrNamedIds& ids);
    bool ImportLayer(const vtio::TrLayer& layer);
    bool ApplyNamedIds();
    void MergeNamedIdCatalog(const vtio::TrNamedIds& catalog);
    void AssignDataAttributes(CDrawObject& obj, const shr::CParamList& attributes);

    // ---- coordinate systems (ImportCRS.cpp)
    bool ImportCRS(const vtio::TrCRS& crs);
    // The objects of a file's layer whose system is not the import's go
    // into the import's system when the layer ends (those that cannot are
    // left out, with a message).
    void BeginFileLayer();
    void EndFileLayer(const CString& name);
    bool LoadSideFileCRS(const CString& path);
    bool AskImportedCRS();
    void MatchDocumentToImport();
    // The imported system becomes the document's, its limits and scale
    // unchanged (a document that holds objects but no system).
    void AdoptImportedSystem();
    // The received texts become multi-line texts, keeping their data values.
    void ConvertTextsKeepingAttributes();
    void ConvertObjectPoints(DPoint2* logical, DPoint2* real, int count);

    // ---- images (ImportImage.cpp)
    bool ImportImageFile(CPlotixDoc* doc, const CString& path, const vtio::CFilterInfo& filter, bool mayAskOptions);
    // Places one received image; it owns the image from the call on.
    bool ImportBackdropImage(CPlotixDoc* doc, CDrawObject* image, const CString& path);
    bool PlaceImportedBackdrop(CPlotixDoc* doc, CBitmapBackdrop& image);
    bool PlaceUnreferencedImage(CPlotixDoc* doc, CBitmapBackdrop& image);
    bool IsImageRectified(DRect& rect, int width, int height);
    bool CropBackdropImage(CDrawObject* image, const CRect& pixels, const DRect& world);
    void InsertImportedObjects(bool newLayerPerImage);
    // A georeferenced image goes into the document's coordinate system, or
    // an untouched document takes the image's; a document in use (objects,
    // or a calibration of its own) without a system can do neither.
    static bool TakesGeoreferencedImages(CPlotixDoc& doc);

    // ---- data files (ImportDataFile.cpp)
    // Opens the table and runs the Import Data File dialog over it.
    bool RunDataFileImport(const CString& path);
    // The Import button of the dialog.
    bool ImportDataObjects(CPlotixDoc* doc, CImportDatDlg* dlg);

    // ---- state
    CPlotixDoc* GetDocument() const { return m_pDoc; }
    CUndo* GetUndo() const { return m_pUndo; }
    CDisplayList& GetReceivedObjects() { return m_ReceivedObjects; }
    const DRect& GetImportBounds() const { return m_ImportBounds; }
    void SetImportBounds(const DRect& r) { m_ImportBounds = r; }
    CProjectionCalibObj& GetImportedSystem() { return m_ImportedSystem; }
    bool IsSystemFound() const { return m_bFoundCRS; }
    int GetIncomingFlag() const { return m_IncomingFlag; }
    void SetIncomingFlag(int flag) { m_IncomingFlag = flag; }
    bool IsDocumentAdopted() const { return m_bDocAdopted; }
    std::vector<CDataAttImportMatch>& GetFieldNames() { return m_FieldNames; }
    std::vector<CString>& GetFileNames() { return m_FileNames; }
    // The transfer attributes of the received shapes, in the order the shapes
    // arrived; an entry whose object was dropped holds none.
    const std::vector<std::pair<CDrawObject*, shr::CParamList>>& GetAttributeMap() const { return m_AttributeMap; }
    // Drops the attribute entries of the received objects (all, or the
    // selected ones) before the list deletes them.
    void DropAttributeEntries(bool selectedOnly);
    CLineAttr& GetCurrentLine() { return m_CurLine; }
    CFillAttr& GetCurrentFill() { return m_CurFill; }
    CTextAttr& GetCurrentText() { return m_CurText; }
    // The incoming system (empty until a definition arrives).
    const PositionLib::CoordinateSystem& GetIncomingSystem() const { return *m_pIncoming; }

private:
    // The points of a new shape widen the import bounds.
    void GrowBounds(const DPoint2* pts, int count);
    void GrowBounds(const DRect& r);
    // A received object widens them: a text by its box, others by their points.
    void GrowBounds(CDrawObject& obj);
    // A file layer's system that differs from the import's: its objects
    // will be converted from it, or left out when no conversion exists.
    void ConvertLayerFrom(const CProjectionCalibObj& system);
    // The received objects of the entries first to last (not included) that
    // `keep` refuses leave the list; how many left.
    int DropReceivedObjects(std::size_t first, std::size_t last, const std::function<bool(CDrawObject&)>& keep);
    // The layers whose system was not taken, beside layers whose system was:
    // their objects are left out, with a message.
    void DropLayersOfUnknownSystems();
    // Appends the shape to the received list with its attribute entry (the
    // source's attributes are taken over).
    void AddShape(CDrawObject* obj, vtio::TrBase& source);
    // The incoming system built again from the imported system's definition.
    void RebuildIncomingSystem();
    // The received objects in the document's system and units and in its
    // logical coordinates.
    bool ConvertReceivedObjects();
    // A text whose height is given on the ground: its attribute entry, its
    // anchor in the import's system and its height in the file's units.
    struct GroundText {
        std::size_t entry;
        DPoint2 anchor;
        double height;
    };
    // The received texts of a height on the ground, once they are
    // multi-line texts not yet converted.
    std::vector<GroundText> CollectGroundTexts() const;
    // Sizes those texts that are still imported to their height at the
    // document's current scale.
    void SizeGroundTexts(const std::vector<GroundText>& texts);
    // The part of ImportFile after the library delivered the objects.
    bool ConvertReceivedDrawing();
    // Steps 6 to 15 of placing an image (ImportImage.cpp).
    bool PlaceBackdrop(CPlotixDoc& doc, CBitmapBackdrop& image, ImageRegistration& dlg, bool inUse,
                       const CCalibrationObject& calibCopy);

    std::vector<CString> m_FileNames;
    DRect m_ImportBounds;
    CDisplayList m_ReceivedObjects;
    CLineAttr m_CurLine;
    CFillAttr m_CurFill;
    CTextAttr m_CurText;
    // The current font's height on the ground in the file's units (0: its
    // size is a size on the page), and the attribute entries of the texts
    // received with such a height.
    double m_CurGroundHeight = 0.0;
    // The current pen's width is one on the page, and the received shapes
    // drawn with such a width: the scaling of imported widths leaves them.
    bool m_bCurWidthOnPaper = false;
    std::unordered_set<CDrawObject*> m_PaperWidths;
    std::vector<std::pair<std::size_t, double>> m_GroundHeights;
    CPlotixDoc* m_pDoc;
    CUndo* m_pUndo = nullptr;
    bool m_bFoundCRS = false;
    CProjectionCalibObj m_ImportedSystem;
    // The unit that a drawing without a system names in its header: a new
    // project takes it where the operator assigns none.
    int m_DrawingUnits = CALIB_NONE;
    int m_IncomingFlag = 0;
    std::unique_ptr<PositionLib::CoordinateSystem> m_pIncoming;
    std::vector<CDataAttImportMatch> m_FieldNames;
    bool m_bDocAdopted = false;
    // The attribute catalogs received, each with the attribute entries of
    // its file layer (first to last, not included): a catalog becomes data
    // fields only where an object of its layer is kept. A catalog outside
    // a file layer goes with the whole import.
    struct Catalog {
        vtio::TrNamedIds ids;
        bool ofLayer = false;
        std::size_t first = 0, last = static_cast<std::size_t>(-1);
    };
    std::vector<Catalog> m_NamedIds;
    // The file layer being read: where its attribute entries start, the
    // bounds before it, and the conversion from its own system (none when
    // it is the import's).
    bool m_bInFileLayer = false;
    std::size_t m_LayerFirstEntry = 0;
    // The layers current before each open layer mark, innermost last.
    std::vector<BYTE> m_OpenLayers;
    DRect m_LayerStartBounds;
    std::unique_ptr<PositionLib::CoordinateSystemTransformer> m_pLayerTransform;
    bool m_bDropLayer = false;
    bool m_bLayerSystemUnknown = false;
    CString m_LayerSystemName;
    struct UnknownSystemLayer {
        std::size_t first, last;  // its attribute entries
        CString name;
    };
    std::vector<UnknownSystemLayer> m_UnknownSystemLayers;
    // In the order of the received list, which the shapes keep until they
    // move into the document (TransferObjectsToDocument walks both together).
    std::vector<std::pair<CDrawObject*, shr::CParamList>> m_AttributeMap;

    unsigned m_HandledObjects = 0;
    // The field indices of each field name and of the "primary" fields, built
    // from the field names on first use after they change.
    bool m_FieldLookupValid = false;
    std::unordered_map<CString, std::vector<int>> m_FieldsByName;
    std::vector<int> m_PrimaryFields;
};

// The logarithmic axes of the document's calibration applied to a list of
// imported objects; objects that cannot be shown are deleted.
void ApplyLogarithmicAxes(CPlotixDoc& doc, CDisplayList& list, CImport* import = nullptr);
// Brings a received list into the document's system, or into its units.
void ProjectImportedObjects(CPlotixDoc& doc, const PositionLib::CoordinateSystem* incoming, CDisplayList& list);
void ConvertImportedUnits(CPlotixDoc& doc, int docUnits, int importedUnits, CDisplayList& list, CImport* import = nullptr);
// A transformer between the systems, or none after a warning.
std::unique_ptr<PositionLib::CoordinateSystemTransformer> MakeCoordinateTransformer(
    const PositionLib::CoordinateSystem& source, const PositionLib::CoordinateSystem& target);

// Creates the layer of the file name (or its first free numbered form "%s-%u"
// from -2 up to -254) at the front, recorded in the step, and makes it current.
std::shared_ptr<CLayer> CreateImportLayer(CPlotixDoc& doc, const CString& name, CUndo* undo);

// The File Import command of the document: builds a CImport and runs it;
// on success the calibration's markers are rebuilt and the views zoomed to
// their full extents, on failure the step "Import" is undone and dropped.
void RunImportCommand(CPlotixDoc& doc);
// Installs RunImportCommand as the document's File Import.
void InstallImportCommand();
