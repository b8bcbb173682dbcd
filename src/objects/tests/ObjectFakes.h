// Small stand-ins for the document, view, calibration, tools, undo steps,
// inspector, menu and export that the drawable objects talk to.
#pragma once

#include "AttrTestSupport.h"
#include "objects/AttrServices.h"
#include "objects/DisplayList.h"
#include "objects/DrawObject.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/Services.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace objtest {

using attr_test::Bytes;
using attr_test::Store;

// Reads the bytes, which must load without an archive exception.
inline void LoadWithoutError(const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    // An expectation that does not stop the test, so the caller's own checks still run after a
    // failed load.
    EXPECT_EQ(attr_test::Load(bytes, read), -1);
}

// The cause of the archive exception that reading the bytes raises, or -1.
template <typename T>
int LoadCause(const Bytes& bytes)
{
    // T needs a default constructor and a Serialize that loads. The object lives inside the
    // callback, so nothing read from the damaged bytes reaches the test.
    return attr_test::Load(bytes, [](CArchive& ar) {
        T object;
        object.Serialize(ar);
    });
}

// Runs `use`, which must fail a check; true when the log names `text`.
inline bool FailsCheck(const std::function<void()>& use, const std::string& text)
{
    // The logger has to be on and its buffer empty first; otherwise the message would be missing,
    // or one left from an earlier failure could match.
    shr::g_Logger.Enable(true);
    shr::g_Logger.ClearBufferedMessages();
    try {
        use();
    } catch (const shr::InternalErrorException&) {
        // The comma after the text keeps a message that merely begins with it from matching. Other
        // exception types are not caught and reach the test.
        return shr::g_Logger.GetBufferedMessages().ToUtf8().find("msg: " + text + ",") != std::string::npos;
    }
    // Reached when nothing was thrown, which counts as a failed expectation just like a wrong
    // message.
    return false;
}

// The project-file version in effect.
class FakeAttrServices : public plotix::IAttrServices {
public:
    int GetCurrentFileVersion() const override { return version; }
    // Tests lower this to read or write records as an older project version did.
    int version = plotix::kCurrentFileVersion;
};

// The mode selects one behaviour at a time: plain coordinates, logarithmic axes or a projected
// system. Tests set the public fields directly, and the objects see the change on their next call.
class FakeCalibration : public IObjectCalibration {
public:
    enum Mode { Identity, LogAxes, Projected };
    bool HasCoordSystem() const override { return mode == Projected; }
    bool HasLogAxis() const override { return mode == LogAxes; }
    void AntiLogPoints(DPoint2* pts, int n) const override
    {
        if (mode != LogAxes) return;
        // The stored values are exponents: the point (2, 3) becomes (100, 1000).
        for (int i = 0; i < n; ++i) pts[i].Set(std::pow(10.0, pts[i].x), std::pow(10.0, pts[i].y));
    }
    bool ApplyAxesAndProjection(DPoint2* pts, int n, bool) const override
    {
        if (mode == Projected) return ProjectedToGeographic(pts, n);
        // In Identity mode this call returns at once, so the points stay as they are and the
        // method still reports success.
        AntiLogPoints(pts, n);
        return true;
    }
    CALIB_UNITS GetCalibUnits() const override { return calibUnits; }
    CALIB_UNITS GetDocUnits() const override { return docUnits; }
    // Projected metres to "degrees": one degree per 100 km.
    bool ProjectedToGeographic(DPoint2* pts, int n) const override
    {
        if (mode != Projected) return false;
        // For example, 250000 metres become 2.5 degrees.
        for (int i = 0; i < n; ++i) pts[i].Set(pts[i].x / 100000.0, pts[i].y / 100000.0);
        return true;
    }
    void ConvertObjectPoints(const DPoint2* logical, DPoint2* real, int n) const override
    {
        // A point whose logical x equals failX is marked with DBL_MAX in both coordinates, the
        // sign of a failed conversion; the others go through toWorld.
        for (int i = 0; i < n; ++i) real[i] = failX == logical[i].x ? DPoint2(DBL_MAX, DBL_MAX) : logical[i] * toWorld;
    }
    gcs::EllipsoidDef GetEllipsoid() const override { return ellipsoid; }
    Mode mode = Identity;
    gcs::EllipsoidDef ellipsoid;  // empty: WGS 84
    CALIB_UNITS calibUnits = CALIB_METER;
    CALIB_UNITS docUnits = CALIB_METER;
    DMat2 toWorld;
    // NaN equals nothing, not even itself, so by default no point fails. A test sets the x of one
    // point to make that one fail.
    double failX = NAN;  // a logical x that cannot be converted
};

