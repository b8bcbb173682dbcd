#include "WksDoc.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <rasterlib2/Bitmap.h>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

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

    std::vector<std::vector<Cell>> m_rows;
    int m_columns = 0;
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

bool OgrTableDoc::OpenDataFile(const CString& path, const CString&, unsigned, CString* sheetName)
{
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    struct Pop {
        ~Pop() { CPLPopErrorHandler(); }
    } pop;
    std::string name = path.ToUtf8();
    const std::string ext = std::filesystem::path(name).extension().string();
    const bool spreadsheet = ext == ".xlsx" || ext == ".xlsm" || ext == ".xls" || ext == ".ods" || ext == ".XLSX" ||
                             ext == ".XLS" || ext == ".ODS";
    if (!spreadsheet && ext != ".csv" && ext != ".CSV") name = "CSV:" + name;
    // Every field as text, and the header row kept as a row of the table:
    // open options of the CSV driver, settings of the spreadsheet drivers
    // (for this thread while the table is read).
    const char* csvOptions[] = {"HEADERS=NO", "AUTODETECT_TYPE=NO", nullptr};
    const char* drivers[] = {"CSV", "XLSX", "XLS", "ODS", nullptr};
    struct SpreadsheetSettings {
        SpreadsheetSettings()
        {
            for (const char* kind : {"ODS", "XLSX", "XLS"}) {
                CPLSetThreadLocalConfigOption(CPLSPrintf("OGR_%s_HEADERS", kind), "DISABLE");
                CPLSetThreadLocalConfigOption(CPLSPrintf("OGR_%s_FIELD_TYPES", kind), "STRING");
            }
        }
        ~SpreadsheetSettings()
        {
            for (const char* kind : {"ODS", "XLSX", "XLS"}) {
                CPLSetThreadLocalConfigOption(CPLSPrintf("OGR_%s_HEADERS", kind), nullptr);
                CPLSetThreadLocalConfigOption(CPLSPrintf("OGR_%s_FIELD_TYPES", kind), nullptr);
            }
        }
    } settings;
    std::unique_ptr<GDALDataset> ds(static_cast<GDALDataset*>(GDALOpenEx(
        name.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, spreadsheet ? nullptr : csvOptions, nullptr)));
    if (!ds || ds->GetLayerCount() < 1) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(CString(mfc::Format(u"Unable to read '%s' as a table.", path)),
                                                        nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    OGRLayer* layer = ds->GetLayer(0);
    if (sheetName) *sheetName = CString(mfc::FromUtf8Or1252(layer->GetName()));
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    m_columns = defn->GetFieldCount();
    m_rows.clear();
    std::uint64_t bytes = 0;
    for (auto& feature : *layer) {
        std::vector<Cell> row(static_cast<std::size_t>(m_columns));
        for (int i = 0; i < m_columns; ++i) {
            if (!feature->IsFieldSetAndNotNull(i)) continue;
            row[static_cast<std::size_t>(i)] = CellOf(feature->GetFieldAsString(i));
            bytes += sizeof(Cell) + 2 * static_cast<std::uint64_t>(row[static_cast<std::size_t>(i)].text.GetLength());
        }
        bytes += sizeof(row);
        if (bytes > TableBudget()) {
            plotix_err::CErrorReporter::Instance().ErrorMsg(
                CString(mfc::Format(u"'%s' is larger than the memory for tables allows.", path)), nullptr,
                plotix_err::SourceName(__FILE__), __LINE__);
            m_rows.clear();
            return false;
        }
        m_rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace

void SetWksDocFactory(WksDocFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<wkslib2::IDataWorksheet> CreateWksDoc() { return Factory() ? Factory()() : CreateOgrTableDoc(); }

std::unique_ptr<wkslib2::IDataWorksheet> CreateOgrTableDoc() { return std::make_unique<OgrTableDoc>(); }
