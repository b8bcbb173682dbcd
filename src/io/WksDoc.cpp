#include "WksDoc.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <rasterlib2/Bitmap.h>
#include <vtexchange/ReaderLimits.h>
#include <vtexchange/SheetReader.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

WksDocFactory& Factory()
{
    static WksDocFactory factory;
    return factory;
}

// Bytes a table may take in memory, as a share of the budget for images.
std::uint64_t TableBudget() { return pxm::GetMemoryLimit() / 4; }

class OgrTableDoc : public wkslib2::IDataWorksheet {
public:
    bool OpenDataFile(const CString& path, const CString&, unsigned, CString* sheetName) override;
    bool GetUsedLimits(int& firstRow, int& firstColumn, int& lastRow, int& lastColumn) const override
    {
        firstRow = firstColumn = 0;
        lastRow = static_cast<int>(m_rows.size()) - 1;
        lastColumn = m_columns - 1;
        return lastRow >= 0 && lastColumn >= 0;
    }
    bool GetNextCell(int& row, int& column) const override
    {
        if (row < 0 || column < 0) return false;
        for (std::size_t r = static_cast<std::size_t>(row); r < m_rows.size(); ++r, column = 0) {
            const std::vector<Cell>& cells = m_rows[r];
            for (std::size_t c = static_cast<std::size_t>(column); c < cells.size(); ++c)
                if (cells[c].type != wkslib2::CELL_EMPTY) {
                    row = static_cast<int>(r);
                    column = static_cast<int>(c);
                    return true;
                }
        }
        return false;
    }
    int GetCellType(int row, int column) const override
    {
        const Cell* c = At(row, column);
        return c ? c->type : wkslib2::CELL_EMPTY;
    }
    bool GetCellValue(int row, int column, double& value) const override
    {
        const Cell* c = At(row, column);
        if (!c || c->type != wkslib2::CELL_NUMBER) return false;
        value = c->number;
        return true;
    }
    bool GetCellText(int row, int column, CString& text) const override
    {
        const Cell* c = At(row, column);
        if (!c || c->type == wkslib2::CELL_EMPTY) return false;
        text = c->text;
        return true;
    }

private:
    struct Cell {
        int type = wkslib2::CELL_EMPTY;
        double number = 0;
        CString text;
    };
    const Cell* At(int row, int column) const
    {
        if (row < 0 || column < 0 || row >= static_cast<int>(m_rows.size())) return nullptr;
        const std::vector<Cell>& r = m_rows[static_cast<std::size_t>(row)];
        return column < static_cast<int>(r.size()) ? &r[static_cast<std::size_t>(column)] : nullptr;
    }
    static Cell CellOf(const char* text);
    // Reads the first sheet of a workbook.
    bool OpenWorkbook(const CString& path, vtio::WorkbookKind kind, CString* sheetName);
    // Adds the row at its index (after the rows so far); false past the
    // memory for tables.
    bool Take(std::size_t row, std::vector<Cell>&& cells);

    std::vector<std::vector<Cell>> m_rows;
    int m_columns = 0;
    std::uint64_t m_bytes = 0;
};

// A number when the whole text reads as one, else a text; empty text is an empty cell.
OgrTableDoc::Cell OgrTableDoc::CellOf(const char* text)
{
    Cell c;
    if (!text || !*text) return c;
    c.text = CString(mfc::FromUtf8Or1252(text));
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (end && end != text && *end == '\0' && std::isfinite(v)) {
        c.type = wkslib2::CELL_NUMBER;
        c.number = v;
    } else {
        c.type = wkslib2::CELL_TEXT;
    }
    return c;
}

