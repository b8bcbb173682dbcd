/*
 * Writes calibration points as comma-separated text and fills a calibration from a data sheet.
 * Export asks the installed user interface for a path, formats all points in memory and replaces
 * the target file. Loading asks for a sheet and then its columns, and only after both answers
 * clears the old points and reads row by row. The header and column order written by
 * FormatCalibPointsText are what DetectCalibPointHeader recognises, so the two must change
 * together.
 */
#include "CalibPointFiles.h"

#include "CalibrationObject.h"

#include <plotix_err/ErrorReporter.h>
#include <winapi/Files.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Borrowed pointer: whoever installs it must keep it alive until it is replaced or set to null.
ICalibPointFileUi* g_PointFileUi = nullptr;

void AppendFixed6(std::string& out, double v)
{
    // The largest double needs 309 digits before the point, so with sign, point and six decimals
    // 400 characters are enough. to_chars ignores the locale, so a decimal comma can never be
    // mistaken for a separator.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ec == std::errc() ? r.ptr : buf);
}

// A field as a comma-separated reader takes it back: quoted, with doubled
// quotes, when it holds a separator, a quote or a line break.
void AppendField(std::string& out, const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    // An ID of A"1 is written as "A""1", and a reader undoes the doubling.
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The line is passed in so that the report points at the caller and not at this helper.
void WarnPointFile(const CString& text, int line)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, nullptr,
                                                   plotix_err::SourceName(__FILE__), line);
}

}  // namespace

namespace calibsvc {
void SetPointFileUi(ICalibPointFileUi* ui) { g_PointFileUi = ui; }
ICalibPointFileUi* GetPointFileUi() { return g_PointFileUi; }
}  // namespace calibsvc

std::string FormatCalibPointsText(const CCalibPoint* points, int count)
{
    std::string out = "Point ID, Source X, Source Y, World X, World Y\r\n";
    for (int i = 0; i < count; ++i) {
        const CCalibPoint& p = points[i];
        AppendField(out, p.m_Id.ToUtf8());
        // Source before world and X before Y matches columns 1 to 4 in DetectCalibPointHeader.
        for (double v : {p.m_SrcX, p.m_SrcY, p.m_WorldX, p.m_WorldY}) {
            out += ',';
            AppendFixed6(out, v);
        }
        out += "\r\n";
    }
    return out;
}

void ReadCalibPointCell(ICalibPointSheet& sheet, int row, int column, const CalibPointColumns& columns,
                        CCalibPoint& point)
{
    const int type = sheet.GetCellType(row, column);
    if (type == ICalibPointSheet::kNumber) {
        const double v = sheet.GetCellValue(row, column);
        // The field keeps the value it had before, as if the cell were empty.
        if (!std::isfinite(v)) return;
        // The chain stops at the first match, so a number in a column chosen for both source X and
        // the ID fills only source X.
        if (column == columns.srcX) point.m_SrcX = v;
        else if (column == columns.srcY) point.m_SrcY = v;
        else if (column == columns.worldX) point.m_WorldX = v;
        else if (column == columns.worldY) point.m_WorldY = v;
        else if (column == columns.id) {
            char buf[64];
            // Six significant digits: 12 becomes "12", and 1234567 becomes "1.23457e+06".
            const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
            point.m_Id = CString::FromUtf8(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
        }
    } else if (type == ICalibPointSheet::kText && column == columns.id) {
        point.m_Id = sheet.GetCellText(row, column);
    }
}

bool CCalibrationObject::WritePointsFile(const CString& path) const
{
    // Beside the old file, which it replaces whole once it is on the disk.
    const std::string target = path.ToUtf8();
    std::string why;
    bool replaced = false;
    // An empty path fails before any write is tried and ends in the "could not be created"
    // message.
    const bool ok =
        !target.empty() &&
        winapi::WriteFileReplacing(target, FormatCalibPointsText(m_Points.data(), GetNumPoints()), &why, &replaced);
    if (!ok) {
        // A file in place that the disk may not keep says so, with the reason.
        CString msg;
        if (replaced) msg.Format(u"File %s could not be saved: %s", path, CString::FromUtf8(why));
        else msg.Format(u"File %s could not be created!", path);
        WarnPointFile(msg, __LINE__);
    }
    return ok;
}

bool CCalibrationObject::ExportPoints(void* parent) const
{
    ICalibPointFileUi* ui = calibsvc::GetPointFileUi();
    CString path;
    // A missing interface or a cancelled question returns false silently; only a failed write
    // shows a warning.
    if (!ui || !ui->AskExportFile(parent, path)) return false;
    return WritePointsFile(path);
}

void CCalibrationObject::LoadPointsFromSheet(ICalibPointSheet& sheet, const CalibPointColumns& columns)
{
    // The old points go first, so an empty sheet leaves the calibration with no points.
    ResetPoints();
    int lastRow = -1, lastColumn = -1;
    if (sheet.GetLastUsed(lastRow, lastColumn)) {
        // Rows are 0-based, so a skip count of 1 starts at the second row. A negative count is
        // treated as 0.
        const int first = columns.skipRows ? std::max(columns.skipCount, 0) : 0;
        // Only the chosen columns can fill a point; the rest are never read.
        const int chosen[5] = {columns.srcX, columns.srcY, columns.worldX, columns.worldY, columns.id};
        // The capacity check guards the indexed write below; further rows are dropped without a
        // message.
        for (int row = first; row <= lastRow && m_NumPoints < GetPointCapacity(); ++row) {
            CCalibPoint p;
            p.m_InUse = true;
            // A column of -1 means not chosen, and one past the last used column holds nothing, so
            // neither is read. A row with no usable cells still becomes a point in use with
            // default values.
            for (int column : chosen)
                if (column >= 0 && column <= lastColumn) ReadCalibPointCell(sheet, row, column, columns, p);
            m_Points[static_cast<std::size_t>(m_NumPoints++)] = p;
        }
    }
    // Runs after every load, even one that read no rows, so the check always sees the final set.
    ValidateCalibPoints(GetNumPoints(), m_Points.data(), m_WarpMethod, 0, 0);
}

bool CCalibrationObject::LoadPointsFromFile(void* parent)
{
    ICalibPointFileUi* ui = calibsvc::GetPointFileUi();
    if (!ui) return false;
    std::unique_ptr<ICalibPointSheet> sheet = ui->OpenDataSheet(parent);
    if (!sheet) return false;
    CalibPointColumns columns;
    // Cancelling at either question leaves the existing points untouched, because clearing happens
    // only in LoadPointsFromSheet.
    if (!ui->AskColumns(parent, *sheet, columns)) return false;
    LoadPointsFromSheet(*sheet, columns);
    return true;
}

bool DetectCalibPointHeader(ICalibPointSheet& sheet, CalibPointColumns& columns)
{
    int lastRow = -1, lastColumn = -1;
    if (!sheet.GetLastUsed(lastRow, lastColumn)) return false;
    // The type is tested first, so the text is fetched only from a text cell. The comparison is
    // exact, including case.
    if (sheet.GetCellType(0, 0) != ICalibPointSheet::kText || sheet.GetCellText(0, 0) != CString(u"Point ID"))
        return false;
    columns.id = 0;
    columns.srcX = 1;
    columns.srcY = 2;
    columns.worldX = 3;
    columns.worldY = 4;
    // Without the skip, the header row would be loaded as a point whose ID is "Point ID".
    columns.skipRows = true;
    columns.skipCount = 1;
    return true;
}
