// What the drawable objects need of the rest of the program: the document
// (layers, data fields, coordinate transforms, undo), the view, the active
// calibration, the interactive tools and the property inspector. Each is a
// narrow interface that the program's own document, view, calibration and
// tool classes implement and install here; tests install small fakes.
#pragma once

#include "AttrServices.h"
#include "Layer.h"
#include "UndoCodes.h"

#include <plotix_geom/DMat.h>
#include <plotix_geom/DPoint2.h>
#include <plotix_geom/Units.h>

#include <crskernel/Ellipsoid.h>

#include <mfc/CString.h>
#include <mfc/Collections.h>
#include <mfc/Geometry.h>
#include <winapi/wintypes.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class CDrawObject;
class CDrawPolyline;
class CDrawMText;
class CDisplayList;
class CLineAttr;
class CMarkerAttr;

// The project-file version in effect is GetCurrentFileVersion of
// AttrServices.h, which the application answers through its attribute
// services.

// ---- undo
// Which attribute of an object an attribute memento restores.
enum class AttrKind { Line, Fill, Text, Marker };

// One undo step. Each call adds one record that the step then owns; the
// record keeps what it needs to put the object back.
class IUndoStep {
public:
    virtual ~IUndoStep() = default;
    // A copy of a few bytes of an object (a flag or a count).
    virtual void AddFieldCopy(CDrawObject& owner, void* field, std::size_t bytes) = 0;
    // The object's own visible flag.
    virtual void AddVisibility(CDrawObject& obj) = 0;
    // The object's matrix.
    virtual void AddXform(CDrawObject& obj) = 0;
    // All data-attribute values of the object.
    virtual void AddDataAttrMods(CDrawObject& obj) = 0;
    // The object's matrix, own visible flag and data-attribute values; a
    // step may keep those of many objects together.
    virtual void AddObjectState(CDrawObject& obj);
    // A copy of the strings.
    virtual void AddStringArray(CStringArray& strings) = 0;
    // Stored copies of an attribute before and after a change, restored
    // through the object's attribute of that kind.
    virtual void AddAttributeMemento(CDrawObject& obj, AttrKind kind, const CObject& current, const CObject& next) = 0;
    // A created object (undo removes it from the list).
    virtual void AddCreate(CDrawObject& obj, CDisplayList& list) = 0;
    // A removed object, which the record now holds; undo re-inserts it
    // above `below` (at the bottom when null).
    virtual void AddDelete(CDrawObject& obj, CDrawObject* below, CDisplayList& list) = 0;
    // An object's place and layer.
    virtual void AddLayerArrange(CDrawObject& obj, CDrawObject* below, CDisplayList& list, BYTE layer) = 0;
    // Both point arrays of an object before a change of its points.
    virtual void AddCoordChange(CDrawObject& obj, const DPoint2* real, const DPoint2* logical, int count) = 0;
    // Both point arrays and the parts of a vertex object before a reshape.
    virtual void AddReshape(CDrawObject& obj, std::vector<DPoint2> logical, std::vector<DPoint2> real,
                            std::vector<int> partSizes) = 0;
    // The spline control points before a reshape.
    virtual void AddSplineReshape(CDrawObject& obj, std::vector<DPoint2> controlPoints) = 0;
    // One end point of a snapped polyline.
    virtual void AddSnapLine(CDrawPolyline& line, bool start, const DPoint2& real, const DPoint2& logical) = 0;
    // A copy of a multi-line text's formatted text.
    virtual void AddMTextEdit(CDrawMText& text) = 0;
    // An offset (logical units) applied to the object; undo moves it back.
    virtual void AddMove(CDrawObject& obj, int dx, int dy) = 0;
    // A copy of an image's pixels and world rectangle.
    virtual void AddModBitmap(CDrawObject& obj) = 0;
    // A clip polygon given to an image; undo clears it.
    virtual void AddImageClip(CDrawObject& obj) = 0;
    // An image's clip polygon before it is removed or replaced; undo sets
    // it again.
    virtual void AddRemoveImageClip(CDrawObject& obj) = 0;
};