// An error of the table's reading, or a warning that it was read in part.
void Report(bool error, const CString& message)
{
    if (error)
        plotix_err::CErrorReporter::Instance().ErrorMsg(message, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    else
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, message, nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
}

bool OgrTableDoc::Take(std::size_t row, std::vector<Cell>&& cells)
{
    // rows with no value between the last and this one
    const std::size_t at = std::max(row, m_rows.size());
    if (at - m_rows.size() >= TableBudget() / sizeof(std::vector<Cell>)) return false;
    m_bytes += (at - m_rows.size() + 1) * sizeof(std::vector<Cell>) + cells.size() * sizeof(Cell);
    for (const Cell& c : cells) m_bytes += 2 * static_cast<std::uint64_t>(c.text.GetLength());
    if (m_bytes > TableBudget()) return false;
    m_rows.resize(at);
    m_columns = std::max(m_columns, static_cast<int>(cells.size()));
    m_rows.push_back(std::move(cells));
    return true;
}

bool OgrTableDoc::OpenWorkbook(const CString& path, vtio::WorkbookKind kind, CString* sheetName)
{
    bool full = false;  // past the memory for tables
    const auto take = [&](std::size_t row, std::size_t repeat, const std::vector<vtio::SheetCell>& cells) {
        std::uint64_t width = 0;
        for (const vtio::SheetCell& c : cells)
            width = std::max<std::uint64_t>(width, std::uint64_t(c.column) + c.repeat);
        // a row is weighed before it is made
        if (width > static_cast<std::uint64_t>(INT_MAX) || width * sizeof(Cell) > TableBudget()) {
            full = true;
            return false;
        }
        std::vector<Cell> values(static_cast<std::size_t>(width));
        for (const vtio::SheetCell& c : cells) {
            Cell cell;
            if (c.isNumber) {
                cell.type = wkslib2::CELL_NUMBER;
                cell.number = c.number;
                cell.text = CString(mfc::FromUtf8Or1252(c.text.c_str()));
            } else {
                cell = CellOf(c.text.c_str());
            }
            std::fill_n(values.begin() + c.column, c.repeat, cell);
        }
        // a row repeated stands for as many rows of the same cells
        for (std::size_t i = 0; i < repeat && !full; ++i)
            full = !Take(row + i, i + 1 < repeat ? std::vector<Cell>(values) : std::move(values));
        return !full;
    };
    std::string why, name;
    const bool whole = vtio::ReadWorkbookSheet(path.ToUtf8(), kind, take, why, &name);
    if (sheetName) *sheetName = CString(mfc::FromUtf8Or1252(name.c_str()));
    if (full) {
        Report(true, CString(mfc::Format(u"'%s' is larger than the memory for tables allows.", path)));
        m_rows.clear();
        return false;
    }
    if (whole) return true;
    if (m_rows.empty()) {
        Report(true, CString(mfc::Format(u"Unable to read '%s' as a table: %s.", path, CString::FromUtf8(why))));
        return false;
    }
    Report(false, CString(mfc::Format(u"'%s' was not read whole (%d rows read): %s.", path,
                                      static_cast<int>(m_rows.size()), CString::FromUtf8(why))));
    return true;
}

bool OgrTableDoc::OpenDataFile(const CString& path, const CString&, unsigned, CString* sheetName)
{
    m_rows.clear();
    m_columns = 0;
    m_bytes = 0;
    std::string name = path.ToUtf8();
    // Workbooks are read from their XML: GDAL's reader of OpenDocument
    // sheets stops at some 650,000 cells.
    if (vtio::WorkbookKind kind; vtio::WorkbookKindOf(name, kind)) return OpenWorkbook(path, kind, sheetName);
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    struct Pop {
        ~Pop() { CPLPopErrorHandler(); }
    } pop;
    const vtio::UnlimitedReaders unlimited;
    const std::string ext = std::filesystem::path(name).extension().string();
    const bool spreadsheet = ext == ".xls" || ext == ".XLS";
    if (!spreadsheet && ext != ".csv" && ext != ".CSV") name = "CSV:" + name;
    // Every field as text, and the header row kept as a row of the table:
    // open options of the CSV driver, settings of the spreadsheet driver
    // (for this thread while the table is read).
    const char* csvOptions[] = {"HEADERS=NO", "AUTODETECT_TYPE=NO", nullptr};
    const char* drivers[] = {"CSV", "XLS", nullptr};
    struct SpreadsheetSettings {
        SpreadsheetSettings()
        {
            CPLSetThreadLocalConfigOption("OGR_XLS_HEADERS", "DISABLE");
            CPLSetThreadLocalConfigOption("OGR_XLS_FIELD_TYPES", "STRING");
        }
        ~SpreadsheetSettings()
        {
            CPLSetThreadLocalConfigOption("OGR_XLS_HEADERS", nullptr);
            CPLSetThreadLocalConfigOption("OGR_XLS_FIELD_TYPES", nullptr);
        }
    } settings;
    CPLErrorReset();
    std::unique_ptr<GDALDataset> ds(static_cast<GDALDataset*>(GDALOpenEx(
        name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, spreadsheet ? nullptr : csvOptions, nullptr)));
    if (!ds || ds->GetLayerCount() < 1) {
        Report(true, CString(mfc::Format(u"Unable to read '%s' as a table.", path)));
        return false;
    }
    OGRLayer* layer = ds->GetLayer(0);
    if (sheetName) *sheetName = CString(mfc::FromUtf8Or1252(layer->GetName()));
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    const int columns = defn->GetFieldCount();
    for (auto& feature : *layer) {
        std::vector<Cell> row(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i)
            if (feature->IsFieldSetAndNotNull(i))
                row[static_cast<std::size_t>(i)] = CellOf(feature->GetFieldAsString(i));
        if (!Take(m_rows.size(), std::move(row))) {
            Report(true, CString(mfc::Format(u"'%s' is larger than the memory for tables allows.", path)));
            m_rows.clear();
            return false;
        }
    }
    m_columns = columns;
    // a reader that ended early says why, and the table keeps what it read
    if (CPLGetLastErrorType() >= CE_Failure)
        Report(false, CString(mfc::Format(u"'%s' was not read whole (%d rows read): %s", path,
                                          static_cast<int>(m_rows.size()), CString::FromUtf8(CPLGetLastErrorMsg()))));
    return true;
}

}  // namespace

void SetWksDocFactory(WksDocFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<wkslib2::IDataWorksheet> CreateWksDoc() { return Factory() ? Factory()() : CreateOgrTableDoc(); }

std::unique_ptr<wkslib2::IDataWorksheet> CreateOgrTableDoc() { return std::make_unique<OgrTableDoc>(); }
