// XLS workbooks (BIFF in a compound file), read through libfreexl.
#include "Internal.h"

#include <QString>

#include <freexl.h>

namespace wks2 {

namespace {

class XlsFile {
public:
    explicit XlsFile(const shr::GString& path)
    {
        m_ok = freexl_open(QString::fromUtf16(path.GetString()).toUtf8().constData(), &m_handle) == FREEXL_OK;
    }
    ~XlsFile()
    {
        if (m_handle) freexl_close(m_handle);
    }
    XlsFile(const XlsFile&) = delete;
    XlsFile& operator=(const XlsFile&) = delete;
    bool IsOpen() const { return m_ok; }
    const void* Handle() const { return m_handle; }

    bool Names(std::vector<shr::GString>& names) const
    {
        unsigned count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0 || count > 0xFFFF)
            return false;
        for (unsigned i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
                return false;
            names.emplace_back(name);
        }
        return true;
    }

private:
    const void* m_handle = nullptr;
    bool m_ok = false;
};

}  // namespace

bool ListXlsSheets(const shr::GString& path, std::vector<shr::GString>& names, int& error)
{
    XlsFile file(path);
    if (!file.IsOpen() || !file.Names(names)) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    return true;
}

bool ReadXls(const shr::GString& path, const shr::GString& sheetName, Sheet& sheet, shr::GString& chosen, int& error)
{
    XlsFile file(path);
    std::vector<shr::GString> names;
    if (!file.IsOpen() || !file.Names(names)) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    std::size_t index = 0;
    if (!sheetName.IsEmpty()) {
        index = names.size();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].CompareNoCase(sheetName) == 0) {
                index = i;
                break;
            }
        if (index == names.size()) {
            error = WKS_ERR_NOT_FOUND;
            return false;
        }
    }
    unsigned rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(file.Handle(), static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(file.Handle(), &rows, &columns) != FREEXL_OK) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    if (rows > static_cast<unsigned>(WKS_MAX_ROWS) || columns > WKS_MAX_COLUMNS) {
        error = WKS_ERR_LIMITS;
        return false;
    }
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v{};
            if (freexl_get_cell_value(file.Handle(), r, c, &v) != FREEXL_OK) {
                error = WKS_ERR_FORMAT;
                return false;
            }
            Cell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell.type = WKS_CELL_NUMBER;
                cell.number = v.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                cell.type = WKS_CELL_NUMBER;
                cell.number = v.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (v.value.text_value && *v.value.text_value) {
                    cell.type = WKS_CELL_TEXT;
                    cell.text = QString::fromUtf8(v.value.text_value).toStdU16String();
                }
                break;
            default:
                break;
            }
            if (cell.type != WKS_CELL_EMPTY) sheet.At(static_cast<int>(r), c) = std::move(cell);
        }
    sheet.Trim();
    chosen = names[index];
    return true;
}

}  // namespace wks2