// True while some undo record refers to the object (it must then not be
// deleted by its list).
bool IsTracked(const CDrawObject* obj);
// A destroyed object's address refers to no object from here on: an undo
// record that named it does not hold whatever is made there next.
void ForgetTracked(const CDrawObject* obj);

class IUndoTracker {
public:
    virtual ~IUndoTracker() = default;
    virtual bool IsTracked(const CDrawObject* obj) const = 0;
    virtual void Forget(const CDrawObject*) {}
};

// ---- calibration
// The active calibration of the document and its coordinate-system part.
class IObjectCalibration {
public:
    virtual ~IObjectCalibration() = default;
    // Non-zero when a coordinate system is active.
    virtual bool HasCoordSystem() const = 0;
    virtual bool HasLogAxis() const = 0;
    // Without a coordinate system, raises 10 to the power of x and/or y on
    // logarithmic axes.
    virtual void AntiLogPoints(DPoint2* pts, int count) const = 0;
    // The second step of the source-to-world transform; false on failure.
    virtual bool ApplyAxesAndProjection(DPoint2* pts, int count, bool degrees) const = 0;
    // Units of the calibration's world coordinates and of the document.
    virtual CALIB_UNITS GetCalibUnits() const = 0;
    virtual CALIB_UNITS GetDocUnits() const = 0;
    // Projected coordinates to latitude and longitude in place; false when
    // there is no projection or a point fails.
    virtual bool ProjectedToGeographic(DPoint2* pts, int count) const = 0;
    // Fills the real points from the logical ones; a point that cannot be
    // converted gets DBL_MAX coordinates.
    virtual void ConvertObjectPoints(const DPoint2* logical, DPoint2* real, int count) const = 0;
    // True when the coordinate system is already geographic (latitude and
    // longitude need no inverse projection).
    virtual bool IsGeographicSystem() const { return false; }
    // The figure that longitudes and latitudes are measured on: the
    // ellipsoid of the system's datum, empty for WGS 84's.
    virtual gcs::EllipsoidDef GetEllipsoid() const = 0;
};

// ---- view
class IObjectView {
public:
    virtual ~IObjectView() = default;
    // The logical point through the document's logical-to-world matrix and,
    // with `calib`, the calibration's unit and axis step.
    virtual void LogDPointToReal(DPoint2& out, const DPoint2& logical, bool calib) const = 0;
    // Repaints the rectangle grown by the document's tolerances and the
    // margin (everything for an empty one).
    virtual void InvalidateLogicalRect(const CRect& /*rect*/, bool /*erase*/, int /*margin*/) {}
    // Marks the document modified and refreshes the views from this one.
    virtual void SetModifiedAndUpdate(const CRect* /*rect*/) {}
    // Paints what is pending at once.
    virtual void UpdateWindow() {}
};

// ---- document
class IObjectDocument {
public:
    virtual ~IObjectDocument() = default;

    // Layers.
    virtual const CLayerList& GetLayerList() const = 0;
    // The layer with the id; a missing one is reported (warning MSG_LAYER_ACCESS_PROBLEM) and
    // appended, and that new layer is returned.
    virtual std::shared_ptr<CLayer> GetLayerById(BYTE id) = 0;
    virtual bool LayerExist(BYTE id) const = 0;
    // Applies the layer's keyword or range scheme to the object.
    virtual void ApplyLayerScheme(BYTE layer, CDrawObject& obj) = 0;

    // Data-attribute fields.
    virtual int GetFieldCount() const = 0;
    virtual int FindField(const CString& name) const = 0;
    virtual CString GetFieldName(int index) const = 0;
    virtual int GetZLevelField() const = 0;

