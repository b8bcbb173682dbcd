/*
 * Writes the vertices and attribute values of drawing objects as worksheet cells. The display list
 * picks the objects, each object writes its own rows, and every cell goes out as a format followed
 * by its value. One format object and one row counter are passed by reference through the whole
 * export, so the rows of successive objects follow one another. The cell functions return 0 for
 * success, while the row and list functions return true.
 */
#include "AttribExport.h"

#include "DisplayList.h"
#include "DrawObject.h"

#include <vtexchange/IoManager.h>
#include <vtexchange/ValueNumber.h>

#include <algorithm>

void SetDefaultCellFormat(vtio::TrCellFmt& format)
{
    format.memberMask = 0x1FFC;
    const std::uint8_t small[5] = {1, 3, 2, 0, 0};
    std::copy(small, small + 5, format.small);
    format.numbers[0] = 8;
    format.numbers[1] = 280;
    format.foreground = shr::Color4b(255, 255, 255, 255);
    format.background = shr::Color4b(255, 255, 255, 255);
    format.numberFormat = u"General";
    format.fontFace = u"Arial";
    format.font = vtio::TrCellFmt::Font();
    format.font.height = 195;
    format.font.weight = 400;       // normal
    format.font.outPrecision = 8;   // outline precision
    format.font.pitchAndFamily = 32;  // Swiss
    const char16_t face[] = u"Arial";
    // Six characters: the five letters and the closing null.
    std::copy(face, face + 6, format.font.faceName);
}

namespace {

int SendFormat(vtio::IoManager& io, vtio::TrCellFmt& format, unsigned row, unsigned column)
{
    format.row = row;
    format.column = column;
    return io.ExportObject(format);
}

bool LayerVisible(BYTE id)
{
    // Without a document every layer counts as visible; with one, an id that matches no layer
    // counts as hidden.
    IObjectDocument* doc = GetDoc(true);
    if (!doc) return true;
    for (const auto& layer : doc->GetLayerList())
        if (layer && layer->GetID() == id) return layer->m_Visible != 0;
    return false;
}

}  // namespace

int ExportNumberCell(vtio::IoManager& io, vtio::TrCellFmt& format, unsigned row, unsigned column, double number)
{
    if (const int rc = SendFormat(io, format, row, column)) return rc;
    return io.ExportObject(vtio::TrCell(row, column, number));
}

int ExportStringCell(vtio::IoManager& io, vtio::TrCellFmt& format, unsigned row, unsigned column,
                     const CString& text)
{
    if (const int rc = SendFormat(io, format, row, column)) return rc;
    return io.ExportObject(vtio::TrCell(row, column, text));
}

bool CDrawObject::ExportPointRows(vtio::IoManager& io, vtio::TrCellFmt& format, unsigned& row) const
{
    std::vector<DPoint2> pts = GetRealPointVector();
    if (pts.empty()) return false;
    // Calibration units to document units.
    IObjectDocument* doc = GetDoc();
    const IObjectCalibration& calib = doc->GetTabCalib();
    // The conversion goes through metres, in place on the local copy of the points. Equal units
    // skip it, which also spares the values two roundings.
    if (calib.GetCalibUnits() != calib.GetDocUnits()) {
        doc->ConvertPointsToMeters(calib.GetCalibUnits(), pts.data(), static_cast<int>(pts.size()));
        doc->ConvertPointsFromMeters(calib.GetDocUnits(), pts.data(), static_cast<int>(pts.size()));
    }
    SetDefaultCellFormat(format);
    for (const DPoint2& p : pts) {
        if (ExportNumberCell(io, format, row, 0, p.x) || ExportNumberCell(io, format, row, 1, p.y)) return false;
        for (int i = 0; i < GetAttribCount(); ++i) {
            // A value goes out as a number only where that keeps its text
            // (a code of digits such as "069" stays text).
            const CString value = GetAttribute(i);
            // Columns 0 and 1 hold x and y, so attribute 0 lands in column 2.
            const auto column = static_cast<unsigned>(2 + i);
            double number = 0;
            const int rc = vtio::ValueAsNumber(value.ToUtf8(), number)
                               ? ExportNumberCell(io, format, row, column, number)
                               : ExportStringCell(io, format, row, column, value);
            if (rc) {
                // The row is used up even though it is incomplete, since its x and y are already
                // out; the next object then starts below it. A failure in x or y returns without
                // advancing.
                ++row;
                return false;
            }
        }
        ++row;
    }
    return true;
}

void CDisplayList::GetCountAndMaxAttributes(int& count, int& maximum) const
{
    // Counts the whole list, whatever is selected or visible; an empty list gives 0 and 0.
    count = GetCount();
    maximum = 0;
    for (POSITION pos = GetHeadPosition(); pos;) maximum = std::max(maximum, GetNext(pos)->GetAttribCount());
}

bool CDisplayList::ExportPointsToWorksheet(vtio::IoManager& io, bool selectedOnly) const
{
    // Every object is tried; the answer tells whether all of them went out
    // whole, so that a caller can report rows that are missing.
    unsigned row = 0;
    bool ok = true;
    vtio::TrCellFmt format;
    for (POSITION pos = GetHeadPosition(); pos;) {
        const CDrawObject* obj = GetNext(pos);
        // Skipped objects leave the row counter alone, so they make no gaps in the sheet.
        if (selectedOnly && !obj->IsSelected()) continue;
        if (!LayerVisible(obj->GetLayer())) continue;
        // An object without points also returns false, but it has no rows to miss; the point count
        // keeps it from being reported as a failure.
        if (!obj->ExportPointRows(io, format, row) && obj->GetPointCount() >= 1) ok = false;
    }
    return ok;
}
