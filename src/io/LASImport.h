// LAS import: reads a well log through welllog and turns every numeric
// curve except the index (depth) curve into one polyline whose vertices are
// (value, depth), leaving out samples where either equals the file's NULL
// value. Each polyline carries the curve's mnemonic, unit, description and
// the file's path as data attributes 0 to 3. The Import command's LAS route
// (CImport::ImportLASFile) moves the polylines into the document.
#pragma once

#include "objects/DisplayList.h"

#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <plotix_geom/DPoint2.h>
#include <welllog/Las.h>

#include <vector>

class CPlotixDoc;
class CUndo;

class CLASImport : public CObject {
public:
    // The NULL value of a file without a "NULL" well entry.
    static constexpr double kDefaultNullValue = -9999.0;

    explicit CLASImport(CPlotixDoc& doc);
    ~CLASImport() override;

    // Reads the file and adds one polyline per numeric curve with at least
    // two accepted samples to the list; false after a reported error. Raises
    // a PlotixWarning when the index curve has fewer than two samples or is
    // not numeric. In a project without objects the data-attribute fields
    // become "CURVE_NAME", "CURVE_UNIT", "CURVE_DESC", "CURVE_FILE" (recorded
    // in the step) once the file has been checked.
    bool Import(const CString& path, CDisplayList* list, CUndo* undo);
    void AddCurvePolyline(const std::vector<DPoint2>& vertices, CDisplayList* list, int fieldCount,
                          const vtlas::CLasSection& data, std::size_t curve, const CString& path);

    // Extents of the accepted samples: left/right the smallest and largest
    // value, top/bottom the smallest and largest depth (top <= bottom).
    // Bogus until a sample is accepted.
    const DRect& GetExtents() const { return m_Extents; }

    // Reports a result code of Open as the import shows it; nothing for 0
    // and for the user abort.
    static void ReportOpenError(int code);

private:
    void ReplaceFields(CUndo* undo);

    CPlotixDoc& m_Doc;
    DRect m_Extents;
    vtlas::CLasReader m_Reader;
};