class FakeView : public IObjectView {
public:
    // The flag is ignored; the result depends on toWorld alone.
    void LogDPointToReal(DPoint2& out, const DPoint2& p, bool) const override { out = p * toWorld; }
    DMat2 toWorld;
};

// One undo step: records what it is given and can put it back.
class FakeUndoStep : public IUndoStep, public IUndoTracker {
public:
    // The step owns the objects in heldObjects: those deleted and not brought back, and those
    // whose creation was undone. Objects that are in the display list must not be in here, or they
    // would be freed under it.
    ~FakeUndoStep() override
    {
        for (CDrawObject* held : heldObjects) delete held;
    }
    void AddFieldCopy(CDrawObject&, void* field, std::size_t bytes) override
    {
        // Saves the raw bytes and later copies them back, so the field must be plain data and the
        // object must still exist at undo time.
        Bytes saved(static_cast<const BYTE*>(field), static_cast<const BYTE*>(field) + bytes);
        Add("field", [field, saved] { std::memcpy(field, saved.data(), saved.size()); });
    }
    void AddVisibility(CDrawObject& obj) override
    {
        const UINT v = obj.m_bVisible;
        Add("visibility", [&obj, v] { obj.m_bVisible = v; });
    }
    void AddXform(CDrawObject& obj) override
    {
        const DMat2 m = obj.m_Matrix;
        Add("xform", [&obj, m] { obj.m_Matrix = m; });
    }
    // A null action records just the kind; Undo passes over such records.
    void AddDataAttrMods(CDrawObject&) override { Add("dataattrs", nullptr); }
    void AddStringArray(CStringArray& strings) override
    {
        std::vector<CString> saved = strings.vec();
        Add("strings", [&strings, saved] { strings.vec() = saved; });
    }
    void AddAttributeMemento(CDrawObject&, AttrKind kind, const CObject&, const CObject&) override
    {
        Add("memento" + std::to_string(static_cast<int>(kind)), nullptr);
    }
    void AddCreate(CDrawObject& obj, CDisplayList& list) override
    {
        Add("create", [this, &obj, &list] {
            // Undoing a creation takes the object out of the list and hands it to this step, whose
            // destructor then frees it.
            list.RemoveObject(&obj);
            heldObjects.push_back(&obj);
        });
    }
    void AddDelete(CDrawObject& obj, CDrawObject* below, CDisplayList& list) override
    {
        // Ownership moves to the step as soon as the deletion is recorded, not when it is undone.
        heldObjects.push_back(&obj);
        Add("delete", [this, &obj, below, &list] {
            // Must leave heldObjects before going back into the list, otherwise the destructor
            // would free an object the list uses again. It returns to the place right after
            // `below`, or to the head when there was nothing below it.
            std::erase(heldObjects, &obj);
            if (below)
                list.InsertAfter(&obj, below);
            else
                list.AddHead(&obj);
        });
    }
    void AddLayerArrange(CDrawObject&, CDrawObject*, CDisplayList&, BYTE) override { Add("arrange", nullptr); }
    void AddCoordChange(CDrawObject&, const DPoint2*, const DPoint2*, int) override { Add("coords", nullptr); }
    void AddReshape(CDrawObject& obj, std::vector<DPoint2> logical, std::vector<DPoint2> real,
                    std::vector<int> sizes) override
    {
        // Copies for the tests to look at; a second reshape in the same step overwrites them,
        // while the undo actions keep their own.
        reshapeLogical = logical;
        reshapeReal = real;
        // SetPoints drops the control points, so they are taken out with AppendParts before and
        // put back with GetParts after. Despite its name, GetParts hands points to the object
        // here.
        Add("reshape", [&obj, logical, real, sizes] {
            std::vector<DPoint2> ctrl;
            obj.AppendParts(ctrl);
            obj.SetPoints(logical.data(), real.data(), static_cast<int>(logical.size()), nullptr);
            obj.GetParts(ctrl);
            // Part sizes matter just for polygons with more than one part, and are set after the
            // points they divide up.
            if (auto* poly = dynamic_cast<CDrawPolygon*>(&obj); poly && sizes.size() > 1)
                poly->SetPartSizes(sizes.data(), static_cast<int>(sizes.size()));
        });
    }
    void AddSplineReshape(CDrawObject& obj, std::vector<DPoint2> ctrl) override
    {
        Add("spline", [&obj, ctrl] { obj.GetParts(ctrl); });
    }
    void AddSnapLine(CDrawPolyline&, bool, const DPoint2&, const DPoint2&) override { Add("snapline", nullptr); }
    void AddMTextEdit(CDrawMText&) override { Add("mtext", nullptr); }
    void AddMove(CDrawObject&, int dx, int dy) override
    {
        moves.emplace_back(dx, dy);
        Add("move", nullptr);
    }
    void AddModBitmap(CDrawObject&) override { Add("bitmap", nullptr); }
    void AddImageClip(CDrawObject&) override { Add("addclip", nullptr); }
    void AddRemoveImageClip(CDrawObject&) override { Add("removeclip", nullptr); }