    // Coordinates.
    virtual void LogicalToWorld(DPoint2* pts, int count) const = 0;
    virtual DMat2 GetWorldToLogicalMatrix() const = 0;
    // Logical to world, then the active calibration's world-to-map step.
    virtual bool LogicalToMap(DPoint2* pts, int count) = 0;
    virtual IObjectCalibration& GetTabCalib() = 0;
    virtual AREA_UNITS GetAreaUnits() const = 0;
    // Unit conversions of the document's number utilities: points divided
    // by (to) or multiplied by (from) the unit's units per meter, areas
    // from square meters.
    virtual void ConvertPointsToMeters(CALIB_UNITS unit, DPoint2* pts, int count) const = 0;
    virtual void ConvertPointsFromMeters(CALIB_UNITS unit, DPoint2* pts, int count) const = 0;
    virtual double ConvertAreaFromSquareMeters(AREA_UNITS unit, double area) const = 0;
    virtual double GetSnapTolerance() const = 0;
    virtual bool GetSnapPolylineEnds() const = 0;
    virtual int GetLoadedFileVersion() const = 0;
    // The application's default line attribute of new objects.
    virtual void LoadDefaultLineAttr(CLineAttr& attr) const = 0;

    // The main display list.
    virtual CDisplayList& GetDisplayList() = 0;
    // The page (logical units), the width and height of the project limits
    // (world units) and the logical units per inch.
    virtual CRect GetPageRect() const { return CRect(); }
    virtual double GetLimitsWidth() const { return 0.0; }
    virtual double GetLimitsHeight() const { return 0.0; }
    virtual int GetLogPerInch() const { return 1000000; }

    // A new undo step with its name code and context, or null while undo is
    // disabled.
    virtual IUndoStep* AddUndo(int code, CDisplayList* list = nullptr, CDrawObject* obj = nullptr) = 0;
    // Refreshes the views for the logical rectangle (everything when null).
    virtual void UpdateAllViews(const CRect* rect) = 0;
    // The layer that new objects go to.
    virtual int GetCurrentLayerId() const { return 1; }
    // The attribute of calibration point markers.
    virtual const CMarkerAttr& GetCalibMarkerAttr() const = 0;
    // Post-load work: every label placed again, the matrices of older
    // multi-line texts repaired (each queued once per load).
    virtual void QueueLabelRecalc() {}
    virtual void QueueMTextMatrixFix() {}
    // Deletes every selected object of the main list into the step (the
    // view's delete command).
    virtual void DeleteSelected(IUndoStep* step) = 0;
};

// ---- tools
class IObjectTools {
public:
    virtual ~IObjectTools() = default;
    // Fits a spline through the points into `outCount` points; false on failure.
    virtual bool CalcSpline(const DPoint2* pts, int count, bool closed, DPoint2* out, int outCount,
                            double tension) const = 0;
    // The interactive vertex reshape of an open line: true with the new
    // points, false when cancelled.
    virtual bool ReshapePolyline(IObjectView* view, const DMat2& matrix, const DPoint2* pts, int count,
                                 std::vector<DPoint2>& out, bool splineMode) = 0;
    // The same for one closed ring.
    virtual bool ReshapePolygon(IObjectView* view, const DMat2& matrix, const DPoint2* pts, int count,
                                std::vector<DPoint2>& out, bool splineMode) = 0;
    // The reshape of a multi-part closed shape of `count` points, which
    // the part sizes add up to.
    virtual bool ReshapePolygonParts(IObjectView* view, const DMat2& matrix, const DPoint2* pts,
                                     const std::vector<int>& partSizes, int count, std::vector<DPoint2>& out,
                                     std::vector<int>& outSizes) = 0;
};

// ---- property inspector
enum class PropertySection {
    DataAttributes,  // "Data Attributes"
    Line,            // "Line Properties"
    LineWithEnds,    // "Line Properties" with the line-end items
    Fill,
    Symbol,
    MultiLineText,
    RegularText,
    LabelPosition,
    PolylineItem,  // "Polyline Item Properties"
    PolygonItem,   // "Polygon Item Properties"
    SymbolItem,    // "Symbol Item Properties"
    TextItem,      // "Text Item Properties" (layer and visibility only)
    PostItem,      // "Post Map Item Properties" (layer, visibility, point count and frequency)
};

