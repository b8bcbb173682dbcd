// The converter of first-generation projects: compound files whose root
// storage holds the streams "Settings", "Calibration", "ObjectGroup",
// "VertStorage", "SymbolData", "PolylineData" and "PolygonData". It builds
// the equivalent content in a fresh document: one tablet calibration,
// symbols, polylines and polygons with their ID labels and data values, the
// project limits and the page scale. The legacy form is only ever read.
#pragma once

#include "objects/DisplayList.h"
#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <mfc/CObject.h>
#include <mfc/CString.h>

#include <cstdint>
#include <memory>
#include <vector>

class CPlotixDoc;
class CCalibrationObject;
class CDrawObject;
class CDrawPolyline;
namespace compound {
class CStorage;
}

class CConvert : public CObject {
public:
    CConvert();
    // Both must be given (internal errors otherwise); neither is owned.
    CConvert(CPlotixDoc* pDoc, const compound::CStorage* pStg);
    ~CConvert() override;
    CConvert(const CConvert&) = delete;
    CConvert& operator=(const CConvert&) = delete;

    // The whole conversion; false when a stream is missing or the file is
    // refused (GetFailure says why). Exceptions of the object, calibration
    // and attribute classes pass through; objects read before them never
    // reach the document.
    bool Convert();
    // What made Convert refuse the file; empty when it did not.
    const CString& GetFailure() const { return m_failure; }

    // Only the calibration points of a legacy file, into a calibration the
    // caller owns; no document is needed. False (with a warning) when
    // "Settings" or "Calibration" cannot be read.
    bool ReadCalibrationPoints(const compound::CStorage* pStgRoot, CCalibrationObject* pCalObj);

    // The legacy label positions.
    enum LegacyLabelPosition { LabelCentre = 0, LabelAbove = 1, LabelLeft = 2, LabelRight = 3, LabelBelow = 4 };

private:
    struct Stream;

    bool ReadSettings();
    bool ReadCalibration();
    bool ReadObjects();
    // The first `count` points of the "Calibration" stream, the count and
    // the warp method into the calibration.
    bool ReadCalibPointRecords(CCalibrationObject& calib, int count);
    // The vertices of object record i from the running offset; false for a
    // stream that ends inside a vertex.
    bool ReadVertices(int record, const Stream& vertices, std::vector<DPoint2>& out);
    bool ReadSymbolRecord(const Stream& s, int record);
    bool ReadLineRecord(const Stream& s, int record);
    bool ReadPolygonRecord(const Stream& s, int record);
    void ApplyLineKind(int kind);
    void AddSymbolLabel(CDrawObject& obj, int position, CString text);
    void AddPolylineLabel(CDrawPolyline& line, int position, CString text);
    void AddPolygonLabel(CDrawObject& obj, int position, CString text);
    // A symbol or polygon label; `trimLeading` for the symbol's.
    void AddAnchoredLabel(CDrawObject& obj, int position, CString text, bool symbol);
    static int SymbolIndexToCharCode(int index) { return index + 32; }
    // Records the reason of a refused file; always false.
    bool Refuse(const CString& why);
    bool OpenStream(const char* name, Stream& out) const;

    CPlotixDoc* m_pDoc = nullptr;
    const compound::CStorage* m_pStg = nullptr;
    std::unique_ptr<CDisplayList> m_pList;
    CTextAttr m_labelAttr;
    CMarkerAttr m_marker;
    CLineAttr m_line;
    CFillAttr m_fill;

    // From "Settings".
    double m_xmin = 0, m_xmax = 0, m_ymin = 0, m_ymax = 0;
    double m_xUnits = 0, m_yUnits = 0;
    int m_calibPointCount = 0;
    bool m_xLog = false, m_yLog = false;
    int m_objectCount = 0;

    std::int64_t m_vertexOffset = 0;
    CString m_failure;
};