    bool IsTracked(const CDrawObject* obj) const override
    {
        // True while this step is the one holding the object, that is, while it is out of the
        // display list.
        return std::find(heldObjects.begin(), heldObjects.end(), obj) != heldObjects.end();
    }

    // Undoes the records, the latest first; control points last, since
    // restoring points drops them.
    void Undo()
    {
        // Going backwards means each action meets the state its record was made in, for example an
        // object put back after the neighbour it was next to.
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->second && it->first != "spline") it->second();
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->second && it->first == "spline") it->second();
        // Emptied so that a second Undo does nothing; a test that wants Kinds has to ask before
        // undoing.
        records.clear();
    }
    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> k;
        for (const auto& r : records) k.push_back(r.first);
        return k;
    }

    std::vector<std::pair<std::string, std::function<void()>>> records;
    // Owned by the step and freed in its destructor.
    std::vector<CDrawObject*> heldObjects;
    std::vector<DPoint2> reshapeLogical, reshapeReal;
    std::vector<std::pair<int, int>> moves;  // the offsets of the move records

private:
    void Add(std::string kind, std::function<void()> undo) { records.emplace_back(std::move(kind), std::move(undo)); }
};

class FakeDocument : public IObjectDocument {
public:
    FakeDocument()
    {
        // Layers 1 to 3 exist from the start; tests that look for a free id or a missing layer
        // rely on this.
        for (BYTE id : {1, 2, 3}) layers.push_back(std::make_shared<CLayer>(id));
    }
    // The body runs before any member is destroyed, so the list is emptied while the layers and
    // undo steps still exist.
    ~FakeDocument() override { list.RemoveAll(); }