class IPropertyInspector {
public:
    virtual ~IPropertyInspector() = default;
    // Adds a section bound to the list whose selection it edits.
    virtual void AddSection(PropertySection section, CDisplayList& list, const char16_t* title) = 0;
};

// ---- context menu
class IObjectMenu {
public:
    virtual ~IObjectMenu() = default;
    // Inserts a command before the one with id `before`.
    virtual void InsertBefore(UINT before, UINT id, const char16_t* text) = 0;
};

// Command ids of the object context menus.
enum : UINT {
    ID_OBJECT_PROPERTIES = 32827,
    ID_POLYGON_TO_POLYLINE = 32845,
    ID_POLYLINE_TO_POLYGON = 32847,
    ID_OBJECT_RESHAPE = 32850,
    ID_BREAK_POLYLINE = 32851,
    ID_TRIM_POLYLINE = 32852,
};

// ---- export
// The receiving side of a vector export.
class IExportContext {
public:
    virtual ~IExportContext() = default;
    // Labels go in a pass of their own, and whether this is that pass.
    virtual bool KeepLabelsApart() const = 0;
    virtual bool IsLabelPass() const = 0;
    // Opens (end false) or closes (end true) a group of one layer.
    virtual void LayerMarker(bool end, const CString& layerName) = 0;
    // One named metadata item of the object being exported.
    virtual void Metadata(const CString& name, const CString& value) = 0;
    // The next object begins: the metadata of the one before is done.
    virtual void BeginObject() {}
};

// Rows of (x, y, value) for gridding.
class IXYZData {
public:
    virtual ~IXYZData() = default;
    virtual void AppendObject(const CDrawObject& obj, int field, int unit, bool polygon) = 0;
    // One row of an object that supplies its own values.
    virtual void AppendDatum(double x, double y, double z) = 0;
};

// ---- attached labels
// What an object asks of the labels attached to it; the label classes
// implement it.
class IAttachedLabel {
public:
    virtual ~IAttachedLabel() = default;
    // The data field that the label shows (negative for none).
    virtual int GetLabelField() const = 0;
    virtual void SetLabelText(const CString& text) = 0;
    // Re-places the label at its owner when the label belongs to that kind
    // of object.
    virtual void PlaceAtOwner(CDrawObject& owner) = 0;
};

// The property pane: shows the current selection again.
class IPropertyPane {
public:
    virtual ~IPropertyPane() = default;
    virtual void ShowSelection() = 0;
};

// True when the whole text (blanks around it aside) is a finite number.
bool IsNumericString(const CString& text);
// The same test, with the number's value when it passes.
bool ParseNumericString(const CString& text, double& value);
bool ParseNumericString(std::u16string_view text, double& value);
// The leading number of the text as the C library reads it (0 for none).
double ParseNumber(const CString& text);

// ---- installed services
namespace objsvc {

// The current document and view; null unless installed.
void SetDocument(IObjectDocument* doc);
void SetView(IObjectView* view);
void SetTools(IObjectTools* tools);
void SetUndoTracker(IUndoTracker* tracker);
void SetPropertyPane(IPropertyPane* pane);
IObjectTools* GetTools();
IPropertyPane* GetPropertyPane();

}  // namespace objsvc

// The current document: without one, the internal error "No current
// document!", or null when `quiet`.
IObjectDocument* GetDoc(bool quiet = false);
// The current view: without one, "PlotixView not found!", or null when `quiet`.
IObjectView* GetView(bool quiet = false);

// The object as a drawable object; a null pointer or another class is an
// internal error.
CDrawObject* CheckedCast(CObject* obj);
const CDrawObject* CheckedCast(const CObject* obj);
