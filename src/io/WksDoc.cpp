#include "WksDoc.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <rasterlib2/Bitmap.h>
#include <vtexchange/ReaderLimits.h>
#include <vtexchange/SheetReader.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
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
        text = c->shared >= 0 ? m_shared[static_cast<std::size_t>(c->shared)].text : c->text;
        return true;
    }

private:
    struct Cell {
        int type = wkslib2::CELL_EMPTY;
        int shared = -1;  // of a workbook's shared texts (m_shared), which holds the text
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
    // Takes a row of a workbook's sheet standing for `repeat` rows, weighed
    // before it is made; false past the memory for tables.
    bool TakeSheetRow(std::size_t row, std::size_t repeat, const std::vector<vtio::SheetCell>& cells);
    // The cell of the sheet's cell; a shared text is made once for all its cells.
    Cell SheetCellOf(const vtio::SheetCell& c);
    // Adds the row at its index (after the rows so far); false past the
    // memory for tables.
    bool Take(std::size_t row, std::vector<Cell>&& cells);

    std::vector<std::vector<Cell>> m_rows;
    int m_columns = 0;
    std::uint64_t m_bytes = 0;
    // A workbook's shared texts as their cells use them, each once, with
    // their index in m_shared by the reader's text while the sheet is read.
    std::vector<Cell> m_shared;
    std::unordered_map<const std::string*, int> m_sharedIndex;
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
    // a shared text as often as its cells give it to the import
    for (const Cell& c : cells)
        m_bytes += 2 * static_cast<std::uint64_t>(
                           (c.shared >= 0 ? m_shared[static_cast<std::size_t>(c.shared)].text : c.text).GetLength());
    if (m_bytes > TableBudget()) return false;
    m_rows.resize(at);
    m_columns = std::max(m_columns, static_cast<int>(cells.size()));
    m_rows.push_back(std::move(cells));
    return true;
}

OgrTableDoc::Cell OgrTableDoc::SheetCellOf(const vtio::SheetCell& c)
{
    if (c.shared) {
        const auto [at, added] = m_sharedIndex.try_emplace(c.shared, static_cast<int>(m_shared.size()));
        if (added) {
            m_shared.push_back(CellOf(c.shared->c_str()));
            m_bytes += sizeof(Cell) + 2 * static_cast<std::uint64_t>(m_shared.back().text.GetLength());
        }
        Cell cell;
        cell.type = m_shared[static_cast<std::size_t>(at->second)].type;
        cell.number = m_shared[static_cast<std::size_t>(at->second)].number;
        cell.shared = at->second;
        return cell;
    }
    if (!c.isNumber) return CellOf(c.text.c_str());
    Cell cell;
    cell.type = wkslib2::CELL_NUMBER;
    cell.number = c.number;
    cell.text = CString(mfc::FromUtf8Or1252(c.text.c_str()));
    return cell;
}

bool OgrTableDoc::TakeSheetRow(std::size_t row, std::size_t repeat, const std::vector<vtio::SheetCell>& cells)
{
    // Weighed before anything is made: the row's cells, each text as often
    // as its cells give it to the import (a shared one too), times the rows
    // it stands for, and the empty rows before it. The reader keeps rows
    // and columns within the sheet's grid, so that no product overflows.
    std::uint64_t width = 0, texts = 0;
    for (const vtio::SheetCell& c : cells) {
        width = std::max<std::uint64_t>(width, std::uint64_t(c.column) + c.repeat);
        texts += 2 * std::uint64_t(c.Text().size()) * c.repeat;
    }
    const std::uint64_t before = (row > m_rows.size() ? row - m_rows.size() : 0) * sizeof(std::vector<Cell>);
    const std::uint64_t rowBytes = sizeof(std::vector<Cell>) + width * sizeof(Cell) + texts;
    const std::uint64_t budget = TableBudget();
    std::uint64_t room = budget > m_bytes ? budget - m_bytes : 0;
    if (before > room) return false;
    room -= before;
    if (rowBytes > room / std::max<std::size_t>(repeat, 1)) return false;
    std::vector<Cell> values(static_cast<std::size_t>(width));
    for (const vtio::SheetCell& c : cells) std::fill_n(values.begin() + c.column, c.repeat, SheetCellOf(c));
    // a row repeated stands for as many rows of the same cells
    for (std::size_t i = 0; i < repeat; ++i)
        if (!Take(row + i, i + 1 < repeat ? std::vector<Cell>(values) : std::move(values))) return false;
    return true;
}

bool OgrTableDoc::OpenWorkbook(const CString& path, vtio::WorkbookKind kind, CString* sheetName)
{
    bool full = false;  // past the memory for tables
    const auto take = [&](std::size_t row, std::size_t repeat, const std::vector<vtio::SheetCell>& cells) {
        full = !TakeSheetRow(row, repeat, cells);
        return !full;
    };
    std::string why, name;
    const bool whole = vtio::ReadWorkbookSheet(path.ToUtf8(), kind, take, why, &name);
    m_sharedIndex.clear();  // the reader's texts are gone
    if (sheetName) *sheetName = CString(mfc::FromUtf8Or1252(name.c_str()));
    if (full) {
        Report(true, CString(mfc::Format(u"'%s' is larger than the memory for tables allows.", path)));
        m_rows.clear();
        m_shared.clear();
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
    m_shared.clear();
    m_sharedIndex.clear();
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