    const CLayerList& GetLayerList() const override { return layers; }
    std::shared_ptr<CLayer> GetLayerById(BYTE id) override
    {
        for (const auto& l : layers)
            if (l->GetID() == id) return l;
        // A missing layer is added and counted instead of returning null, so asking for layer 9
        // makes it exist from then on. Use LayerExist to ask without that effect.
        ++missingLayerWarnings;
        layers.push_back(std::make_shared<CLayer>(id));
        return layers.back();
    }
    bool LayerExist(BYTE id) const override
    {
        for (const auto& l : layers)
            if (l->GetID() == id) return true;
        return false;
    }
    // Counts the calls without changing the object, so tests see that the scheme was requested,
    // not its outcome.
    void ApplyLayerScheme(BYTE, CDrawObject&) override { ++schemesApplied; }
    int GetFieldCount() const override { return static_cast<int>(fields.size()); }
    int FindField(const CString& name) const override
    {
        // With duplicate names the first index wins; -1 stands for a field that does not exist.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i] == name) return static_cast<int>(i);
        return -1;
    }
    // An index out of range throws from at() instead of reading past the fields.
    CString GetFieldName(int i) const override { return fields.at(static_cast<std::size_t>(i)); }
    int GetZLevelField() const override { return zField; }
    void LogicalToWorld(DPoint2* pts, int n) const override
    {
        for (int i = 0; i < n; ++i) pts[i] = pts[i] * toWorld;
    }
    DMat2 GetWorldToLogicalMatrix() const override
    {
        DMat2 inv;
        // Computed from toWorld on each call, so it stays the inverse of LogicalToWorld when a
        // test changes the matrix.
        toWorld.Inverse(inv);
        return inv;
    }
    bool LogicalToMap(DPoint2* pts, int n) override
    {
        // Copied first because the conversion reads one array and writes another. The result is
        // true even when failX has turned a point into DBL_MAX, so a caller must look at the
        // points.
        std::vector<DPoint2> logical(pts, pts + n);
        calib.ConvertObjectPoints(logical.data(), pts, n);
        return true;
    }
    IObjectCalibration& GetTabCalib() override { return calib; }
    AREA_UNITS GetAreaUnits() const override { return areaUnits; }
    void ConvertPointsToMeters(CALIB_UNITS unit, DPoint2* pts, int n) const override
    {
        // PerMeter gives units per metre, so dividing leads to metres: 3.28083989501312 feet
        // become 1. A unit other than feet counts as metres.
        for (int i = 0; i < n; ++i) pts[i].Set(pts[i].x / PerMeter(unit), pts[i].y / PerMeter(unit));
    }
    void ConvertPointsFromMeters(CALIB_UNITS unit, DPoint2* pts, int n) const override
    {
        for (int i = 0; i < n; ++i) pts[i].Set(pts[i].x * PerMeter(unit), pts[i].y * PerMeter(unit));
    }
    double ConvertAreaFromSquareMeters(AREA_UNITS unit, double area) const override
    {
        // The length factor is applied twice for an area, so one square metre gives about 10.76
        // square feet. Other units return the area as it came.
        return unit == AREA_SQUARE_FEET ? area * 3.28083989501312 * 3.28083989501312 : area;
    }
    double GetSnapTolerance() const override { return snapTolerance; }
    bool GetSnapPolylineEnds() const override { return snapEnds; }
    int GetLoadedFileVersion() const override { return 284; }
    void LoadDefaultLineAttr(CLineAttr& attr) const override { attr.m_width = defaultLineWidth; }
    const CMarkerAttr& GetCalibMarkerAttr() const override { return calibMarkerAttr; }
    CDisplayList& GetDisplayList() override { return list; }
    CRect GetPageRect() const override { return page; }
    double GetLimitsWidth() const override { return limitsWidth; }
    double GetLimitsHeight() const override { return limitsHeight; }
    IUndoStep* AddUndo(int code, CDisplayList*, CDrawObject*) override
    {
        // The code is noted before the check, so tests see the request even with undo switched
        // off. Callers have to cope with a null step in that case.
        undoCodes.push_back(code);
        if (!undoEnabled) return nullptr;
        // The document owns the steps. They are held by pointer, so one handed out earlier stays
        // valid when the vector grows.
        steps.push_back(std::make_unique<FakeUndoStep>());
        return steps.back().get();
    }
    // A null rectangle is stored as a default CRect, so the number of updates is still right.
    void UpdateAllViews(const CRect* rect) override { updates.push_back(rect ? *rect : CRect()); }
    void DeleteSelected(IUndoStep* step)
    {
        // The selected objects are gathered first, so deleting them does not disturb a walk
        // through the list.
        for (CDrawObject* obj : list.FindAll([](const CDrawObject* o) { return o->IsSelected(); }))
            list.DeleteObjectUndoable(obj, step);
    }

    static double PerMeter(CALIB_UNITS unit) { return unit == CALIB_FEET ? 3.28083989501312 : 1.0; }
    CLayer& Layer(BYTE id) { return *GetLayerById(id); }

    CLayerList layers;
    // One inch is therefore 1000000 page units.
    CRect page{0, 0, 10000000, 10000000};  // 10 inches square
    double limitsWidth = 1000, limitsHeight = 1000;
    std::vector<CString> fields;
    int zField = -1;
    DMat2 toWorld;
    FakeCalibration calib;
    AREA_UNITS areaUnits = AREA_SQUARE_METERS;
    double snapTolerance = 0.0;
    bool snapEnds = false;
    LONG defaultLineWidth = 0;
    CMarkerAttr calibMarkerAttr;
    bool undoEnabled = true;
    int schemesApplied = 0;
    int missingLayerWarnings = 0;
    std::vector<int> undoCodes;
    std::vector<CRect> updates;
    std::vector<std::unique_ptr<FakeUndoStep>> steps;
    CDisplayList list;
};

// The reshape tool answers from a script; CalcSpline interpolates linearly
// and remembers how it was called.
class FakeTools : public IObjectTools {
public:
    bool CalcSpline(const DPoint2* pts, int count, bool closed, DPoint2* out, int outCount, double tension) const override
    {
        // Noted before the failure check, so refused calls show up too. The closed flag and the
        // tension are recorded but do not affect the points.
        calls.push_back({count, closed, outCount, tension});
        if (failSpline || count < 1) return false;
        for (int i = 0; i < outCount; ++i) {
            // Spreads the output evenly over the input, both ends included. With 3 points in and 5
            // out, t runs 0, 0.5, 1, 1.5, 2; at 1.5, k is 1 and the result lies halfway between
            // points 1 and 2. A single output point uses t = 0, which avoids a division by zero.
            const double t = outCount > 1 ? double(i) * (count - 1) / (outCount - 1) : 0.0;
            const int k = std::min(static_cast<int>(t), count - 1);
            // At the last point k + 1 would lie past the end; the limit makes both neighbours the
            // same point, so the result is exactly that point.
            const DPoint2 a = pts[k], b = pts[std::min(k + 1, count - 1)];
            out[i].Set(a.x + (b.x - a.x) * (t - k), a.y + (b.y - a.y) * (t - k));
        }
        return true;
    }
    bool ReshapePolyline(IObjectView*, const DMat2&, const DPoint2*, int, std::vector<DPoint2>& out, bool spline) override
    {
        splineModes.push_back(spline);
        // The scripted points are written even when the tool reports a cancel, so a caller that
        // ignores the false result would be noticed.
        out = result;
        return !cancel;
    }
    bool ReshapePolygon(IObjectView* v, const DMat2& m, const DPoint2* p, int n, std::vector<DPoint2>& out,
                        bool spline) override
    {
        // Shares the script and the recorded spline modes with the polyline tool.
        return ReshapePolyline(v, m, p, n, out, spline);
    }
    bool ReshapePolygonParts(IObjectView*, const DMat2&, const DPoint2*, const std::vector<int>&, int,
                             std::vector<DPoint2>& out, std::vector<int>& outSizes) override
    {
        out = result;
        outSizes = resultSizes;
        return !cancel;
    }
    struct SplineCall {
        int count;
        bool closed;
        int outCount;
        double tension;
    };
    // Mutable because CalcSpline is const and still has to record its calls.
    mutable std::vector<SplineCall> calls;
    std::vector<bool> splineModes;
    std::vector<DPoint2> result;
    std::vector<int> resultSizes;
    bool cancel = false;
    bool failSpline = false;
};

class FakeInspector : public IPropertyInspector {
public:
    // Notes the sections in the order they were added; the list and title are ignored.
    void AddSection(PropertySection s, CDisplayList&, const char16_t*) override { sections.push_back(s); }
    std::vector<PropertySection> sections;
};

// Installs a fresh document, view and tools for each test, and keeps
// internal errors quiet (they still throw).
class ObjectTest : public ::testing::Test {
protected:
    // The services are global pointers to this fixture's members, so they have to be set before a
    // test touches any drawable object.
    void SetUp() override
    {
        plotix_err::CErrorReporter::Instance();
        shr::CSystemInfo::Instance().InternalErrorHandler(nullptr);
        plotix::SetAttrServices(&attr);
        objsvc::SetDocument(&doc);
        objsvc::SetView(&view);
        objsvc::SetTools(&tools);
    }
    // Clears the globals before the members they point to are destroyed. The undo tracker is
    // cleared as well, though SetUp does not set it, because a test may have installed one of its
    // steps.
    void TearDown() override
    {
        objsvc::SetDocument(nullptr);
        objsvc::SetView(nullptr);
        objsvc::SetTools(nullptr);
        objsvc::SetUndoTracker(nullptr);
        plotix::SetAttrServices(nullptr);
    }

    static CDrawPolyline* Line(std::vector<DPoint2> pts, BYTE layer = 1, LONG width = 0)
    {
        CLineAttr line;
        line.m_width = width;
        // The same points serve as logical and real coordinates. The caller takes the bare pointer
        // and must give it to a list or a smart pointer.
        return CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()), line, layer);
    }
    static CDrawPolygon* Polygon(std::vector<DPoint2> pts, BYTE layer = 1, std::vector<int> sizes = {})
    {
        // Without sizes the polygon has one part and a null size array; otherwise the sizes should
        // add up to the number of points.
        return CDrawPolygon::CDrawPolygonFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()), CLineAttr(),
                                                    CFillAttr(), layer, sizes.empty() ? 1 : static_cast<int>(sizes.size()),
                                                    sizes.empty() ? nullptr : sizes.data());
    }

    // A new fixture object is built for each test, so changes to these members do not carry over
    // to the next.
    FakeAttrServices attr;
    FakeDocument doc;
    FakeView view;
    FakeTools tools;
};

}  // namespace objtest
